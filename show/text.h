// Bitmap font text: the flat glyph quad, the character classes the text
// layers colour by, and the debug overlay. The atlas rule is in
// base/glyph_atlas.h.
#pragma once
#include <cstdint>

inline bool isLetterOrDigit(unsigned c) { return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122); }
inline bool isControl(unsigned c) { return c < 32; }
inline bool isHigh(unsigned c) { return c > 160; }

// One glyph centred on the current modelview origin, in y-down screen
// space; a positive slant widens the upper edge and narrows the lower one.
// Sets no colour and no blending. Code 32 draws nothing.
void drawGlyph(unsigned code, float width, float height, float slant);

// The frame statistics in the top-left corner (F1).
void drawDebugOverlay();
