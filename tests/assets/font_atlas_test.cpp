// The font atlas: two colours, which cells hold glyphs, margins of the
// ordinary glyphs, and the box-drawing pieces meeting their neighbours.
#include "bmp_reader.h"
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr int cellW = 18, cellH = 40;

class FontAtlas : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        font = new BmpFile;
        loaded = readBmp(assetPath("font.bmp"), *font) && font->width == 16 * cellW && font->height == 16 * cellH;
    }
    static void TearDownTestSuite() { delete font; }
    void SetUp() override { ASSERT_TRUE(loaded) << "font.bmp missing or not 288 x 640"; }

    // Ink at (x, y) inside the cell of the code, y from the cell's top.
    static bool ink(int code, int x, int y) {
        return !font->at((code % 16) * cellW + x, (code / 16) * cellH + y).black();
    }
    static int inkCount(int code) {
        int n = 0;
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x) n += ink(code, x, y);
        return n;
    }
    // Rows (or columns) of ink along one edge of the cell.
    static std::set<int> inkAlongColumn(int code, int x) {
        std::set<int> rows;
        for (int y = 0; y < cellH; ++y)
            if (ink(code, x, y)) rows.insert(y);
        return rows;
    }
    static std::set<int> inkAlongRow(int code, int y) {
        std::set<int> cols;
        for (int x = 0; x < cellW; ++x)
            if (ink(code, x, y)) cols.insert(x);
        return cols;
    }

    static BmpFile* font;
    static bool loaded;
};

BmpFile* FontAtlas::font = nullptr;
bool FontAtlas::loaded = false;

std::set<int> glyphCodes() {
    std::set<int> codes = {1, 2, 3, 7, 14, 228, 240, 179, 180, 191};
    for (int c = 33; c <= 122; ++c) codes.insert(c);
    for (int c = 192; c <= 197; ++c) codes.insert(c);
    for (int c = 217; c <= 223; ++c) codes.insert(c);
    return codes;
}

bool isBoxOrBlock(int code) { return code == 179 || code == 180 || code == 191 || (code >= 192 && code <= 197) || (code >= 217 && code <= 223); }

TEST_F(FontAtlas, OnlyPureBlackAndPureWhite) {
    for (const Pixel& p : font->pixels)
        ASSERT_TRUE(p == (Pixel{0, 0, 0}) || p == (Pixel{255, 255, 255}))
            << int(p.r) << "," << int(p.g) << "," << int(p.b);
}

TEST_F(FontAtlas, GlyphCellsHoldInkAndAllOthersAreEmpty) {
    const std::set<int> glyphs = glyphCodes();
    for (int code = 0; code < 256; ++code) {
        if (glyphs.count(code)) {
            EXPECT_GT(inkCount(code), 8) << "code " << code << " should hold a glyph";
        } else {
            EXPECT_EQ(inkCount(code), 0) << "code " << code << " should be empty";
        }
    }
    // The cells the texts rely on being blank.
    for (int code : {0, 10, 13, 32, 255}) EXPECT_EQ(inkCount(code), 0) << code;
}

TEST_F(FontAtlas, OrdinaryGlyphsKeepOffTheCellEdges) {
    for (int code : glyphCodes()) {
        if (isBoxOrBlock(code)) continue;
        for (int y = 0; y < cellH; ++y) {
            EXPECT_FALSE(ink(code, 0, y)) << "code " << code << " left edge, row " << y;
            EXPECT_FALSE(ink(code, cellW - 1, y)) << "code " << code << " right edge, row " << y;
        }
        for (int x = 0; x < cellW; ++x) {
            EXPECT_FALSE(ink(code, x, 0)) << "code " << code << " top edge, column " << x;
            EXPECT_FALSE(ink(code, x, cellH - 1)) << "code " << code << " bottom edge, column " << x;
        }
    }
}

