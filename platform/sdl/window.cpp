// SDL back-end: the window, its GL context, the display mode and messages.
//
// The shell drives window creation in the order of the platform's own steps;
// here each step is the SDL call that can fail in its place:
//   register class      SDL video subsystem start
//   create window       GL attribute requests and SDL_CreateWindow (SDL fixes
//                       the pixel format when it creates the window)
//   device context      the window's native display connection (SDL_GetWindowWMInfo)
//   choose format       the result of the GL attribute requests
//   set format          the window was made for OpenGL
//   create context      SDL_GL_CreateContext
//   make current        SDL_GL_MakeCurrent
//   show                SDL_ShowWindow, raise and focus
#include "platform/platform.h"
#include "platform/sdl/signals.h"
#include "platform/sdl/video.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

namespace {
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool videoStarted = false;
bool videoForDesktop = false; // started for the desktop size or a box, kept until the class goes
bool deviceContext = false;
bool attributesAccepted = false;
bool quitPosted = false;
bool modeWanted = false;
SDL_DisplayMode wantedMode = {};
char detail[320] = "";

int virtualKey(SDL_Keycode key) {
    if (key == SDLK_ESCAPE) return KEY_ESCAPE;
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return KEY_RETURN;
    if (key >= SDLK_F1 && key <= SDLK_F12) return KEY_F1 + int(key - SDLK_F1);
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + int(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + int(key - SDLK_0);
    if (key == SDLK_SPACE) return ' ';
    return -1;
}

// The hints go in before SDL's video starts. The driver list leaves out the
// off-screen and dummy drivers, which would "open" a window nobody sees, and
// Wayland where no compositor is named (its library would complain on
// standard error). The termination signals are the back-end's own
// (signals.cpp), not turned into a quit event by SDL.
bool initVideoSubsystem() {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string drivers;
    if (x11 && *x11) drivers += "x11,";
    if (wayland && *wayland) drivers += "wayland,";
    drivers += "KMSDRM";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str()); // SDL_VIDEODRIVER in the environment wins
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    if ((x11 && *x11) || (wayland && *wayland)) {
        const std::string named = (x11 && *x11 ? "DISPLAY=" + std::string(x11) : "") +
                                  (x11 && *x11 && wayland && *wayland ? " or " : "") +
                                  (wayland && *wayland ? "WAYLAND_DISPLAY=" + std::string(wayland) : "") + ", SDL:";
        sdl::noteFailure(named.c_str(), true);
    } else {
        sdl::noteFailure("neither DISPLAY nor WAYLAND_DISPLAY is set", false);
    }
    return false;
}
} // namespace

namespace sdl {
bool startVideo() {
    if (!videoForDesktop) videoForDesktop = initVideoSubsystem();
    return videoForDesktop;
}
bool videoRunning() { return videoForDesktop || videoStarted; }
void noteFailure(const char* text, bool withSdlError) {
    if (withSdlError)
        std::snprintf(detail, sizeof detail, "%s %s", text, SDL_GetError());
    else
        std::snprintf(detail, sizeof detail, "%s", text);
}
bool windowExists() { return window != nullptr; }
} // namespace sdl

const char* failureDetail() { return detail; }

void desktopSize(int& width, int& height) {
    width = 800;
    height = 500;
    // The connection stays open for the window that follows: closing and
    // reopening it at once can find a display server that is just resetting
    // because its last client left.
    if (!sdl::startVideo()) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    }
}

bool changeDisplayMode(int width, int height, int bitsPerPixel) {
    // SDL switches the mode when the full-screen window appears; here the
    // mode is looked up, and refused when the display has none of that size.
    SDL_DisplayMode want = {}, closest = {};
    want.w = width;
    want.h = height;
    (void)bitsPerPixel;
    if (!SDL_GetClosestDisplayMode(0, &want, &closest) || closest.w != width || closest.h != height) {
        char text[96];
        std::snprintf(text, sizeof text, "no display mode of %dx%d (closest %dx%d):", width, height, closest.w,
                      closest.h);
        sdl::noteFailure(text, true);
        return false;
    }
    wantedMode = closest;
    modeWanted = true;
    return true;
}

void restoreDisplayMode() {
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) SDL_SetWindowFullscreen(window, 0);
    modeWanted = false;
}

