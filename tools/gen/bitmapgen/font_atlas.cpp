#include "font_atlas.h"
#include "box_glyphs.h"
#include "smiley_glyphs.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <algorithm>
#include <utility>
#include <vector>

namespace bitmapgen {

namespace {

// Glyph size in pixels per em. The cell is shown on quads of about 1:2, which
// widens its 18:40 pixels by 1.11, so the font is drawn 30/26 = 1.15 times
// taller than wide to look as designed on screen. At 26 ppem nearly all
// glyphs fit in 16 columns, one column of margin on each side; the few wider
// ones (W, w, #, _) are drawn a little narrower (fitGlyph).
constexpr int pixelsPerEmX = 26;
constexpr int pixelsPerEmY = 30;

// Baseline: row 28 of the cell is the first row below it. The highest ASCII
// ink (the grave accent) then starts on row 3 and the lowest (_) ends on
// row 34, so the font's ascender-to-descender span sits in the middle of the
// 40 rows.
constexpr int baselineRow = 28;

// Extra stroke width in 26.6 fixed point (48 = 0.75 pixel): the hinted bold
// stems come out 3 pixels wide, this brings them to the 4 of the box lines
// and keeps them visible when the atlas is shown at 8 x 16 pixels a glyph.
constexpr FT_Pos emboldenStrength = 48;

// Codes below 33 and above 122 that are taken from the font, with the
// characters they stand for in code page 437 (the faces, 1 and 2, are drawn).
struct Symbol {
    int code;
    FT_ULong unicode;
};

constexpr Symbol symbols[] = {
    {3, 0x2665},   // heart
    {7, 0x2022},   // bullet
    {14, 0x266B},  // beamed eighth notes
    {228, 0x03A3}, // capital sigma
    {240, 0x2261}, // identical to
};

FT_ULong unicodeOf(int code) {
    if (code >= 33 && code <= 122) return FT_ULong(code);
    for (const Symbol& s : symbols)
        if (s.code == code) return s.unicode;
    return 0;
}

// A rendered glyph as set pixels in cell coordinates (x 0..17, y 0..39 and
// beyond, before it is fitted), with the bounds of its ink.
struct GlyphBits {
    std::vector<std::pair<int, int>> pixels;
    int inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0; // inclusive

    void add(int x, int y) {
        if (pixels.empty()) inkLeft = inkRight = x, inkTop = inkBottom = y;
        inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
        pixels.emplace_back(x, y);
    }
};

// Loads the glyph at ppemX x pixelsPerEmY with the font's own hinting for
// monochrome output, widens its outline by emboldenStrength and renders it to
// one bit per pixel, the (hinted, whole-pixel) advance box centred in the cell.
bool renderGlyph(FT_Face face, FT_UInt index, int ppemX, GlyphBits& out) {
    out = GlyphBits();
    if (FT_Set_Pixel_Sizes(face, FT_UInt(ppemX), pixelsPerEmY)) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO)) return false;
    if (FT_Outline_Embolden(&face->glyph->outline, emboldenStrength)) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO)) return false;
    const FT_GlyphSlot slot = face->glyph;
    const int penX = (cellWidth - int(slot->advance.x >> 6)) / 2;
    const FT_Bitmap& bm = slot->bitmap;
    for (int r = 0; r < int(bm.rows); ++r) {
        const unsigned char* line = bm.buffer + r * bm.pitch;
        for (int c = 0; c < int(bm.width); ++c)
            if (line[c >> 3] & (0x80 >> (c & 7))) out.add(penX + slot->bitmap_left + c, baselineRow - slot->bitmap_top + r);
    }
    return true;
}

// Ink stays one pixel off every cell edge (those pixels are hardly ever
// sampled, and filtering would bleed them into the neighbours).
constexpr int inkMin = 1, inkMaxX = cellWidth - 2, inkMaxY = cellHeight - 2;

// Renders the glyph as wide as the margins allow: at pixelsPerEmX, or for the
// few glyphs wider than 16 pixels (W, w, #, _ ...) a little narrower; then
// shifts it inside the margins. False when the font cannot render it.
bool fitGlyph(FT_Face face, FT_UInt index, GlyphBits& glyph) {
    for (int ppemX = pixelsPerEmX;; --ppemX) {
        if (!renderGlyph(face, index, ppemX, glyph)) return false;
        if (glyph.pixels.empty()) return true;
        if (glyph.inkRight - glyph.inkLeft <= inkMaxX - inkMin || ppemX <= pixelsPerEmX / 2) break;
    }
    int dx = 0, dy = 0;
    if (glyph.inkLeft < inkMin) dx = inkMin - glyph.inkLeft;
    if (glyph.inkRight + dx > inkMaxX) dx = inkMaxX - glyph.inkRight;
    if (glyph.inkTop < inkMin) dy = inkMin - glyph.inkTop;
    if (glyph.inkBottom + dy > inkMaxY) dy = inkMaxY - glyph.inkBottom;
    for (auto& [x, y] : glyph.pixels) x += dx, y += dy;
    return true;
}

} // namespace

bool buildFontAtlas(const std::string& monoFontPath, Image& atlas, std::string& error) {
    atlas = Image(atlasColumns * cellWidth, atlasRows * cellHeight);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        error = "FT_Init_FreeType failed";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = true;
    if (FT_New_Face(library, monoFontPath.c_str(), 0, &face)) {
        error = "FT_New_Face failed for " + monoFontPath;
        ok = false;
    }
    GlyphBits glyph;
    for (int code = 0; ok && code < atlasColumns * atlasRows; ++code) {
        const int left = (code % atlasColumns) * cellWidth;
        const int top = (code / atlasColumns) * cellHeight;
        if (drawBoxGlyph(code, atlas, left, top) || drawSmileyGlyph(code, atlas, left, top)) continue;
        const FT_ULong unicode = unicodeOf(code);
        if (unicode == 0) continue; // an empty cell
        const FT_UInt index = FT_Get_Char_Index(face, unicode);
        if (index == 0) {
            error = "the font has no glyph for code " + std::to_string(code);
            ok = false;
        } else if (!fitGlyph(face, index, glyph)) {
            error = "FreeType cannot render the glyph for code " + std::to_string(code);
            ok = false;
        } else {
            for (const auto& [x, y] : glyph.pixels)
                if (x >= inkMin && x <= inkMaxX && y >= inkMin && y <= inkMaxY)
                    atlas.set(left + x, top + y, {255, 255, 255});
        }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

} // namespace bitmapgen
