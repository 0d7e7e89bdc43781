// The 2 x 2 scanline pattern: top row grey (96, 96, 96), bottom row black.
// Stored bottom-up, so the file holds the black row first.
#pragma once
#include "image.h"

namespace bitmapgen {

inline Image buildScanline() {
    Image image(2, 2);
    image.set(0, 0, {96, 96, 96});
    image.set(1, 0, {96, 96, 96});
    return image;
}

} // namespace bitmapgen