bool createStep(CreateStep step, const WindowRequest& request) {
    switch (step) {
    case CreateStep::ClassRegistration:
        videoStarted = initVideoSubsystem();
        if (videoStarted) SDL_DisableScreenSaver(); // the screen saver stays away while the show runs
        return videoStarted;
    case CreateStep::WindowCreation: {
        int channelBits = request.colorBits >= 24 ? 8 : 5;
        attributesAccepted = SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0) == 0;
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if (request.fullscreen) flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
        // SDL sizes the drawing area itself, so the window gets the whole
        // drawing size; the rectangle's 2-pixel start only offsets a frame.
        window = SDL_CreateWindow(request.title, request.x, request.y, request.right, request.bottom, flags);
        if (window && request.fullscreen && modeWanted) SDL_SetWindowDisplayMode(window, &wantedMode);
        if (!window) sdl::noteFailure("SDL_CreateWindow:", true);
        return window != nullptr;
    }
    case CreateStep::GetDeviceContext: {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        deviceContext = window && SDL_GetWindowWMInfo(window, &info);
        if (!deviceContext) sdl::noteFailure("SDL_GetWindowWMInfo:", true);
        return deviceContext;
    }
    case CreateStep::ChoosePixelFormat:
        if (!attributesAccepted) sdl::noteFailure("SDL_GL_SetAttribute:", true);
        return attributesAccepted;
    case CreateStep::SetPixelFormat:
        return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    case CreateStep::CreateContext:
        context = SDL_GL_CreateContext(window);
        if (!context) sdl::noteFailure("SDL_GL_CreateContext:", true);
        return context != nullptr;
    case CreateStep::MakeCurrent:
        if (SDL_GL_MakeCurrent(window, context) == 0) return true;
        sdl::noteFailure("SDL_GL_MakeCurrent:", true);
        return false;
    case CreateStep::Show:
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
        return true;
    }
    return false;
}

bool hasHandle(ReleaseStep step) {
    switch (step) {
    case ReleaseStep::MakeCurrentNone:
    case ReleaseStep::DeleteContext: return context != nullptr;
    case ReleaseStep::ReleaseDeviceContext: return deviceContext;
    case ReleaseStep::DestroyWindow: return window != nullptr;
    case ReleaseStep::ClassRemoval: return videoStarted;
    }
    return false;
}

bool releaseStep(ReleaseStep step) {
    switch (step) {
    case ReleaseStep::MakeCurrentNone:
        if (SDL_GL_MakeCurrent(window, nullptr) == 0) return true;
        sdl::noteFailure("SDL_GL_MakeCurrent:", true);
        return false;
    case ReleaseStep::DeleteContext:
        SDL_GL_DeleteContext(context);
        context = nullptr;
        return true;
    case ReleaseStep::ReleaseDeviceContext:
        deviceContext = false;
        return true;
    case ReleaseStep::DestroyWindow:
        SDL_DestroyWindow(window);
        window = nullptr;
        return true;
    case ReleaseStep::ClassRemoval:
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (videoForDesktop) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = videoForDesktop = false;
        return true;
    }
    return false;
}

bool pollEvent(Event& event) {
    // SIGTERM, SIGINT or SIGHUP: the window closes as if its close box had
    // been used, and the process ends by the signal after the tear-down.
    if (sdl::takeTerminationRequest()) {
        event = {EventType::Close, 0, false};
        return true;
    }
    if (quitPosted) {
        quitPosted = false;
        event = {EventType::Quit, 0, false};
        return true;
    }
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    event = {EventType::Other, 0, false};
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int key = virtualKey(e.key.keysym.sym);
        if (key >= 0) event = {e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp, key, false};
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) event = {EventType::Activate, 0, true};
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) event = {EventType::Activate, 0, false};
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) event = {EventType::Close, 0, false};
        break;
    case SDL_QUIT:
        event = {EventType::Close, 0, false};
        break;
    }
    return true;
}

void postQuit() { quitPosted = true; }

void swapBuffers() {
    if (window) SDL_GL_SwapWindow(window);
}

bool setSwapInterval(int interval) { return window && SDL_GL_SetSwapInterval(interval) == 0; }

void showCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

} // namespace platform
