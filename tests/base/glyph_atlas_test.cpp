// The atlas rule and its texture coordinates.
#include "base/glyph_atlas.h"

#include <gtest/gtest.h>

namespace {

TEST(Atlas, CellOfACodeIsItsColumnAndRowFromTheTop) {
    struct Case {
        unsigned code;
        float s, t;
    } cases[] = {
        {0, 0, 0}, {65, 0.0625f, 0.25f}, {196, 0.25f, 0.75f}, {255, 0.9375f, 0.9375f}, {15, 0.9375f, 0},
    };
    for (const Case& c : cases) {
        GlyphCell cell = glyphCell(c.code);
        EXPECT_FLOAT_EQ(cell.cellS, c.s) << c.code;
        EXPECT_FLOAT_EQ(cell.cellT, c.t) << c.code;
    }
    // The top edge of row 0 is reached at t = -0.0005, wrapping to the top of the
    // image; the bottom edge of row 15 at t = -1 + 0.0005 wraps to its bottom.
    EXPECT_NEAR(-glyphCell(0).cellT - 0.0005f + 1, 0.9995f, 1e-6);
    EXPECT_NEAR(-glyphCell(240).cellT - 0.062f + 1, 0.0005f, 1e-6);
}

// Every text layer samples a cell 0.0005 inside its left and top edges and
// 0.062 from them to the right and bottom (a cell is 0.0625); the middle row
// is half a cell down; the title's letters use insets of their own.
TEST(Atlas, TextureCoordinatesLieJustInsideTheCell) {
    EXPECT_EQ(glyphNearInset, 0.0005f);
    EXPECT_EQ(glyphFarInset, 0.062f);
    EXPECT_EQ(glyphMiddleInset, 0.03125f);
    struct Case {
        unsigned code;
        float nearInset, farInset;
        float left, right, top, bottom, middle;
    } cases[] = {
        {65, glyphNearInset, glyphFarInset, 0.0625f + 0.0005f, 0.0625f + 0.062f, -0.25f - 0.0005f, -0.25f - 0.062f,
         -0.25f - 0.03125f},
        {0, glyphNearInset, glyphFarInset, 0.0005f, 0.062f, -0.0005f, -0.062f, -0.03125f},
        {255, 0.0015f, 0.061f, 0.9375f + 0.0015f, 0.9375f + 0.061f, -0.9375f - 0.0015f, -0.9375f - 0.061f,
         -0.9375f - 0.03125f},
    };
    for (const Case& c : cases) {
        const GlyphCoords g = glyphCoords(c.code, c.nearInset, c.farInset);
        EXPECT_EQ(g.left, c.left) << c.code;
        EXPECT_EQ(g.right, c.right) << c.code;
        EXPECT_EQ(g.top, c.top) << c.code;
        EXPECT_EQ(g.bottom, c.bottom) << c.code;
        EXPECT_EQ(g.middle, c.middle) << c.code;
    }
    const GlyphCoords plain = glyphCoords(65), explicitInsets = glyphCoords(65, glyphNearInset, glyphFarInset);
    EXPECT_EQ(plain.left, explicitInsets.left);
    EXPECT_EQ(plain.bottom, explicitInsets.bottom);
}

} // namespace
