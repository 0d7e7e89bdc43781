// The stored bitmap form the back-ends read the embedded pictures in.
#include "platform/stored_bitmap.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A 40-byte header followed directly by the rows, with no file header before it. The rows are
// always sized for 24 bits, so asking for another depth changes only the depth field and not the
// length.
std::vector<unsigned char> storedBitmap(int width, int height, int bits = 24) {
    int rowBytes = platform::storedRowBytes(width);
    std::vector<unsigned char> bytes(40 + size_t(rowBytes) * size_t(height), 0);
    // Writes the lowest byte first on any machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    bytes[12] = 1;
    bytes[14] = uint8_t(bits);
    put32(24, 2834);
    put32(28, 2834);
    return bytes;
}

TEST(StoredBitmap, TwoByTwoPatternHasPaddedRows) {
    std::vector<unsigned char> bytes = storedBitmap(2, 2);
    ASSERT_EQ(bytes.size(), 40u + 2 * 8);
    // Bottom row black, top row grey: the top row is the second stored row.
    for (int i = 0; i < 6; ++i) bytes[40 + 8 + i] = 96;
    platform::Bitmap bitmap = {};
    ASSERT_TRUE(platform::parseStoredBitmap(bytes.data(), uint32_t(bytes.size()), bitmap));
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 2);
    // The pixels are not copied: the bitmap points into `bytes`, which has to outlive it.
    EXPECT_EQ(bitmap.pixels, bytes.data() + 40);
    // Two pixels take 6 bytes and the row 8, so index 8 starts the second row and 6 is the first
    // row's padding.
    EXPECT_EQ(bitmap.pixels[8], 96);
    EXPECT_EQ(bitmap.pixels[6], 0); // padding
}

TEST(StoredBitmap, RejectsWhatIsNotAWhole24BitPicture) {
    platform::Bitmap bitmap = {};
    std::vector<unsigned char> good = storedBitmap(3, 3);
    std::vector<unsigned char> short_ = good;
    // Three rows of 12 bytes and the header make 76. The byte removed is only padding of the last
    // row, yet 75 must be refused.
    short_.pop_back();
    EXPECT_FALSE(platform::parseStoredBitmap(short_.data(), uint32_t(short_.size()), bitmap)) << "rows cut off";
    std::vector<unsigned char> eightBit = storedBitmap(3, 3, 8);
    EXPECT_FALSE(platform::parseStoredBitmap(eightBit.data(), uint32_t(eightBit.size()), bitmap)) << "8 bits";
    EXPECT_FALSE(platform::parseStoredBitmap(good.data(), 39, bitmap)) << "header cut off";
    EXPECT_FALSE(platform::parseStoredBitmap(nullptr, 0, bitmap)) << "no resource";
    // The unchanged bytes pass, so each refusal above comes from the one thing altered there.
    EXPECT_TRUE(platform::parseStoredBitmap(good.data(), uint32_t(good.size()), bitmap));
}

} // namespace
