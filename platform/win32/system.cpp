// Windows back-end: message boxes, the performance counter, sleep, threads,
// the wave-out device and the executable's own resources.
#include "platform/platform.h"

#include <windows.h>
#include <mmsystem.h>

namespace platform {

bool messageBox(const char* text, const char* caption, Buttons buttons, Icon icon) {
    UINT flags = buttons == Buttons::YesNo ? MB_YESNO : MB_OK;
    flags |= icon == Icon::Question      ? MB_ICONQUESTION
             : icon == Icon::Exclamation ? MB_ICONEXCLAMATION
             : icon == Icon::Stop        ? MB_ICONSTOP
                                         : MB_ICONINFORMATION;
    int answer = MessageBoxA(nullptr, text, caption, flags);
    return answer == IDYES || answer == IDOK;
}

int64_t performanceCounter() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

int64_t performanceFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

void sleepMs(int milliseconds) { Sleep(DWORD(milliseconds)); }

namespace {
struct ThreadStart {
    void (*body)(void* context);
    void* context;
};
DWORD WINAPI threadMain(LPVOID data) {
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
        delete start;
        return false;
    }
    if (timeCritical) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    CloseHandle(thread);
    return true;
}

namespace win32 {
void noteFailureText(const char* text); // window.cpp: the failure detail
}

namespace {

HWAVEOUT waveOut = nullptr;
WAVEHDR waveHeader = {};

bool openWaveOut(int rate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = DWORD(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = DWORD(rate) * 4;
    format.cbSize = 0;
    const MMRESULT result = waveOutOpen(&waveOut, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result == MMSYSERR_NOERROR) return true;
    waveOut = nullptr;
    char text[64];
    wsprintfA(text, "waveOutOpen: error %u", unsigned(result));
    win32::noteFailureText(text); // the shell says what it means
    return false;
}

// One header for the whole ring, played in a loop for ever.
void playLoop(const void* buffer, uint32_t bytes) {
    waveHeader = {};
    waveHeader.lpData = static_cast<LPSTR>(const_cast<void*>(buffer));
    waveHeader.dwBufferLength = bytes;
    waveHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    waveHeader.dwLoops = 0xFFFFFFFF;
    waveOutPrepareHeader(waveOut, &waveHeader, sizeof(waveHeader));
    waveOutWrite(waveOut, &waveHeader, sizeof(waveHeader));
}

uint32_t bytesPlayed() {
    MMTIME time = {};
    time.wType = TIME_BYTES;
    waveOutGetPosition(waveOut, &time, sizeof(time));
    return time.u.cb;
}

void resetWaveOut() {
    if (!waveOut) return;
    waveOutReset(waveOut);
    if (waveHeader.lpData) waveOutUnprepareHeader(waveOut, &waveHeader, sizeof(waveHeader));
    waveHeader = {};
}

void closeWaveOut() {
    if (waveOut) waveOutClose(waveOut);
    waveOut = nullptr;
}

const AudioDevice waveOutDevice = {openWaveOut, playLoop, bytesPlayed, resetWaveOut, closeWaveOut};

} // namespace

const AudioDevice& audioDevice() { return waveOutDevice; }

const unsigned char* resourceData(int id, uint32_t& size) {
    size = 0;
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10)); // RT_RCDATA
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (!loaded) return nullptr;
    size = SizeofResource(nullptr, found);
    return static_cast<const unsigned char*>(LockResource(loaded));
}

void releaseBitmap(Bitmap& bitmap);

bool loadBitmap(int id, Bitmap& bitmap) {
    HANDLE image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0,
                              LR_CREATEDIBSECTION);
    if (!image) return false;
    BITMAP info = {};
    GetObjectA(image, sizeof(info), &info);
    bitmap.width = info.bmWidth;
    bitmap.height = info.bmHeight;
    bitmap.pixels = static_cast<const unsigned char*>(info.bmBits);
    bitmap.handle = image;
    if (!bitmap.pixels) releaseBitmap(bitmap);
    return bitmap.pixels != nullptr;
}

void releaseBitmap(Bitmap& bitmap) {
    if (bitmap.handle) DeleteObject(static_cast<HGDIOBJ>(bitmap.handle));
    bitmap.handle = nullptr;
    bitmap.pixels = nullptr;
}

} // namespace platform
