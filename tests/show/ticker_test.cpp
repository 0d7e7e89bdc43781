// The ticker's counts, the credit cycle and the scroller's index.
#include "show/state.h"
#include "show/ticker.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

TEST(Ticker, TeethAndScrollerSlotsAcrossTheScreen) {
    struct Case {
        int width, height, teeth, slots;
    } cases[] = {
        {800, 500, 51, 74},     // unit 650
        {1920, 1080, 53, 77},   // unit 1500
        {640, 480, 47, 69},     // unit 560
    };
    for (const Case& c : cases) {
        int unit = (c.width + c.height) / 2;
        EXPECT_EQ(tickerTeethCount(c.width, unit), c.teeth) << c.width << "x" << c.height;
        EXPECT_EQ(scrollerSlotCount(c.width, unit), c.slots) << c.width << "x" << c.height;
    }
}

TEST(Ticker, CreditsCycleOncePerVanishing) {
    director.creditIndex = 1;
    director.creditShown = false;
    std::vector<int> order = {director.creditIndex};
    float lowest = 1, highest = 0;
    // Six periods of 2 pi in steps of about a frame at 100 frames a second.
    for (float t = 0; t < 6 * 6.2831855f; t += 0.0175f) {
        updateCredit(t);
        lowest = std::fmin(lowest, director.creditLevel);
        highest = std::fmax(highest, director.creditLevel);
        if (director.creditIndex != order.back()) order.push_back(director.creditIndex);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 4, 7, 10, 13, 1, 4}));
    EXPECT_EQ(highest, 0.625f);
    EXPECT_EQ(lowest, 0.0f);
}

TEST(Ticker, CreditHoldsFullLevelWhileTheCosineIsPositive) {
    director.creditIndex = 4;
    director.creditShown = false;
    updateCredit(3.1415927f); // dark, but nothing was shown yet: no advance
    EXPECT_EQ(director.creditIndex, 4);
    EXPECT_EQ(director.creditLevel, 0.0f);
    updateCredit(0.5f);
    EXPECT_EQ(director.creditLevel, 0.625f);
    EXPECT_TRUE(director.creditShown);
    updateCredit(2.0f); // 0.625 + 0.75 cos 2 = 0.313
    EXPECT_NEAR(director.creditLevel, 0.3129f, 1e-4);
}

TEST(Scroller, EntersAtTheRightEdgeAndRestartsAfterTheText) {
    const int width = 800, unit = 650, slots = 74;
    const float step = 0.85f * 0.02f * 650; // 11.05 pixels
    const float perSlot = step / (0.125f * 650); // showTime for one slot step
    director.scrollIndex = -1000;
    director.scrollOffset = 0;
    updateScroller(0.3f * perSlot, width, unit);
    EXPECT_EQ(director.scrollIndex, -slots - 4) << "first frame: all slots blank";
    EXPECT_FLOAT_EQ(director.scrollStep, 11.05f);

    // One step per wrap of the offset; the first character reaches the last
    // slot after five steps.
    float t = 0.3f * perSlot;
    for (int k = 0; k < 10; ++k) { // half slots: the offset wraps on every second one
        t += 0.5f * perSlot;
        updateScroller(t, width, unit);
    }
    EXPECT_EQ(director.scrollIndex, -slots + 1);

    // Past the end of the text it starts again from the right edge.
    director.scrollIndex = director.scrollLength;
    director.scrollOffset = step * 0.9f;
    updateScroller(t + 0.5f * perSlot, width, unit);
    EXPECT_EQ(director.scrollIndex, -slots);
    EXPECT_EQ(director.scrollLength, 834);
}

} // namespace
