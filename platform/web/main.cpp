// Process entry in a browser: the intro starts when the page calls main
// (after its start button: sound needs a gesture) and then runs one step of
// its loop from each animation frame: the sound ring refilled behind what the
// page's audio worklet has played, then messages, a frame and the keys.
#include "shell/intro.h"

#include <emscripten.h>

namespace {
void frame() {
    introMixSound();
    if (introStep()) return;
    introFinish();
    emscripten_cancel_main_loop();
    EM_ASM({ if (Module.onIntroEnd) Module.onIntroEnd(); });
}
} // namespace

int main(int argc, char** argv) {
    int status = 0;
    if (!introStart(argc, argv, status)) return status;
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
