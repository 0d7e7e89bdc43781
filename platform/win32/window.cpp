// Windows back-end: the window class "OpenGL", the window and its WGL
// context, the display mode, the window procedure and the message queue.
#include "platform/platform.h"
#include "assets/resource_ids.h" // the icon's id

#include <windows.h>

namespace platform {

namespace {

// Builds and tears down an OpenGL window one step at a time and turns its messages into events.
// The steps share the handles below, so creation has to go from class to window, device context,
// pixel format and GL context, and release has to go back the other way. A failed system call in a
// step leaves its name and error code in the shared detail text. Messages go from pollEvent
// through DispatchMessageA to the window procedure, which fills a small ring that pollEvent then
// empties.
HINSTANCE instance = nullptr;
HWND window = nullptr;
HDC windowDC = nullptr;
HGLRC glContext = nullptr;
bool classRegistered = false;
int pixelFormatChosen = 0;
PIXELFORMATDESCRIPTOR pixelFormat = {};
char detail[128] = "";

// Keeps the failed call's name and the system's error code as the detail.
bool noteFailure(const char* call, bool ok) {
    if (!ok) wsprintfA(detail, "%s: error %lu", call, GetLastError());
    return ok;
}

// Messages the window procedure turned into events, waiting for pollEvent.
// The procedure is also entered from inside window calls, so a few may pile up.
Event pending[16];
// The oldest event is at pendingStart and the ring wraps: with start 14 and count 3, slots 14, 15
// and 0 are taken and the next event goes to (14 + 3) % 16 = 1.
int pendingStart = 0, pendingCount = 0;

void queueEvent(const Event& event) {
    // When the ring is full the new event is dropped; the 16 already waiting keep their order.
    if (pendingCount == 16) return;
    pending[(pendingStart + pendingCount) % 16] = event;
    ++pendingCount;
}

LRESULT CALLBACK handleWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        // Minimised stops the show; losing the focus alone does not.
        queueEvent({EventType::Activate, 0, HIWORD(wParam) != 0});
        return 0;
    case WM_SYSCOMMAND:
        // Answering these here keeps them from DefWindowProcA, which would start the screen saver
        // or switch the monitor off.
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
        break;
    case WM_CLOSE:
        // The default handling would destroy the window at once; with only an event queued, the
        // handles stay valid until releaseStep runs.
        queueEvent({EventType::Close, 0, false});
        return 0;
    case WM_KEYDOWN:
        // Holding a key repeats WM_KEYDOWN, so several KeyDown events can come before one KeyUp.
        queueEvent({EventType::KeyDown, int(wParam & 255), false});
        return 0;
    case WM_KEYUP:
        queueEvent({EventType::KeyUp, int(wParam & 255), false});
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Runs in the ClassRegistration step; the description is kept for the two later pixel format
// steps.
void fillPixelFormat(const WindowRequest& request) {
    pixelFormat = {};
    pixelFormat.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pixelFormat.nVersion = 1;
    pixelFormat.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pixelFormat.iPixelType = PFD_TYPE_RGBA;
    pixelFormat.cColorBits = BYTE(request.colorBits);
    pixelFormat.cDepthBits = BYTE(request.depthBits);
    pixelFormat.iLayerType = PFD_MAIN_PLANE;
}

} // namespace

// Points into the shared buffer: the next failure overwrites the text, and success does not clear
// it.
const char* failureDetail() { return detail; }
namespace win32 {
// Cuts the text to 127 characters and always terminates it.
void noteFailureText(const char* text) { lstrcpynA(detail, text, sizeof detail); }
} // namespace win32

void desktopSize(int& width, int& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

bool changeDisplayMode(int width, int height, int bitsPerPixel) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = DWORD(width);
    mode.dmPelsHeight = DWORD(height);
    mode.dmBitsPerPel = DWORD(bitsPerPixel);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // CDS_FULLSCREEN makes the change temporary and leaves the stored settings alone, which is
    // what lets restoreDisplayMode go back to them with a null mode.
    const LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    if (result != DISP_CHANGE_SUCCESSFUL)
        wsprintfA(detail, "ChangeDisplaySettingsA %dx%d, %d bits: %ld", width, height, bitsPerPixel, result);
    return result == DISP_CHANGE_SUCCESSFUL;
}

void restoreDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }

