// SDL back-end, shared between its files: the video subsystem, started once
// for the desktop size and the message boxes and kept until the window class
// goes, and the note of why the last step failed.
#pragma once

namespace platform {
namespace sdl {

// Starts SDL's video on a driver that shows a window to a person (X11,
// Wayland or the console's KMS), never on the off-screen or dummy ones unless
// SDL_VIDEODRIVER asks for them. False when there is no display; the failure
// detail then says so.
bool startVideo();
bool videoRunning();

// Keeps `text` (and SDL's last error when `withSdlError`) as the failure detail.
void noteFailure(const char* text, bool withSdlError);

// True once a window exists: from then on a termination signal ends the
// main loop instead of the process at once.
bool windowExists();

} // namespace sdl
} // namespace platform
