/*
 * Defines the shared records; a reset assigns fresh ones, taking the header's initial values.
 */
#include "base/state.h"

ScreenMetrics screen;
FrameClock frameClock;
ShowState show;
ShowClock* showClock = nullptr;

void resetBaseState() {
    screen = ScreenMetrics{};
    frameClock = FrameClock{};
    show = ShowState{};
}

void toggleDebugOverlay() { show.debugOverlayOn = !show.debugOverlayOn; }
