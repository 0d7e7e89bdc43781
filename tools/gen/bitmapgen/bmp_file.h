// The .bmp file form of a picture: the 14-byte file header, a 40-byte
// BITMAPINFOHEADER (positive height, 1 plane, 24 bits, no compression, image
// size 0, 2834 pixels per metre both ways, no palette), then the rows bottom
// row first, blue-green-red, each row zero-padded to a multiple of 4 bytes.
#pragma once
#include "image.h"
#include <string>
#include <vector>

namespace bitmapgen {

std::vector<uint8_t> encodeBmp(const Image& image);

// False (with errno set by the stream) when the file cannot be written.
bool writeBmpFile(const std::string& path, const Image& image);

} // namespace bitmapgen
