// The frame clock: wall-clock seconds from the performance counter, the
// frame statistics, the show's time base and the 0.01-second step.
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

extern ShowClock* showClock;

// Frame statistics; fpsMin starts at 32768.
extern float secondsNow, secondsPrev, fps, fpsSum, fpsAverage, fpsMin, fpsMax;
extern int32_t statFrames, framesSinceSample, framesPerSample;
extern float lastSampleSeconds;

// The show's time base: an angle growing by 100 degrees per second, in
// radians (one turn in 3.6 seconds); every animation takes its phase from it.
extern float showTime;

void createShowClock();  // zero-filled from the heap; null when that fails
void destroyShowClock();

// Once per frame: reads the clock, updates the statistics and showTime.
void clockStep();
// Right after it: opens at most about 100 times a second and then runs the
// periodic block it is given.
void sampleStep(void (*periodicBlock)());
// Return key: statFrames, fpsSum, fpsMin and fpsMax start again.
void resetStatistics();
