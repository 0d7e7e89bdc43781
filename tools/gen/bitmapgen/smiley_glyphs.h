// The two faces of the atlas, codes 1 (white smiling face: outline, eyes and
// mouth) and 2 (black smiling face: a solid disc with eyes and mouth cut
// out), drawn as shapes: the font's own faces close up when emboldened.
#pragma once
#include "image.h"

namespace bitmapgen {

// Draws the face for code 1 or 2 into the cell whose top left pixel is
// (left, top); false for any other code.
bool drawSmileyGlyph(int code, Image& atlas, int left, int top);

} // namespace bitmapgen
