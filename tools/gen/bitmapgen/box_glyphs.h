// The box-drawing and block pieces of the atlas, drawn as rectangles so that
// neighbouring cells join without a seam: every line is 4 pixels thick,
// centred in the cell (columns 7..10, rows 18..21 of an 18 x 40 cell), and
// runs to the cell edge it points at.
#pragma once
#include "image.h"

namespace bitmapgen {

constexpr int cellWidth = 18;
constexpr int cellHeight = 40;

// Draws the piece for the code-page-437 code into the cell whose top left
// pixel is (left, top); false when the code is not a box or block piece.
bool drawBoxGlyph(int code, Image& atlas, int left, int top);

} // namespace bitmapgen
