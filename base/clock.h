// The frame clock: wall-clock seconds from the performance counter, the
// clock step that turns them into the frame's time base and statistics
// (frameClock, base/state.h), and the 0.01-second step.
#pragma once
#include <cstdint>

class ShowClock {
public:
    ShowClock();
    void update();

    int64_t countsPerSecond;
    double countsPerSecondF;
    double startCount;
    float seconds; // since construction, as of the last update
};

void createShowClock();  // zero-filled from the heap; null when that fails
void destroyShowClock();

// Once per frame: reads the clock, updates the statistics and showTime.
void clockStep();
// Right after it: opens at most about 100 times a second and then runs the
// periodic block it is given.
void sampleStep(void (*periodicBlock)());
// Return key, and the window start-up: statFrames, fpsSum, fpsMin and fpsMax
// start again from their initial values.
void resetStatistics();
