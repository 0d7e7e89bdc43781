// The logo: 600 x 272, the word "escapement" in bevelled, extruded, polished
// brass letters over a steel escapement wheel and two copper gears, on pure
// black (the show adds it to the picture, so black is transparent; it also
// squares the colours, hence the rather bright wheelwork).
#pragma once
#include "image.h"
#include <string>

namespace bitmapgen {

constexpr int logoWidth = 600;
constexpr int logoHeight = 272;

// False with a message when the font cannot be read.
bool buildLogo(const std::string& letterFontPath, Image& logo, std::string& error);

} // namespace bitmapgen