bool createStep(CreateStep step, const WindowRequest& request) {
    switch (step) {
    case CreateStep::ClassRegistration: {
        fillPixelFormat(request);
        instance = GetModuleHandleA(nullptr);
        WNDCLASSA windowClass = {};
        // CS_OWNDC gives the window one device context for its whole life, so the pixel format and
        // GL context stay tied to the same one.
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = handleWindowMessage;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_RESOURCE_ID));
        windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
        windowClass.lpszClassName = "OpenGL";
        classRegistered = RegisterClassA(&windowClass) != 0;
        return noteFailure("RegisterClassA", classRegistered);
    }
    case CreateStep::WindowCreation: {
        DWORD exStyle = request.fullscreen ? WS_EX_APPWINDOW : WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        DWORD style = request.fullscreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
        RECT rect = {request.left, request.top, request.right, request.bottom};
        // Grown with the sizing border of the style, which the window itself
        // then does without.
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
        // Only the size comes from the grown rectangle. If a 640 x 480 area grew to (-8, -31, 648,
        // 488), the window would be 656 x 519, still placed at request.x, request.y.
        window = CreateWindowExA(exStyle, "OpenGL", request.title,
                                 (style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN) & ~WS_THICKFRAME, request.x, request.y,
                                 rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
        return noteFailure("CreateWindowExA", window != nullptr);
    }
    case CreateStep::GetDeviceContext:
        windowDC = GetDC(window);
        return noteFailure("GetDC", windowDC != nullptr);
    case CreateStep::ChoosePixelFormat:
        pixelFormatChosen = ChoosePixelFormat(windowDC, &pixelFormat);
        return noteFailure("ChoosePixelFormat", pixelFormatChosen != 0);
    case CreateStep::SetPixelFormat:
        // A window's pixel format can be set only once, and it must be set before
        // wglCreateContext.
        return noteFailure("SetPixelFormat", SetPixelFormat(windowDC, pixelFormatChosen, &pixelFormat) != FALSE);
    case CreateStep::CreateContext:
        glContext = wglCreateContext(windowDC);
        return noteFailure("wglCreateContext", glContext != nullptr);
    case CreateStep::MakeCurrent:
        return noteFailure("wglMakeCurrent", wglMakeCurrent(windowDC, glContext) != FALSE);
    case CreateStep::Show:
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        SetFocus(window);
        return true;
    }
    return false;
}

// Tells whether a release step still has something to work on; releaseStep clears the handles, so
// a finished step answers false. MakeCurrentNone shares the context's handle and stays true until
// DeleteContext.
bool hasHandle(ReleaseStep step) {
    switch (step) {
    case ReleaseStep::MakeCurrentNone:
    case ReleaseStep::DeleteContext: return glContext != nullptr;
    case ReleaseStep::ReleaseDeviceContext: return windowDC != nullptr;
    case ReleaseStep::DestroyWindow: return window != nullptr;
    case ReleaseStep::ClassRemoval: return instance != nullptr;
    }
    return false;
}

bool releaseStep(ReleaseStep step) {
    bool ok = true;
    switch (step) {
    case ReleaseStep::MakeCurrentNone:
        return noteFailure("wglMakeCurrent", wglMakeCurrent(nullptr, nullptr) != FALSE);
    case ReleaseStep::DeleteContext:
        ok = noteFailure("wglDeleteContext", wglDeleteContext(glContext) != FALSE);
        // Cleared even when the call failed, as in the steps below, so hasHandle does not offer
        // the same handle again.
        glContext = nullptr;
        return ok;
    case ReleaseStep::ReleaseDeviceContext:
        // ReleaseDC needs the window handle, so this step comes before DestroyWindow.
        ok = noteFailure("ReleaseDC", ReleaseDC(window, windowDC) != 0);
        windowDC = nullptr;
        return ok;
    case ReleaseStep::DestroyWindow:
        ok = noteFailure("DestroyWindow", DestroyWindow(window) != FALSE);
        window = nullptr;
        return ok;
    case ReleaseStep::ClassRemoval:
        // Windows refuses to remove a class while a window of it exists.
        ok = noteFailure("UnregisterClassA", UnregisterClassA("OpenGL", instance) != FALSE);
        instance = nullptr;
        classRegistered = false;
        return ok;
    }
    return false;
}

// Takes at most one system message per call, and none while events are still waiting. False means
// that both the ring and the message queue were empty.
bool pollEvent(Event& event) {
    if (pendingCount == 0) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
        if (message.message == WM_QUIT) {
            event = {EventType::Quit, 0, false};
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (pendingCount == 0) {
            // The message produced no event; Other still returns true, so a caller looping until
            // false goes on to the next message.
            event = {EventType::Other, 0, false};
            return true;
        }
    }
    event = pending[pendingStart];
    pendingStart = (pendingStart + 1) % 16;
    --pendingCount;
    return true;
}

void postQuit() { PostQuitMessage(0); }

void swapBuffers() {
    if (windowDC) SwapBuffers(windowDC);
}

// WGL_EXT_swap_control: the function exists only where the driver has it.
bool setSwapInterval(int interval) {
    typedef BOOL(WINAPI * SwapIntervalProc)(int);
    // wglGetProcAddress works only with a current GL context, so there is nothing to look up
    // before one is created.
    if (!glContext) return false;
    SwapIntervalProc swapInterval = reinterpret_cast<SwapIntervalProc>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglSwapIntervalEXT")));
    return swapInterval && swapInterval(interval) != FALSE;
}

// ShowCursor keeps a counter rather than a switch: after two calls with false, it takes two with
// true to undo them.
void showCursor(bool visible) { ShowCursor(visible ? TRUE : FALSE); }

} // namespace platform
