// The web build's mipmaps: the sides, the scaling that cuts its fractions
// and the halving that rounds a mean of four and cuts a mean of two.
#include "platform/web/mipmaps.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<uint8_t> grey(std::initializer_list<int> levels) {
    std::vector<uint8_t> rgb;
    for (int v : levels) rgb.insert(rgb.end(), 3, uint8_t(v));
    return rgb;
}

TEST(Mipmaps, SidesGoToTheNearestPowerOfTwoTiesUpward) {
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {32, 32}, {47, 32}, {48, 64},
                            {272, 256}, {288, 256}, {600, 512}, {640, 512}, {767, 512}, {768, 1024}};
    for (const auto& c : cases) EXPECT_EQ(mipmaps::powerOfTwoNear(c[0]), c[1]) << c[0];
}

TEST(Mipmaps, ScalingTakesTheMeanOfTheCoveredAreaWithTheFractionCut) {
    struct Case {
        std::vector<uint8_t> source;
        int width, height, newWidth, newHeight;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        // 3 to 2: each new pixel covers one and a half old ones.
        {grey({0, 100, 201}), 3, 1, 2, 1, grey({33, 167})},
        // 6 to 4 rows of one column: the middle rows take half of a 255 row.
        {grey({255, 255, 0, 0, 255, 255}), 1, 6, 1, 4, grey({255, 85, 85, 255})},
        // 5 to 4: the fraction cut, not rounded (66.4, 114.4 and 162.8).
        {grey({10, 50, 91, 130, 171}), 5, 1, 4, 1, grey({18, 66, 114, 162})},
        // Whole pixels stay as they are.
        {grey({7, 9, 11, 13}), 2, 2, 2, 2, grey({7, 9, 11, 13})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mipmaps::scale(c.source, c.width, c.height, c.newWidth, c.newHeight), c.want)
            << c.width << "x" << c.height << " to " << c.newWidth << "x" << c.newHeight;
    }
}

TEST(Mipmaps, HalvingRoundsFourAndCutsTwo) {
    struct Case {
        std::vector<uint8_t> source;
        int width, height;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {grey({1, 2, 3, 4}), 2, 2, grey({3})},                         // 2.5 rounds up
        {grey({0, 0, 0, 1}), 2, 2, grey({0})},                         // 0.25 rounds down
        {grey({0, 1, 1, 1}), 2, 2, grey({1})},                         // 0.75 rounds up
        {grey({255, 255, 255, 255}), 2, 2, grey({255})},               // no overflow
        {grey({3, 4}), 2, 1, grey({3})},                               // a row: 3.5 cut
        {grey({3, 4}), 1, 2, grey({3})},                               // a column: 3.5 cut
        {grey({0, 10, 20, 30, 40, 50, 60, 70}), 4, 2, grey({25, 45})}, // two by two, row by row
        {grey({9, 1, 5, 6}), 4, 1, grey({5, 5})},
    };
    for (const Case& c : cases) EXPECT_EQ(mipmaps::halve(c.source, c.width, c.height), c.want) << c.width << "x" << c.height;
}

} // namespace
