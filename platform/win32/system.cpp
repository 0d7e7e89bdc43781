// Windows back-end: message boxes, sleep, threads and the executable's own
// resources.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

bool messageBox(const char* text, const char* caption, Buttons buttons, Icon icon) {
    UINT flags = buttons == Buttons::YesNo ? MB_YESNO : MB_OK;
    flags |= icon == Icon::Question      ? MB_ICONQUESTION
             : icon == Icon::Exclamation ? MB_ICONEXCLAMATION
             : icon == Icon::Stop        ? MB_ICONSTOP
                                         : MB_ICONINFORMATION;
    int answer = MessageBoxA(nullptr, text, caption, flags);
    // True for Yes or OK; No, or a box that could not be shown (answer 0), gives false.
    return answer == IDYES || answer == IDOK;
}

void sleepMs(int milliseconds) { Sleep(DWORD(milliseconds)); }

namespace {
// CreateThread passes a single pointer, so the function and its context travel together in this
// heap block.
struct ThreadStart {
    void (*body)(void* context);
    void* context;
};
DWORD WINAPI threadMain(LPVOID data) {
    // Copied and freed before the body runs, so the block is not held for as long as the body
    // lasts, even if it never returns.
    ThreadStart start = *static_cast<ThreadStart*>(data);
    delete static_cast<ThreadStart*>(data);
    start.body(start.context);
    return 0;
}
} // namespace

bool startThread(void (*body)(void* context), void* context, bool timeCritical) {
    DWORD id = 0;
    auto* start = new ThreadStart{body, context};
    HANDLE thread = CreateThread(nullptr, 0, threadMain, start, 0, &id);
    if (!thread) {
        // The new thread owns the block only if it was created; otherwise it is freed here.
        delete start;
        return false;
    }
    if (timeCritical) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    // Closing the handle does not stop the thread; it only means that nobody can wait for it
    // later.
    CloseHandle(thread);
    return true;
}

const unsigned char* resourceData(int id, uint32_t& size) {
    // Stays 0 on the early returns, together with the null pointer.
    size = 0;
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10)); // RT_RCDATA
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (!loaded) return nullptr;
    size = SizeofResource(nullptr, found);
    // The bytes belong to the loaded module, so the caller must not free them.
    return static_cast<const unsigned char*>(LockResource(loaded));
}

void releaseBitmap(Bitmap& bitmap);

bool loadBitmap(int id, Bitmap& bitmap) {
    // LR_CREATEDIBSECTION keeps the pixels in memory the program can read; without it bmBits would
    // be null.
    HANDLE image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0,
                              LR_CREATEDIBSECTION);
    if (!image) return false;
    BITMAP info = {};
    GetObjectA(image, sizeof(info), &info);
    bitmap.width = info.bmWidth;
    bitmap.height = info.bmHeight;
    bitmap.pixels = static_cast<const unsigned char*>(info.bmBits);
    // The pixels live inside this bitmap object, so the handle must be kept for as long as they
    // are read.
    bitmap.handle = image;
    if (!bitmap.pixels) releaseBitmap(bitmap);
    return bitmap.pixels != nullptr;
}

void releaseBitmap(Bitmap& bitmap) {
    // The handle is cleared below, so a second release does nothing.
    if (bitmap.handle) DeleteObject(static_cast<HGDIOBJ>(bitmap.handle));
    bitmap.handle = nullptr;
    bitmap.pixels = nullptr;
}

} // namespace platform
