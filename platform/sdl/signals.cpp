#include "platform/sdl/signals.h"
#include "platform/sdl/video.h"

#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace sdl {

namespace {

volatile sig_atomic_t caughtSignal = 0;
volatile sig_atomic_t requestTaken = 0;
pid_t mainProcess = 0;
char childrenPath[64] = ""; // /proc/self/task/TID/children of the main thread

void endNow(int signal) {
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Sends SIGTERM to every child of the main thread (which is where SDL
// starts its box), with async-signal-safe calls only.
void endChildren() {
    const int file = open(childrenPath, O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    char text[1024];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    long pid = 0;
    for (ssize_t i = 0; i <= length; ++i) {
        const char c = i < length ? text[i] : ' ';
        if (c >= '0' && c <= '9') {
            pid = pid * 10 + (c - '0');
        } else {
            if (pid > 0) kill(pid_t(pid), SIGTERM);
            pid = 0;
        }
    }
}

extern "C" void onTerminationSignal(int signal) {
    // A copy of this process that SDL forked to show a box: it just ends.
    if (getpid() != mainProcess) return endNow(signal);
    endChildren();
    if (caughtSignal || !windowExists()) return endNow(signal);
    caughtSignal = signal;
}

} // namespace

void catchTerminationSignals() {
    mainProcess = getpid();
    std::snprintf(childrenPath, sizeof childrenPath, "/proc/self/task/%ld/children", long(syscall(SYS_gettid)));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old = {};
        sigaction(signal, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

bool takeTerminationRequest() {
    if (!caughtSignal || requestTaken) return false;
    requestTaken = 1;
    return true;
}

void endByTerminationSignal() {
    if (caughtSignal) endNow(caughtSignal);
}

} // namespace sdl
} // namespace platform
