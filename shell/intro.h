// The intro's entry: reads the command line, asks for the display mode (or
// takes it from an option), opens the window, runs the show until Escape or
// a close, and returns the process exit code: 0 after a quit, 1 when it
// could not start (one line on standard error says why), 2 for bad usage.
#pragma once

int introMain(int argc, char** argv);

// Every folder's state at its initial values (shell, base, show, scene); the
// intro's start, and a capture run's, begin with it.
void resetIntroState();
