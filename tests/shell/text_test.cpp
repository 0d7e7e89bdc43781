// The atlas rule, the character classes and the stored bitmap form.
#include "platform/stored_bitmap.h"
#include "show/text.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The expected values follow from 16 cells a side: s is code % 16 / 16 and t is code / 16 / 16
// with whole-number division. Code 196 is row 12, column 4, which gives 0.25 and 0.75.
TEST(Atlas, CellOfACodeIsItsColumnAndRowFromTheTop) {
    struct Case {
        unsigned code;
        float s, t;
    } cases[] = {
        {0, 0, 0}, {65, 0.0625f, 0.25f}, {196, 0.25f, 0.75f}, {255, 0.9375f, 0.9375f}, {15, 0.9375f, 0},
    };
    for (const Case& c : cases) {
        GlyphCell cell = glyphCell(c.code);
        EXPECT_FLOAT_EQ(cell.s, c.s) << c.code;
        EXPECT_FLOAT_EQ(cell.t, c.t) << c.code;
    }
    // The top edge of row 0 is reached at t = -0.0005, wrapping to the top of the
    // image; the bottom edge of row 15 at t = -1 + 0.0005 wraps to its bottom.
    EXPECT_NEAR(-glyphCell(0).t - 0.0005f + 1, 0.9995f, 1e-6);
    // Row 15 starts at 0.9375, and 0.062 is 0.0005 short of the cell height 0.0625, so -0.9375 -
    // 0.062 + 1 leaves 0.0005.
    EXPECT_NEAR(-glyphCell(240).t - 0.062f + 1, 0.0005f, 1e-6);
}

TEST(Atlas, CharacterClasses) {
    EXPECT_TRUE(isLetterOrDigit('0') && isLetterOrDigit('9') && isLetterOrDigit('A') && isLetterOrDigit('z'));
    // These four characters are the direct neighbours of the ranges A to Z and a to z, so a bound
    // that is off by one fails here.
    EXPECT_FALSE(isLetterOrDigit('@') || isLetterOrDigit('[') || isLetterOrDigit('`') || isLetterOrDigit('{'));
    EXPECT_TRUE(isControl(2) && isControl(31));
    EXPECT_FALSE(isControl(32));
    EXPECT_TRUE(isHigh(161) && isHigh(196) && isHigh(240));
    EXPECT_FALSE(isHigh(160));
}

// Builds a 40-byte header followed by zeroed rows. The rows are sized for 24 bits whatever `bits`
// says, so a different depth changes only the header field.
std::vector<unsigned char> storedBitmap(int width, int height, int bits = 24) {
    int rowBytes = platform::storedRowBytes(width);
    std::vector<unsigned char> bytes(40 + size_t(rowBytes) * size_t(height), 0);
    // Writes the low byte first, byte by byte, so the result does not depend on the host's byte
    // order.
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
    // Two pixels take 6 bytes, and each row is padded to 8.
    ASSERT_EQ(bytes.size(), 40u + 2 * 8);
    // Bottom row black, top row grey: the top row is the second stored row.
    for (int i = 0; i < 6; ++i) bytes[40 + 8 + i] = 96;
    platform::Bitmap bitmap = {};
    ASSERT_TRUE(platform::parseStoredBitmap(bytes.data(), uint32_t(bytes.size()), bitmap));
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 2);
    // The parsed bitmap points into the caller's buffer, so `bytes` has to outlive it.
    EXPECT_EQ(bitmap.pixels, bytes.data() + 40);
    EXPECT_EQ(bitmap.pixels[8], 96);
    EXPECT_EQ(bitmap.pixels[6], 0); // padding
}

TEST(StoredBitmap, RejectsWhatIsNotAWhole24BitPicture) {
    platform::Bitmap bitmap = {};
    std::vector<unsigned char> good = storedBitmap(3, 3);
    std::vector<unsigned char> short_ = good;
    short_.pop_back();
    EXPECT_FALSE(platform::parseStoredBitmap(short_.data(), uint32_t(short_.size()), bitmap)) << "rows cut off";
    std::vector<unsigned char> eightBit = storedBitmap(3, 3, 8);
    EXPECT_FALSE(platform::parseStoredBitmap(eightBit.data(), uint32_t(eightBit.size()), bitmap)) << "8 bits";
    // 39 is one byte less than the header, although the buffer behind it is complete.
    EXPECT_FALSE(platform::parseStoredBitmap(good.data(), 39, bitmap)) << "header cut off";
    EXPECT_FALSE(platform::parseStoredBitmap(nullptr, 0, bitmap)) << "no resource";
    // The unchanged picture is accepted, so each refusal above comes from its single defect.
    EXPECT_TRUE(platform::parseStoredBitmap(good.data(), uint32_t(good.size()), bitmap));
}

} // namespace
