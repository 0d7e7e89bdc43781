/*
 * Loads a whole bitmap file into memory, then decodes header fields and pixels from those bytes.
 * readBmp fills the raw bytes first, because u16 and u32 read from them without a bounds check.
 */
#include "bmp_reader.h"
#include <fstream>
#include <iterator>

uint16_t BmpFile::u16(std::size_t offset) const { return uint16_t(bytes[offset] | bytes[offset + 1] << 8); }

uint32_t BmpFile::u32(std::size_t offset) const { return uint32_t(u16(offset)) | uint32_t(u16(offset + 2)) << 16; }

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which readBmp rejects by size.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool readBmp(const std::string& path, BmpFile& bmp) {
    bmp.bytes = readFileBytes(path);
    if (bmp.bytes.size() < 54) return false;
    bmp.width = int(bmp.u32(18));
    bmp.height = int(bmp.u32(22));
    const std::size_t offset = bmp.u32(10);
    // Rows are padded to a multiple of 4 bytes: width 2 gives 6 bytes, stored as 8.
    const std::size_t rowBytes = (std::size_t(bmp.width) * 3 + 3) & ~std::size_t(3);
    if (bmp.width <= 0 || bmp.height <= 0 || offset + rowBytes * std::size_t(bmp.height) > bmp.bytes.size()) return false;
    bmp.pixels.assign(std::size_t(bmp.width) * std::size_t(bmp.height), Pixel{});
    for (int y = 0; y < bmp.height; ++y) {
        // Stored bottom row first.
        const uint8_t* row = bmp.bytes.data() + offset + rowBytes * std::size_t(bmp.height - 1 - y);
        for (int x = 0; x < bmp.width; ++x)
            bmp.pixels[std::size_t(y) * std::size_t(bmp.width) + std::size_t(x)] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    }
    return true;
}

std::string assetPath(const std::string& name) { return std::string(ASSET_DIR) + "/" + name; }
