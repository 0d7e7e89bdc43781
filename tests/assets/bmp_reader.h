// Reads a 24-bit .bmp file as the tests need it: the raw bytes, the header
// fields, and the pixels top row first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Pixel {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Pixel&) const = default;
    bool operator<(const Pixel& o) const { return (r << 16 | g << 8 | b) < (o.r << 16 | o.g << 8 | o.b); }
    bool black() const { return r == 0 && g == 0 && b == 0; }
};

struct BmpFile {
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    std::vector<Pixel> pixels; // row y = 0 is the top of the picture

    const Pixel& at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    uint32_t u32(std::size_t offset) const;
    uint16_t u16(std::size_t offset) const;
};

std::vector<uint8_t> readFileBytes(const std::string& path);

// False when the file is missing or too short for its 24-bit rows.
bool readBmp(const std::string& path, BmpFile& bmp);

// The committed asset of that name (font.bmp, ...).
std::string assetPath(const std::string& name);
