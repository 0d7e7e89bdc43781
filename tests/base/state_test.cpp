// What the reset of the bottom layer must achieve: whatever a run left in
// the screen metrics, the frame clock and the show state, the next run
// starts from the records as they are declared, and the show's clock, which
// lives with the window, is left alone.
#include "base/state.h"
#include "tests/support/scribble.h"

#include <gtest/gtest.h>

namespace {

TEST(State, ResetLeavesNothingOfTheRunBefore) {
    scribble(screen);
    scribble(frameClock);
    scribble(show);
    resetBaseState();
    EXPECT_TRUE(screen == ScreenMetrics{});
    EXPECT_TRUE(frameClock == FrameClock{});
    EXPECT_TRUE(show == ShowState{});
}

TEST(State, ResetKeepsTheShowsClock) {
    ShowClock* const before = showClock;
    ShowClock* const stand = reinterpret_cast<ShowClock*>(&screen); // any address: it is not followed
    showClock = stand;
    resetBaseState();
    EXPECT_EQ(showClock, stand);
    showClock = before;
}

} // namespace
