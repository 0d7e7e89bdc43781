// The typewriter pages typed into the clockwork scene, glyph by glyph.
// A page is a zero-terminated byte string with CR (13) line breaks; every
// built-in page begins with three CRs, the first of which places the pen.
#pragma once
#include <cstdint>

constexpr float pageGlyphHalf = 0.1f; // half width of a glyph quad (a glyph is twice as high as wide)
constexpr float pageDepth = -8.0f;    // z of the page plane before the wave

// Measures pageText (set by the timeline), restarts the typing and ends the
// previous page's fade-out.
void startPage();

// typedCount for this frame: 20 characters per unit of showTime after a
// delay of ten characters' time, never more than pageLength; negative while
// the delay runs.
void updateTypedCount();

// The page in the perspective view, fontTexture bound, additive blending.
void drawPage();
