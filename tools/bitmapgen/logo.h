// The logo: 600 x 272, the word "escapement" in bevelled, polished brass
// letters over a dark steel escapement wheel, on pure black (the show adds
// it to the picture, so black is transparent).
#pragma once
#include "image.h"
#include <string>

namespace bitmapgen {

constexpr int logoWidth = 600;
constexpr int logoHeight = 272;

// False with a message when the font cannot be read.
bool buildLogo(const std::string& letterFontPath, Image& logo, std::string& error);

} // namespace bitmapgen
