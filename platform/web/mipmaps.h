// The mipmaps of an RGB picture as the desktop's GLU builds them, without
// any GL: the picture scaled to the nearest powers of two, then halved level
// by level down to one pixel. Pixels are tightly packed RGB rows.
#pragma once

#include <cstdint>
#include <vector>

namespace mipmaps {

// The side a mipmapped texture gets: the nearest power of two (ties upward).
int powerOfTwoNear(int side);

// Box-filtered scaling: each new pixel is the mean of the source area it
// covers, the fraction cut off.
std::vector<uint8_t> scale(const std::vector<uint8_t>& source, int width, int height, int newWidth, int newHeight);

// The next level: each side of more than one pixel halved. The mean of four
// pixels is rounded, the mean of two (a side of one pixel) cut.
std::vector<uint8_t> halve(const std::vector<uint8_t>& source, int width, int height);

} // namespace mipmaps
