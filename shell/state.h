// The shell's own state: the display mode, the window's activity and the
// keys. resetShellState() puts it back to the values given here.
#pragma once

struct ShellState {
    // The display mode: set from the start-up question or option by
    // introMain; cleared by createShowWindow when full screen cannot be set
    // and the user takes a window instead.
    bool fullscreen = false;
    bool vsyncWanted = true;  // false with --no-vsync (introMain)
    bool windowActive = true; // false while minimised (handleWindowMessage)
    // By virtual-key code, written by handleWindowMessage and cleared by the
    // main loop once it has acted on a key (takeKeyPress).
    bool keyDown[256] = {};   // held now
    // Presses latched since the main loop last took them: a key that went
    // down and up again between two frames still acts once.
    bool keyPressed[256] = {};
};
extern ShellState shell;

// Puts shell back to the values above.
void resetShellState();
