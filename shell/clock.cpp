/*
 * Turns the performance counter into seconds since the clock was made, and from those derives the
 * frame rate figures and the animation angle. clockStep runs first in a frame and moves
 * secondsNow; sampleStep then compares that value with its own last sample time. The results are
 * globals, so other code reads them without touching the clock object.
 */
#include "shell/clock.h"
#include "platform/platform.h"

#include <new>

ShowClock* showClock = nullptr;

float secondsNow = 0, secondsPrev = 0, fps = 0, fpsSum = 0, fpsAverage = 0, fpsMin = 32768, fpsMax = 0;
int32_t statFrames = 0, framesSinceSample = 0, framesPerSample = 0;
float lastSampleSeconds = 0;
float showTime = 0;

ShowClock::ShowClock() : countsPerSecond(0), countsPerSecondF(0), startCount(0), seconds(0) {
    countsPerSecond = platform::performanceFrequency();
    countsPerSecondF = double(countsPerSecond);
    startCount = double(platform::performanceCounter());
}

void ShowClock::update() {
    double now = double(platform::performanceCounter());
    // The subtraction is done in double and only the small difference is narrowed; a float could
    // not hold large counter values finely enough to tell frames apart.
    seconds = float((now - startCount) / countsPerSecondF);
}

void createShowClock() { showClock = new (std::nothrow) ShowClock(); }

void destroyShowClock() {
    delete showClock;
    showClock = nullptr;
}

void clockStep() {
    // Counting comes first, so the division for the average below has at least 1 as its divisor
    // even right after resetStatistics.
    statFrames += 1;
    framesSinceSample += 1;
    // Without a clock the show's time stands still instead of crashing.
    if (showClock) showClock->update();
    secondsPrev = secondsNow;
    secondsNow = showClock ? showClock->seconds : secondsNow;
    // Two frames with the same reading keep the last rate, so the
    // statistics stay finite.
    double frameSeconds = double(secondsNow) - double(secondsPrev);
    if (frameSeconds > 0) fps = float(1.0 / frameSeconds);
    // A frame that kept the old rate adds it again, so the sum has one term per counted frame and
    // the average is the mean of the frame rates.
    fpsSum = float(double(fpsSum) + double(fps));
    fpsAverage = float(double(fpsSum) / double(statFrames));
    if (fps < fpsMin) fpsMin = fps;
    if (fps > fpsMax) fpsMax = fps;
    // Degrees to radians: at 1.8 seconds the angle is 180 degrees, so showTime is about 3.14.
    showTime = float(100.0 * double(secondsNow) * double(3.1415927f) / 180.0);
}

void sampleStep(void (*periodicBlock)()) {
    // The sample time jumps to the present instead of advancing by 0.01, so a long frame runs the
    // block once and missed steps are not made up. At 60 frames a second each frame passes and
    // framesPerSample is 1.
    if (double(secondsNow) - double(lastSampleSeconds) > double(0.01f)) {
        lastSampleSeconds = secondsNow;
        framesPerSample = framesSinceSample;
        framesSinceSample = 0;
        if (periodicBlock) periodicBlock();
    }
}

// fps and fpsAverage keep their values until the next clockStep computes them anew.
void resetStatistics() {
    statFrames = 0;
    fpsSum = 0;
    fpsMin = 32768;
    fpsMax = 0;
}
