#include "base/glyph_atlas.h"

GlyphCell glyphCell(unsigned code) {
    unsigned column = code % 16;
    return {float(column) / 16.0f, float(code - column) / 256.0f};
}

GlyphCoords glyphCoords(unsigned code, float nearInset, float farInset) {
    const GlyphCell cell = glyphCell(code);
    return {cell.s + nearInset, cell.s + farInset, -cell.t - nearInset, -cell.t - farInset, -cell.t - glyphMiddleInset};
}

GlyphCoords glyphCoords(unsigned code) { return glyphCoords(code, glyphNearInset, glyphFarInset); }
