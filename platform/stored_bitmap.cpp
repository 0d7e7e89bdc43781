/*
 * Checks a stored bitmap's header and points the Bitmap at the rows inside the caller's bytes,
 * which must therefore outlive it.
 */
#include "platform/stored_bitmap.h"

namespace platform {

namespace {
uint32_t readU32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t readU16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
} // namespace

bool parseStoredBitmap(const unsigned char* data, uint32_t size, Bitmap& bitmap) {
    if (!data || size < 40) return false;
    uint32_t headerSize = readU32(data);
    int32_t width = int32_t(readU32(data + 4));
    int32_t height = int32_t(readU32(data + 8));
    uint16_t planes = readU16(data + 12), bitsPerPixel = readU16(data + 14);
    uint32_t compression = readU32(data + 16), paletteEntries = readU32(data + 32);
    if (headerSize != 40 || planes != 1 || bitsPerPixel != 24 || compression != 0 || paletteEntries != 0)
        return false;
    // A negative height, which marks top-down rows in this header, is refused too.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    uint64_t rows = uint64_t(storedRowBytes(width)) * uint64_t(height);
    // Width 5 and height 3 give 16 * 3 = 48 bytes, so size must be at least 88; surplus bytes are
    // accepted.
    if (rows > size - 40) return false;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels = data + 40;
    bitmap.handle = nullptr;
    return true;
}

} // namespace platform
