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

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstdio>

namespace platform {

namespace {
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool videoStarted = false;
bool videoForDesktop = false; // started to read the desktop size, kept until the class goes
bool deviceContext = false;
bool attributesAccepted = false;
bool quitPosted = false;
bool modeWanted = false;
SDL_DisplayMode wantedMode = {};

int virtualKey(SDL_Keycode key) {
    if (key == SDLK_ESCAPE) return KEY_ESCAPE;
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return KEY_RETURN;
    if (key >= SDLK_F1 && key <= SDLK_F12) return KEY_F1 + int(key - SDLK_F1);
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + int(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + int(key - SDLK_0);
    if (key == SDLK_SPACE) return ' ';
    return -1;
}
} // namespace

void desktopSize(int& width, int& height) {
    width = 800;
    height = 500;
    // The connection stays open for the window that follows: closing and
    // reopening it at once can find a display server that is just resetting
    // because its last client left.
    if (!videoForDesktop) videoForDesktop = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoForDesktop) return;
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
        std::fprintf(stderr, "no display mode of %dx%d (closest %dx%d: %s)\n", width, height, closest.w, closest.h,
                     SDL_GetError());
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

bool createStep(CreateStep step, const WindowSpec& spec) {
    switch (step) {
    case CreateStep::ClassRegistration:
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!videoStarted) std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        if (videoStarted) SDL_DisableScreenSaver(); // the screen saver stays away while the show runs
        return videoStarted;
    case CreateStep::WindowCreation: {
        int channelBits = spec.colorBits >= 24 ? 8 : 5;
        attributesAccepted = SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, spec.depthBits) == 0 &&
                             SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0) == 0;
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if (spec.fullscreen) flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
        // SDL sizes the drawing area itself, so the window gets the whole
        // drawing size; the rectangle's 2-pixel start only offsets a frame.
        window = SDL_CreateWindow(spec.title, spec.x, spec.y, spec.right, spec.bottom, flags);
        if (window && spec.fullscreen && modeWanted) SDL_SetWindowDisplayMode(window, &wantedMode);
        if (!window) std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return window != nullptr;
    }
    case CreateStep::GetDeviceContext: {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        deviceContext = window && SDL_GetWindowWMInfo(window, &info);
        if (!deviceContext) std::fprintf(stderr, "SDL_GetWindowWMInfo: %s\n", SDL_GetError());
        return deviceContext;
    }
    case CreateStep::ChoosePixelFormat:
        return attributesAccepted;
    case CreateStep::SetPixelFormat:
        return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    case CreateStep::CreateContext:
        context = SDL_GL_CreateContext(window);
        if (!context) std::fprintf(stderr, "SDL_GL_CreateContext: %s\n", SDL_GetError());
        return context != nullptr;
    case CreateStep::MakeCurrent:
        return SDL_GL_MakeCurrent(window, context) == 0;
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
        return SDL_GL_MakeCurrent(window, nullptr) == 0;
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

void showCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

} // namespace platform
