/*
 * Turns the performance counter into the frame's time base and rate statistics, all kept in
 * frameClock. clockStep moves secondsNow into secondsPrev, reads the new time and derives the rate
 * and showTime from the pair. sampleStep tests that same secondsNow against its last opening, so
 * it belongs after clockStep in the frame.
 */
#include "base/clock.h"
#include "base/angle.h"
#include "base/state.h"
#include "platform/platform.h"

#include <new>

ShowClock::ShowClock() : countsPerSecond(0), countsPerSecondF(0), startCount(0), seconds(0) {
    countsPerSecond = platform::performanceFrequency();
    countsPerSecondF = double(countsPerSecond);
    startCount = double(platform::performanceCounter());
}

void ShowClock::update() {
    double now = double(platform::performanceCounter());
    // Subtracting in double keeps the precision of a large counter value; only the small
    // difference is narrowed to float.
    seconds = float((now - startCount) / countsPerSecondF);
}

void createShowClock() { showClock = new (std::nothrow) ShowClock(); }

void destroyShowClock() {
    delete showClock;
    showClock = nullptr;
}

void clockStep() {
    FrameClock& c = frameClock;
    // Counted before the average is taken, so the first frame after a reset divides by 1, not 0.
    c.statFrames += 1;
    c.framesSinceSample += 1;
    // Without a clock the show's time stands still instead of crashing.
    if (showClock) showClock->update();
    c.secondsPrev = c.secondsNow;
    c.secondsNow = showClock ? showClock->seconds : c.secondsNow;
    // Two frames with the same reading keep the last rate, so the
    // statistics stay finite.
    double frameSeconds = double(c.secondsNow) - double(c.secondsPrev);
    if (frameSeconds > 0) c.fps = float(1.0 / frameSeconds);
    c.fpsSum = float(double(c.fpsSum) + double(c.fps));
    c.fpsAverage = float(double(c.fpsSum) / double(c.statFrames));
    if (c.fps < c.fpsMin) c.fpsMin = c.fps;
    if (c.fps > c.fpsMax) c.fpsMax = c.fps;
    c.showTime = float(degreesToRadians(100.0 * double(c.secondsNow)));
}

void sampleStep(void (*periodicBlock)()) {
    FrameClock& c = frameClock;
    // Tested once a frame: with 4 ms frames it opens on every third, at 12 ms, and framesPerSample
    // becomes 3.
    if (double(c.secondsNow) - double(c.lastSampleSeconds) > double(0.01f)) {
        c.lastSampleSeconds = c.secondsNow;
        c.framesPerSample = c.framesSinceSample;
        c.framesSinceSample = 0;
        if (periodicBlock) periodicBlock();
    }
}

void resetStatistics() {
    const FrameClock initial;
    frameClock.statFrames = initial.statFrames;
    frameClock.fpsSum = initial.fpsSum;
    frameClock.fpsMin = initial.fpsMin;
    frameClock.fpsMax = initial.fpsMax;
}
