// The stored form of a bitmap resource: a 40-byte BITMAPINFOHEADER followed
// directly by the pixel rows, bottom row first, 3 bytes (blue, green, red) per
// pixel, each row padded with zeros to a multiple of 4 bytes. Back-ends
// without a resource loader of their own read bitmaps from this form.
#pragma once
#include "platform/platform.h"
#include <cstdint>

namespace platform {

// Fills width, height and pixels from the stored form; false when the bytes
// are not a 24-bit uncompressed bitmap or the rows do not fit in them.
bool parseStoredBitmap(const unsigned char* data, uint32_t size, Bitmap& bitmap);

// Bytes per stored row of a 24-bit bitmap of the given width.
inline int storedRowBytes(int width) { return (width * 3 + 3) & ~3; }

} // namespace platform
