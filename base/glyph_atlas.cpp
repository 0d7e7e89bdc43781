/*
 * Turns a character code into its atlas cell, then into the inset edges of a glyph quad, with t
 * negated.
 */
#include "base/glyph_atlas.h"

GlyphCell glyphCell(unsigned code) {
    unsigned column = code % glyphAtlasColumns;
    const float cells = float(glyphAtlasColumns);
    // Code 65 is column 1, so cellS is 1/16 and cellT is 64/256 = 0.25.
    return {float(column) / cells, float(code - column) / (cells * cells)};
}

GlyphCoords glyphCoords(unsigned code, float nearInset, float farInset) {
    const GlyphCell cell = glyphCell(code);
    return {cell.cellS + nearInset, cell.cellS + farInset, -cell.cellT - nearInset, -cell.cellT - farInset,
            -cell.cellT - glyphMiddleInset};
}

GlyphCoords glyphCoords(unsigned code) { return glyphCoords(code, glyphNearInset, glyphFarInset); }
