/*
 * Notes a stop signal in one flag while a guard lives, and can later end the program by that same
 * signal.
 */
#include "tools/capture/stop_signals.h"

namespace {
const int stoppers[3] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t stopped = 0;
extern "C" void onStop(int signal) { stopped = signal; }
} // namespace

StopSignals::StopSignals() {
    struct sigaction stop = {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(stoppers[i], &stop, &old[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(stoppers[i], &old[i], nullptr);
}

int stopSignal() { return stopped; }

void endByStopSignal() {
    const int signal = stopped;
    if (!signal) return;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // The default action must be back before raise(), or a living guard's onStop would just set
    // the flag again.
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
