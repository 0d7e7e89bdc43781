// SDL back-end: message boxes, sleep and threads; the resources built in
// are platform/embedded.cpp's.
#include "platform/platform.h"
#include "platform/sdl/question_focus.h"
#include "platform/sdl/video.h"

#include <SDL.h>
#include <cstdio>

namespace platform {

// The shell puts every error on standard error itself; here a box is only
// shown. With no display none is tried (SDL would fall back to a helper
// program, which has its own complaints), and a question is answered No.
bool messageBox(const char* text, const char* caption, Buttons buttons, Icon icon) {
    if (!sdl::startVideo()) return buttons == Buttons::Ok;
    Uint32 flags = icon == Icon::Information ? SDL_MESSAGEBOX_INFORMATION
                   : icon == Icon::Question  ? SDL_MESSAGEBOX_INFORMATION
                   : icon == Icon::Exclamation ? SDL_MESSAGEBOX_WARNING
                                               : SDL_MESSAGEBOX_ERROR;
    SDL_MessageBoxButtonData yesNo[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"},
    };
    SDL_MessageBoxData box = {};
    box.flags = flags;
    box.title = caption;
    box.message = text;
    box.buttons = buttons == Buttons::YesNo ? yesNo : ok;
    box.numbuttons = buttons == Buttons::YesNo ? 2 : 1;
    int pressed = 0;
    int shown = 0;
    {
        // The box takes the keyboard when it appears, with or without a
        // window manager.
        sdl::QuestionFocus focus(caption, buttons == Buttons::YesNo);
        shown = SDL_ShowMessageBox(&box, &pressed);
    }
    if (shown != 0) {
        if (buttons == Buttons::YesNo)
            std::fprintf(stderr, "escapement: no message box for \"%s\" (%s); answered No\n", text, SDL_GetError());
        return buttons == Buttons::Ok;
    }
    return pressed == 1;
}

void sleepMs(int milliseconds) { SDL_Delay(Uint32(milliseconds)); }

namespace {
struct ThreadStart {
    void (*body)(void* context);
    void* context;
    bool timeCritical;
};
int threadMain(void* data) {
    ThreadStart start = *static_cast<ThreadStart*>(data);
    delete static_cast<ThreadStart*>(data);
    if (start.timeCritical) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    start.body(start.context);
    return 0;
}
} // namespace

bool startThread(void (*body)(void* context), void* context, bool timeCritical) {
    auto* start = new ThreadStart{body, context, timeCritical};
    SDL_Thread* thread = SDL_CreateThread(threadMain, "escapement", start);
    if (!thread) {
        delete start;
        return false;
    }
    SDL_DetachThread(thread);
    return true;
}

} // namespace platform
