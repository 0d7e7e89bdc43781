// Web back-end: questions, time and threads (none); the resources built in
// are platform/embedded.cpp's.
#include "platform/platform.h"

#include <emscripten.h>
#include <cstdio>

namespace platform {

// The page asks nothing: its start button was the answer (a window the size
// the page chose); a message goes to the console.
bool messageBox(const char* text, const char* caption, Buttons buttons, Icon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return buttons == Buttons::Ok;
}

void sleepMs(int) {}

// No threads: the page's animation callback refills the sound ring itself.
bool startThread(void (*)(void*), void*, bool) { return false; }

} // namespace platform
