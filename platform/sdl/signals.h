// SDL back-end: what SIGTERM, SIGINT and SIGHUP do to the intro.
//
// Before the window exists (the start-up question is up, or the window is
// being made) the process ends at once, and so do the processes it started:
// SDL shows a message box from a child process of its own (and on Wayland
// through a helper program), which would otherwise stay on the screen. Once
// the window exists the main loop sees a close, tears everything down, and
// the process then ends by the same signal. A second signal ends it at once.
#pragma once

namespace platform {
namespace sdl {

// Installs the handlers; a signal that was ignored when the process started
// (as in a background job of a shell) stays ignored.
void catchTerminationSignals();
// True once after a signal came while the window existed.
bool takeTerminationRequest();
// After the tear-down: ends the process by the signal that asked for it, if
// one did; returns otherwise.
void endByTerminationSignal();

} // namespace sdl
} // namespace platform