TEST_F(FontAtlas, LettersShareOneBaseline) {
    // Flat-bottomed letters end on the same row; descenders go below it.
    auto lowestRow = [&](int code) {
        int lowest = -1;
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x)
                if (ink(code, x, y)) lowest = y;
        return lowest;
    };
    const int baseline = lowestRow('H');
    for (int code : {'E', 'L', 'T', 'x', 'z', 'n', 'm', '1', '4', 'h'}) EXPECT_EQ(lowestRow(code), baseline) << char(code);
    for (int code : {'g', 'p', 'q', 'y'}) EXPECT_GT(lowestRow(code), baseline + 3) << char(code);
}

// Which edges each line piece runs to.
struct LinePiece {
    int code;
    bool left, right, up, down;
};

constexpr LinePiece linePieces[] = {
    {179, false, false, true, true},  // │
    {180, true, false, true, true},   // ┤
    {191, true, false, false, true},  // ┐
    {192, false, true, true, false},  // └
    {193, true, true, true, false},   // ┴
    {194, true, true, false, true},   // ┬
    {195, false, true, true, true},   // ├
    {196, true, true, false, false},  // ─
    {197, true, true, true, true},    // ┼
    {217, true, false, true, false},  // ┘
    {218, false, true, false, true},  // ┌
};

TEST_F(FontAtlas, LinePiecesMeetTheirNeighboursOnOneCentredBand) {
    // The horizontal band, as seen at the left edge of ─, and the vertical one
    // at the top edge of │: every piece must show exactly these at its edges.
    const std::set<int> rows = inkAlongColumn(196, 0);
    const std::set<int> cols = inkAlongRow(179, 0);
    ASSERT_FALSE(rows.empty());
    ASSERT_FALSE(cols.empty());
    // Contiguous, centred, and the same thickness both ways.
    EXPECT_EQ(*rows.rbegin() - *rows.begin() + 1, int(rows.size()));
    EXPECT_EQ(*cols.rbegin() - *cols.begin() + 1, int(cols.size()));
    EXPECT_EQ(*rows.begin() + *rows.rbegin(), cellH - 1);
    EXPECT_EQ(*cols.begin() + *cols.rbegin(), cellW - 1);
    EXPECT_EQ(rows.size(), cols.size());

    const std::set<int> none;
    for (const LinePiece& p : linePieces) {
        SCOPED_TRACE(p.code);
        EXPECT_EQ(inkAlongColumn(p.code, 0), p.left ? rows : none);
        EXPECT_EQ(inkAlongColumn(p.code, cellW - 1), p.right ? rows : none);
        EXPECT_EQ(inkAlongRow(p.code, 0), p.up ? cols : none);
        EXPECT_EQ(inkAlongRow(p.code, cellH - 1), p.down ? cols : none);
        // Solid where the arms meet, so corners and joints have no notch.
        for (int y : rows)
            for (int x : cols) EXPECT_TRUE(ink(p.code, x, y)) << x << "," << y;
        // Nothing but the arms: no ink off both bands.
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x) {
                if (!rows.count(y) && !cols.count(x)) {
                    EXPECT_FALSE(ink(p.code, x, y)) << x << "," << y;
                }
            }
    }
}

struct BlockPiece {
    int code;
    int x0, y0, x1, y1; // the inked rectangle, inclusive
};

constexpr BlockPiece blockPieces[] = {
    {219, 0, 0, 17, 39},  // █ full
    {220, 0, 20, 17, 39}, // ▄ lower half
    {221, 0, 0, 8, 39},   // ▌ left half
    {222, 9, 0, 17, 39},  // ▐ right half
    {223, 0, 0, 17, 19},  // ▀ upper half
};

TEST_F(FontAtlas, BlockPiecesFillExactlyTheirPartOfTheCell) {
    for (const BlockPiece& b : blockPieces)
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x) {
                const bool inside = x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
                EXPECT_EQ(ink(b.code, x, y), inside) << "code " << b.code << " at " << x << "," << y;
            }
}

} // namespace
