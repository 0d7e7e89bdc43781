/*
 * Sets a word with FreeType as one coverage plane and works out from that plane how deep the
 * extrusion lies at each pixel. renderLetters lays the glyphs out twice through renderWord, first
 * at a trial size that inkBounds measures, then at the fitted size, and merges them centred.
 * extrusionSteps then needs the finished plane and the same layout. A pixel counts as ink from
 * coverage 0.5 up, both in measuring and in extruding.
 */
#include "logo_letters.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace bitmapgen {

namespace {

struct Placed {
    Mask coverage;
    int left = 0, top = 0; // of the coverage, pen start at x = 0, baseline at y = 0
};

// Renders the word unhinted and anti-aliased; ppemX is the horizontal size.
bool renderWord(FT_Face face, const LetterLayout& layout, double ppemX, std::vector<Placed>& glyphs,
                std::string& error) {
    glyphs.clear();
    // FreeType takes sizes in 1/64 points, and at 72 dpi a point is a pixel, so 300 is passed as
    // 19200.
    const FT_F26Dot6 w = FT_F26Dot6(ppemX * 64.0), h = FT_F26Dot6(ppemX * layout.stretch * 64.0);
    if (FT_Set_Char_Size(face, w, h, 72, 72)) {
        error = "FT_Set_Char_Size failed for the logo font";
        return false;
    }
    double pen = 0.0;
    FT_UInt previous = 0;
    for (const char* c = layout.word; *c; ++c) {
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(*c));
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (!FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &kern)) pen += kern.x / 64.0;
        }
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) {
            error = std::string("the logo font cannot render '") + *c + "'";
            return false;
        }
        // The next FT_Load_Glyph reuses this slot, so the bitmap is copied into the glyph's own
        // mask.
        const FT_GlyphSlot slot = face->glyph;
        Placed g;
        g.coverage = Mask(int(slot->bitmap.width), int(slot->bitmap.rows));
        for (int y = 0; y < g.coverage.height; ++y)
            for (int x = 0; x < g.coverage.width; ++x)
                g.coverage.at(x, y) = slot->bitmap.buffer[y * slot->bitmap.pitch + x] / 255.0f;
        // Only the drawn position is rounded; pen keeps its fraction, so rounding errors do not
        // add up along the word.
        g.left = int(std::lround(pen)) + slot->bitmap_left;
        g.top = -slot->bitmap_top;
        glyphs.push_back(std::move(g));
        pen += slot->advance.x / 64.0 + layout.tracking;
        previous = index;
    }
    return true;
}

// The limits start inside out, so the first ink pixel sets all four. right and bottom are
// inclusive, hence the + 1 wherever a size is taken.
struct Bounds {
    int left = 1 << 30, right = -(1 << 30), top = 1 << 30, bottom = -(1 << 30);
};

Bounds inkBounds(const std::vector<Placed>& glyphs) {
    Bounds b;
    for (const Placed& g : glyphs)
        for (int y = 0; y < g.coverage.height; ++y)
            for (int x = 0; x < g.coverage.width; ++x)
                if (g.coverage.at(x, y) >= 0.5f) {
                    b.left = std::min(b.left, g.left + x), b.right = std::max(b.right, g.left + x);
                    b.top = std::min(b.top, g.top + y), b.bottom = std::max(b.bottom, g.top + y);
                }
    return b;
}

} // namespace

bool renderLetters(const std::string& fontPath, const LetterLayout& layout, int width, int height,
                   Mask& coverage, std::string& error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        error = "FT_Init_FreeType failed";
        return false;
    }
    FT_Face face = nullptr;
    std::vector<Placed> glyphs;
    bool ok = !FT_New_Face(library, fontPath.c_str(), 0, &face);
    if (!ok) error = "FT_New_Face failed for " + fontPath;
    // Set it once at a trial size, measure, and scale the letters (not the
    // tracking) so that ink and extrusion fill inkWidth.
    const double trial = 300.0;
    const double gaps = layout.tracking * double(std::strlen(layout.word) - 1);
    const double depthX = layout.extrusionDepth * layout.extrusionX;
    const double depthY = layout.extrusionDepth * layout.extrusionY;
    ok = ok && renderWord(face, layout, trial, glyphs, error);
    if (ok) {
        const Bounds b = inkBounds(glyphs);
        const double measured = b.right - b.left + 1 + depthX;
        // Tracking and extrusion keep their pixel size, so both are taken off before the ratio is
        // formed. With gaps 18, depthX 10, inkWidth 528 and 1028 measured, the size becomes 300 *
        // 500 / 1000 = 150.
        ok = renderWord(face, layout, trial * (layout.inkWidth - gaps - depthX) / (measured - gaps - depthX), glyphs, error);
    }
    if (ok) {
        const Bounds b = inkBounds(glyphs);
        const int dx = int(std::lround((width - (b.right - b.left + 1 + depthX)) / 2.0)) - b.left;
        const int dy = int(std::lround((height - (b.bottom - b.top + 1 + depthY)) / 2.0)) - b.top;
        coverage = Mask(width, height);
        for (const Placed& g : glyphs)
            for (int y = 0; y < g.coverage.height; ++y)
                for (int x = 0; x < g.coverage.width; ++x) {
                    const int px = g.left + x + dx, py = g.top + y + dy;
                    if (px < 0 || py < 0 || px >= width || py >= height) continue;
                    // Where glyph boxes overlap the larger coverage wins, so an empty corner
                    // cannot erase a neighbour's ink and sums cannot pass 1.
                    coverage.at(px, py) = std::max(coverage.at(px, py), g.coverage.at(x, y));
                }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

std::vector<int> extrusionSteps(const Mask& coverage, const LetterLayout& layout) {
    std::vector<int> steps(coverage.values.size(), 0);
    // Deepest first, so that nearer steps overwrite.
    for (int k = layout.extrusionDepth; k >= 1; --k) {
        // Each offset is rounded from k itself, so a slanted extrusion does not drift. The loops
        // check only the right and bottom edges, so offsets must not be negative.
        const int ox = int(std::lround(k * layout.extrusionX)), oy = int(std::lround(k * layout.extrusionY));
        for (int y = 0; y + oy < coverage.height; ++y)
            for (int x = 0; x + ox < coverage.width; ++x)
                if (coverage.at(x, y) >= 0.5f)
                    steps[std::size_t(y + oy) * std::size_t(coverage.width) + std::size_t(x + ox)] = k;
    }
    return steps;
}

} // namespace bitmapgen
