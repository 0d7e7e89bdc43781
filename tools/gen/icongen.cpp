// Makes the program icon from the corner emblem: one 32 x 32 image with
// alpha, black as the transparent background.
// usage: icongen EMBLEM.bmp OUTPUT.ico
#include "tools/common/little_endian.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>


int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icongen EMBLEM.bmp OUTPUT.ico\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A row is 96 bytes, already a multiple of 4, so the bitmap has no row padding to skip.
    const int size = 32, rowBytes = size * 3;
    // The length test stands first, so the header reads after it stay within the data.
    if (bmp.size() < 54 + size_t(rowBytes) * size || bmp[0] != 'B' || getLittleEndian32(bmp, 18) != uint32_t(size) ||
        getLittleEndian32(bmp, 22) != uint32_t(size) || bmp[28] != 24) {
        std::fprintf(stderr, "icongen: %s is not a 32 x 32 24-bit bitmap\n", argv[1]);
        return 1;
    }
    const uint8_t* pixels = bmp.data() + getLittleEndian32(bmp, 10);

    std::vector<uint8_t> image;
    putLittleEndian32(image, 40);
    putLittleEndian32(image, size);
    putLittleEndian32(image, size * 2); // colour rows, then the mask rows
    putLittleEndian16(image, 1);
    putLittleEndian16(image, 32);
    putLittleEndian32(image, 0);
    // The colour rows take 4096 bytes and the mask 32 rows of 4 bytes, 4224 together.
    putLittleEndian32(image, size * size * 4 + size * 4);
    for (int i = 0; i < 4; ++i) putLittleEndian32(image, 0);
    for (int y = 0; y < size; ++y) // bottom-up, as the bitmap
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = pixels + y * rowBytes + x * 3;
            bool ink = p[0] | p[1] | p[2];
            // Both formats store blue, green, red, so the bytes are copied in order. Only exact
            // black becomes transparent; a value of 1 in one channel is enough to make the pixel
            // opaque.
            image.insert(image.end(), {p[0], p[1], p[2], uint8_t(ink ? 255 : 0)});
        }
    for (int y = 0; y < size; ++y) { // mask: 1 = transparent
        uint32_t bits = 0;
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = pixels + y * rowBytes + x * 3;
            if (!(p[0] | p[1] | p[2])) bits |= 1u << (31 - x);
        }
        // The leftmost pixel is bit 31 and must be the top bit of the row's first byte, so the
        // high byte goes out first. Little-endian order would swap the groups of eight pixels.
        for (int b = 3; b >= 0; --b) image.push_back(uint8_t(bits >> (8 * b)));
    }

    std::vector<uint8_t> ico;
    putLittleEndian16(ico, 0);
    putLittleEndian16(ico, 1); // an icon
    putLittleEndian16(ico, 1); // one image
    ico.insert(ico.end(), {uint8_t(size), uint8_t(size), 0, 0});
    putLittleEndian16(ico, 1);
    putLittleEndian16(ico, 32);
    putLittleEndian32(ico, uint32_t(image.size()));
    // The image starts right after the 6-byte header and its single 16-byte directory entry, at
    // offset 22.
    putLittleEndian32(ico, 6 + 16);
    ico.insert(ico.end(), image.begin(), image.end());
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    return out ? 0 : 1;
}
