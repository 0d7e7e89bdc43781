/*
 * Turns an image into BMP bytes in memory, then writes them to disk in one go. The sizes in the
 * headers are computed from the dimensions before any pixel is appended, so that arithmetic has to
 * agree with the bytes the row loops push afterwards.
 */
#include "bmp_file.h"
#include "tools/common/little_endian.h"

#include <fstream>

namespace bitmapgen {

namespace {

constexpr uint32_t fileHeaderBytes = 14;
constexpr uint32_t infoHeaderBytes = 40;
constexpr uint32_t pixelsPerMetre = 2834; // 72 dots per inch

} // namespace

std::vector<uint8_t> encodeBmp(const Image& image) {
    // Rounds up to a multiple of 4 by adding 3 and clearing the low two bits: width 18 gives 54,
    // then 57, then 56; width 32 gives 96 and stays 96.
    const uint32_t rowBytes = (uint32_t(image.width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * uint32_t(image.height);
    const uint32_t offset = fileHeaderBytes + infoHeaderBytes;

    std::vector<uint8_t> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    putLittleEndian32(out, offset + pixelBytes); // file size
    putLittleEndian32(out, 0);                   // two reserved words
    putLittleEndian32(out, offset);              // start of the pixel rows

    putLittleEndian32(out, infoHeaderBytes);
    putLittleEndian32(out, uint32_t(image.width));
    putLittleEndian32(out, uint32_t(image.height)); // positive: rows stored bottom-up
    putLittleEndian16(out, 1);                      // planes
    putLittleEndian16(out, 24);                     // bits per pixel
    putLittleEndian32(out, 0);                      // no compression
    putLittleEndian32(out, 0);                      // image size, optional without compression
    putLittleEndian32(out, pixelsPerMetre);
    putLittleEndian32(out, pixelsPerMetre);
    putLittleEndian32(out, 0); // palette entries
    putLittleEndian32(out, 0); // important colours

    // y has to be signed, since the loop ends when it reaches -1.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb p = image.pixel(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        // Fills the row up to rowBytes, two zeros at width 18, so that the next row starts where
        // readers compute it.
        for (uint32_t pad = uint32_t(image.width) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

bool writeBmpFile(const std::string& path, const Image& image) {
    const std::vector<uint8_t> bytes = encodeBmp(image);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // After a failed open the stream is already in its fail state, so this writes nothing and the
    // result is false.
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace bitmapgen
