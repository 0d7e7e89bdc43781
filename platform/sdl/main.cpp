// Process entry on SDL platforms.
#include "platform/sdl/signals.h"
#include "shell/intro.h"

// Runs introMain between installing the signal handlers and re-raising a signal they held back.
int main(int argc, char** argv) {
    platform::sdl::catchTerminationSignals();
    const int status = introMain(argc, argv);
    platform::sdl::endByTerminationSignal();
    return status;
}
