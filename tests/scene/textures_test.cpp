// The font's blank cells: a cell counts as blank only when it and two pixels
// around it (across the atlas edges too) hold no ink.
#include "scene/state.h"
#include "scene/textures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// A 128 x 128 atlas of 8 x 8 cells, black but for the pixels given (x, and y
// from the top), stored as the platform gives bitmaps: BGR, bottom-up.
std::vector<unsigned char> atlas(std::initializer_list<std::pair<int, int>> ink) {
    std::vector<unsigned char> pixels(128 * 128 * 3, 0);
    for (auto [x, y] : ink) pixels[size_t((127 - y) * 128 + x) * 3 + 1] = 1; // the faintest green
    return pixels;
}

TEST(FontCells, BlankOnlyWithoutInkWithinTwoPixels) {
    const std::vector<unsigned char> pixels = atlas({{44, 9}, {127, 0}});
    platform::Bitmap bitmap = {128, 128, pixels.data(), nullptr};
    resetSceneState();
    findBlankFontCells(bitmap);
    struct Case {
        unsigned code;
        bool blank;
        const char* what;
    } cases[] = {
        {21, false, "the ink's own cell"},
        {5, false, "two pixels below the cell above"},
        {20, true, "five pixels right of the cell to the left"},
        {22, true, "four pixels left of the cell to the right"},
        {37, true, "seven pixels above the cell below"},
        {15, false, "the corner's own cell"},
        {0, false, "one pixel left of the first column, across the edge"},
        {240, false, "one pixel below the last row, across the edge"},
        {255, false, "diagonally across both edges"},
        {1, true, "nine pixels away across the edge"},
        {32, true, "an empty cell"},
    };
    for (const Case& c : cases) EXPECT_EQ(scene.fontCellBlank[c.code], c.blank) << c.code << ": " << c.what;
    resetSceneState();
    EXPECT_FALSE(scene.fontCellBlank[32]) << "no cell counts as blank before a font is loaded";
}

} // namespace
