// The logo and the emblem: black backgrounds (they are added to the picture
// below, black being transparent), the emblem's colour count, and a logo
// that fills its tiles and strips.
#include "bmp_reader.h"
#include <gtest/gtest.h>
#include <set>

namespace {

bool cornersBlack(const BmpFile& bmp, int size) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (!bmp.at(x, y).black() || !bmp.at(bmp.width - 1 - x, y).black() ||
                !bmp.at(x, bmp.height - 1 - y).black() || !bmp.at(bmp.width - 1 - x, bmp.height - 1 - y).black())
                return false;
    return true;
}

TEST(Emblem, SixColoursAtMostOnBlack) {
    BmpFile emblem;
    ASSERT_TRUE(readBmp(assetPath("emblem.bmp"), emblem));
    std::set<Pixel> colours;
    int lit = 0;
    for (const Pixel& p : emblem.pixels)
        if (!p.black()) colours.insert(p), ++lit;
    EXPECT_LE(colours.size(), 6u);
    EXPECT_GE(colours.size(), 3u) << "a shaded emblem, not a flat stamp";
    EXPECT_TRUE(cornersBlack(emblem, 2));
    EXPECT_GT(lit, 32 * 32 / 4) << "the emblem should fill its square";
}

class Logo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(readBmp(assetPath("logo.bmp"), logo) && logo.width == 600 && logo.height == 272); }
    int litIn(int x0, int y0, int x1, int y1) const { // half-open
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += !logo.at(x, y).black();
        return n;
    }
    BmpFile logo;
};

TEST_F(Logo, BackgroundIsExactlyBlackAtTheCorners) {
    EXPECT_TRUE(cornersBlack(logo, 4));
}

TEST_F(Logo, IsInFullColour) {
    int coloured = 0;
    for (const Pixel& p : logo.pixels)
        if (std::abs(int(p.r) - int(p.b)) > 40) ++coloured;
    EXPECT_GT(coloured, 600 * 272 / 10);
}

TEST_F(Logo, EveryStripAndMostTilesShowSomething) {
    // The show cuts the logo into 40 strips of 15 pixels and 20 x 8 tiles of 30 x 34.
    for (int i = 0; i < 40; ++i) EXPECT_GT(litIn(i * 15, 0, i * 15 + 15, 272), 15 * 272 / 20) << "strip " << i;
    int tilesLit = 0;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 20; ++i) tilesLit += litIn(i * 30, j * 34, i * 30 + 30, j * 34 + 34) > 30 * 34 / 10;
    EXPECT_GE(tilesLit, 160 * 6 / 10);
}

} // namespace
