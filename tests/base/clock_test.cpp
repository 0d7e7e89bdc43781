// The frame clock with a counter that moves only when told: statistics,
// showTime and the 0.01-second gate.
#include "base/clock.h"
#include "base/state.h"
#include "tests/support/fake_platform.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Drives the frame clock from a fake counter, so each test decides exactly how much time passes
// between frames. A frame sets the counter, steps the clock and then runs the sampling gate, which
// calls a counting function when it opens. The tests read the shared frameClock record and the
// number of calls, both reset before each test.
int periodicRuns = 0;
void countRun() { ++periodicRuns; }

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        // With a million counts a second, frameAt(250000) stands for a quarter of a second. The
        // frequency is set before the clock is created.
        fake::frequency = 1000000; // counts of a microsecond
        resetBaseState();
        periodicRuns = 0;
        createShowClock();
    }
    void TearDown() override { destroyShowClock(); }
    // One frame: clock step and gate, at counter value `micros`.
    void frameAt(int64_t micros) {
        fake::counter = micros;
        clockStep();
        sampleStep(countRun);
    }
};

TEST_F(ClockTest, FirstFrameMeasuresFromTheClocksCreation) {
    frameAt(250000);
    EXPECT_FLOAT_EQ(frameClock.secondsNow, 0.25f);
    EXPECT_FLOAT_EQ(frameClock.fps, 4.0f);
    EXPECT_FLOAT_EQ(frameClock.fpsMax, 4.0f);
    EXPECT_FLOAT_EQ(frameClock.fpsMin, 4.0f);
    EXPECT_EQ(frameClock.statFrames, 1);
}

TEST_F(ClockTest, ShowTimeGrowsBy100DegreesASecondWithoutWrapping) {
    frameAt(3600000);
    // 3.6 seconds at 100 degrees a second is 360 degrees. The later reading, 36 seconds, must give
    // ten turns and not fall back to zero.
    EXPECT_FLOAT_EQ(frameClock.showTime, 6.2831855f); // one turn, with pi as 3.1415927f
    EXPECT_NEAR(frameClock.showTime, 2 * 3.14159265, 1e-5);
    frameAt(36000000);
    EXPECT_NEAR(frameClock.showTime, 20 * 3.14159265, 1e-4);
}

TEST_F(ClockTest, ResetThenTheNextFrameAveragesItselfOnly) {
    for (int i = 1; i <= 10; ++i) frameAt(i * 20000); // 50 fps
    frameAt(10 * 20000 + 10000);                      // one frame at 100 fps
    resetStatistics();
    // These starting values lie beyond ordinary rates, so the next frame replaces both the minimum
    // and the maximum.
    EXPECT_EQ(frameClock.fpsMin, 32768);
    EXPECT_EQ(frameClock.fpsMax, 0);
    frameAt(10 * 20000 + 10000 + 40000); // 25 fps
    EXPECT_EQ(frameClock.statFrames, 1);
    EXPECT_FLOAT_EQ(frameClock.fpsAverage, frameClock.fps);
    EXPECT_NEAR(frameClock.fps, 25.0f, 1e-3);
    EXPECT_FLOAT_EQ(frameClock.fpsMin, frameClock.fps);
    EXPECT_FLOAT_EQ(frameClock.fpsMax, frameClock.fps);
}

TEST_F(ClockTest, SameReadingTwiceKeepsTheStatisticsFinite) {
    frameAt(20000);
    // No time passes between the two frames, so a plain division by the elapsed time would give
    // infinity.
    frameAt(20000);
    EXPECT_TRUE(std::isfinite(frameClock.fps));
    EXPECT_TRUE(std::isfinite(frameClock.fpsAverage));
}

TEST_F(ClockTest, BelowAHundredFramesTheGateOpensEveryFrame) {
    for (int i = 1; i <= 60; ++i) {
        // Frames are 16666 or 16667 microseconds apart, past the 0.01-second gate each time.
        frameAt(int64_t(i) * 1000000 / 60);
        EXPECT_EQ(frameClock.framesPerSample, 1) << i;
    }
    EXPECT_EQ(periodicRuns, 60);
}

TEST_F(ClockTest, AboveAHundredFramesTheGateOpensAboutAHundredTimesASecond) {
    for (int i = 1; i <= 250; ++i) {
        frameAt(int64_t(i) * 4000); // 250 fps
        // Two frames last 8 ms and three last 12 ms, so the first opening needs three frames; the
        // value is checked once that has happened.
        if (i > 3) {
            EXPECT_TRUE(frameClock.framesPerSample == 2 || frameClock.framesPerSample == 3) << i;
        }
    }
    EXPECT_GT(periodicRuns, 60);
    EXPECT_LE(periodicRuns, 100);
}

TEST_F(ClockTest, GateIsStrictlyGreaterThanOneHundredth) {
    frameAt(10000); // exactly 0.01 s is not past the gate
    EXPECT_EQ(periodicRuns, 0);
    frameAt(10001);
    EXPECT_EQ(periodicRuns, 1);
    // The frame that did not open the gate still counts towards the sample, hence 2.
    EXPECT_EQ(frameClock.framesPerSample, 2);
    EXPECT_EQ(frameClock.framesSinceSample, 0);
}

} // namespace
