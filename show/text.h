// Bitmap font text: the atlas rule, the flat glyph quad, the character
// classes the text layers colour by, and the debug overlay.
#pragma once
#include <cstdint>

// The font atlas holds 16 x 16 cells; code c sits in column c mod 16 and row
// c div 16 from the top. The bitmap is stored bottom-up, so the rows are
// reached with negative t through repeat wrapping.
struct GlyphCell {
    float s; // cellS = (c mod 16) / 16, the cell's left edge
    float t; // cellT = (c - c mod 16) / 256, the cell's top edge as a positive offset
};
GlyphCell glyphCell(unsigned code);

inline bool isLetterOrDigit(unsigned c) { return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122); }
inline bool isControl(unsigned c) { return c < 32; }
inline bool isHigh(unsigned c) { return c > 160; }

// One glyph centred on the current modelview origin, in y-down screen
// space; a positive slant widens the upper edge and narrows the lower one.
// Sets no colour and no blending. Code 32 draws nothing.
void drawGlyph(unsigned code, float width, float height, float slant);

// The frame statistics in the top-left corner (F1).
void drawDebugOverlay();
