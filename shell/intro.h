// The intro's entry: reads the command line, asks for the display mode (or
// takes it from an option), opens the window, runs the show until Escape or
// a close, and returns the process exit code: 0 after a quit, 1 when it
// could not start (one line on standard error says why), 2 for bad usage.
#pragma once

int introMain(int argc, char** argv);

// introMain in its three pieces, for a platform that runs the loop itself
// (a browser calls introStep from its animation callback). introStart reads
// the command line and opens the window, the scene and the song; false when
// the program ends at once with `status`. introStep is one pass of the main
// loop: every waiting message, then a frame, its presentation and the key
// toggles; false when Escape or a close ended the loop. introFinish frees
// the song and releases the window and returns the exit status.
bool introStart(int argc, char** argv, int& status);
bool introStep();
int introFinish();
// One refill pass of the sound ring, for a platform without a mixing thread.
void introMixSound();

// Every folder's state at its initial values (shell, base, show, scene); the
// intro's start, and a capture run's, begin with it.
void resetIntroState();
