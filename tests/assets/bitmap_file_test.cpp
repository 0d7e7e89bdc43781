// The file form of the four bitmaps: header fields, row padding, and the
// scanline pattern's stored bytes.
#include "bmp_reader.h"
#include <gtest/gtest.h>

namespace {

struct Expected {
    const char* name;
    int width, height;
};

constexpr Expected bitmaps[] = {
    {"font.bmp", 288, 640},
    {"logo.bmp", 600, 272},
    {"emblem.bmp", 32, 32},
    {"scanline.bmp", 2, 2},
};

TEST(BitmapFile, HeadersAreUncompressed24BitBottomUp) {
    for (const Expected& e : bitmaps) {
        SCOPED_TRACE(e.name);
        BmpFile bmp;
        ASSERT_TRUE(readBmp(assetPath(e.name), bmp));
        const uint32_t rowBytes = (uint32_t(e.width) * 3 + 3) & ~3u;
        const uint32_t fileSize = 14 + 40 + rowBytes * uint32_t(e.height);
        EXPECT_EQ(bmp.bytes.size(), fileSize);
        EXPECT_EQ(bmp.bytes[0], 'B');
        EXPECT_EQ(bmp.bytes[1], 'M');
        EXPECT_EQ(bmp.u32(2), fileSize);
        EXPECT_EQ(bmp.u32(6), 0u);  // reserved
        EXPECT_EQ(bmp.u32(10), 54u); // pixels right after both headers, no palette
        EXPECT_EQ(bmp.u32(14), 40u); // BITMAPINFOHEADER
        EXPECT_EQ(bmp.u32(18), uint32_t(e.width));
        EXPECT_EQ(bmp.u32(22), uint32_t(e.height)); // positive: bottom-up
        EXPECT_EQ(bmp.u16(26), 1);
        EXPECT_EQ(bmp.u16(28), 24);
        EXPECT_EQ(bmp.u32(30), 0u); // no compression
        EXPECT_EQ(bmp.u32(34), 0u); // image size left 0
        EXPECT_EQ(bmp.u32(38), 2834u);
        EXPECT_EQ(bmp.u32(42), 2834u);
        EXPECT_EQ(bmp.u32(46), 0u); // palette entries
        EXPECT_EQ(bmp.u32(50), 0u);
        for (int y = 0; y < e.height; ++y)
            for (uint32_t k = uint32_t(e.width) * 3; k < rowBytes; ++k)
                EXPECT_EQ(bmp.bytes[54 + rowBytes * uint32_t(y) + k], 0) << "padding of stored row " << y;
    }
}

TEST(BitmapFile, ScanlineStoresBlackRowFirstThenGrey) {
    const std::vector<uint8_t> bytes = readFileBytes(assetPath("scanline.bmp"));
    ASSERT_EQ(bytes.size(), 70u);
    const std::vector<uint8_t> rows(bytes.begin() + 54, bytes.end());
    const std::vector<uint8_t> expected = {
        0, 0, 0, 0, 0, 0, 0, 0,         // bottom row: black, then 2 bytes of padding
        96, 96, 96, 96, 96, 96, 0, 0,   // top row: grey (96, 96, 96)
    };
    EXPECT_EQ(rows, expected);
}

} // namespace
