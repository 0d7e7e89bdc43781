// The font atlas rule, shared by every layer that draws text: code c sits
// in column c mod 16 and row c div 16 of fontTexture, counted from the top.
// The bitmap is stored bottom-up, so the rows are reached with negative t
// through repeat wrapping.
#pragma once

// The atlas is 16 cells wide and 16 high; a cell is 1/16 of it each way.
// Glyph quads sample a cell just inside its edges, so that no neighbouring
// cell bleeds in.
constexpr unsigned glyphAtlasColumns = 16; // and rows
constexpr float glyphNearInset = 0.0005f;  // from the cell's left (s) or top (t) edge
constexpr float glyphFarInset = 0.062f;    // to its right or bottom edge: 1/16 - glyphNearInset
constexpr float glyphMiddleInset = 0.03125f; // half a cell: the middle row

struct GlyphCell {
    float cellS; // (c mod 16) / 16, the cell's left edge
    float cellT; // (c - c mod 16) / 256, the cell's top edge as a positive offset
};
GlyphCell glyphCell(unsigned code);

// The texture coordinates of a glyph quad's edges: s from left to right, t
// from top to bottom (both negative), and t of the cell's middle row.
struct GlyphCoords {
    float left, right;
    float top, bottom, middle;
};
// With the insets above.
GlyphCoords glyphCoords(unsigned code);
// With other insets from the left and top edges (`nearInset`) to the right
// and bottom ones (`farInset`); middle keeps its own.
GlyphCoords glyphCoords(unsigned code, float nearInset, float farInset);
