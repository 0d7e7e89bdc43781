// The font atlas: 288 x 640 pixels, 16 x 16 cells of 18 x 40, the cell in
// column c and row r (from the top) holding code 16r + c of code page 437.
// White on black, pure 0 and 255 only. Letters, digits, punctuation and the
// few symbols come from a monospaced outline font rasterised in monochrome;
// the box-drawing and block pieces are drawn (box_glyphs.h).
#pragma once
#include "image.h"
#include <string>

namespace bitmapgen {

constexpr int atlasColumns = 16;
constexpr int atlasRows = 16;

// False with a message naming the failing FreeType call when the font file
// cannot be read or lacks a glyph the atlas needs.
bool buildFontAtlas(const std::string& monoFontPath, Image& atlas, std::string& error);

} // namespace bitmapgen
