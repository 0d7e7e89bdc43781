// The signals that end a run early: SIGINT (Ctrl+C), SIGTERM and SIGHUP (a
// closed terminal or ssh session). While a StopSignals lives they only mark
// the run as stopped; whatever waits (for a frame, a pipe, a child) looks at
// stopSignal() at least ten times a second, removes what it was writing and
// the program then ends by the signal, as it would have without the guard.
#pragma once
#include <csignal>

class StopSignals {
public:
    StopSignals();  // catches the three signals
    ~StopSignals(); // gives them back their earlier handlers
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction old[3];
};

// The signal that came, or 0.
int stopSignal();
// Ends the program by the signal that came (its default action), if one did.
void endByStopSignal();
