// The shell's own state: the display mode, the window's activity and the
// keys. resetShellState() puts it back to the values given here.
#pragma once
#include <cstdint>

// Virtual-key codes are 0 to 255; a key's code is taken modulo keyCodes.
constexpr int keyCodes = 256;

struct ShellState {
    // The display mode: set from the start-up question or option by
    // introMain; cleared by createShowWindow when full screen cannot be set
    // and the user takes a window instead.
    bool fullscreen = false;
    // A display-mode option was given (introMain): a script or an unattended
    // machine starts it, so no box is shown; failures are the line on
    // standard error alone, and a full-screen mode that cannot be set gives
    // a window without asking.
    bool unattended = false;
    bool vsyncWanted = true;  // false with --no-vsync (introMain)
    bool windowActive = true; // false while minimised (handleWindowMessage)
    // By virtual-key code, written by the window messages (latchKeyDown and
    // latchKeyUp, shell/keys.cpp) and cleared by the main loop once it has
    // acted on a key (takeKeyPress).
    bool keyDown[keyCodes] = {};   // held now
    // Presses latched since the main loop last took them: a key that went
    // down and up again between two frames still acts once.
    bool keyPressed[keyCodes] = {};
    // The sound the player gets (installAudioOutput): the platform's device,
    // or with --no-sound (or when there is no device) a silent one that
    // plays at `silentRate` frames per second of the performance counter
    // from `silentStart` (its count when the ring was handed over);
    // silentRate is 0 while it is closed.
    int32_t silentRate = 0;
    int64_t silentStart = 0;
    int64_t silentFrequency = 0;        // the counter's counts per second, read at open
    bool missingDeviceReported = false; // the line on a missing device was written once
    // The platform's device could not be opened and the silent one plays in
    // its place, from that open to the next close (shell/audio_output.cpp).
    bool soundFallback = false;
    // The frames' timing, in seconds, smoothed over about 16 frames
    // (introStep): from the start of a frame, where the show reads the song's
    // position, to the end of its swap, and from one frame's start to the
    // next; the counter at the last frame's start (0 before the first).
    double frameDrawSeconds = 0;
    double frameIntervalSeconds = 0;
    int64_t frameStartCounter = 0;

    // Field by field; a reset makes the record equal to ShellState{}.
    bool operator==(const ShellState&) const = default;
};
extern ShellState shell;

// Puts shell back to the values above.
void resetShellState();
