// The screen metrics of a drawing area.
#include "base/screen.h"
#include "base/state.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenMetrics, UnitLetterboxAndNoiseBar) {
    struct Case {
        int width, height, unit, letterbox, noiseBar;
    } cases[] = {
        {800, 500, 650, 62, 4},     // 500 * 0.01f lies just below 5
        {1920, 1080, 1500, 135, 10},
        {800, 600, 700, 75, 5},
        {640, 99, 369, 12, 0},      // below 100 the noise bars are 0 pixels high
    };
    for (const Case& c : cases) {
        setScreenMetrics(c.width, c.height);
        EXPECT_EQ(screen.screenUnit, c.unit) << c.width << "x" << c.height;
        EXPECT_EQ(screen.letterboxHeight, c.letterbox) << c.width << "x" << c.height;
        EXPECT_EQ(screen.noiseBarHeight, c.noiseBar) << c.width << "x" << c.height;
    }
}

} // namespace
