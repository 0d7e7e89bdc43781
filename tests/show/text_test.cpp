// The character classes the text layers colour by.
#include "show/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, CharacterClasses) {
    EXPECT_TRUE(isLetterOrDigit('0') && isLetterOrDigit('9') && isLetterOrDigit('A') && isLetterOrDigit('z'));
    // These four characters sit directly outside the letter ranges: codes 64 and 91 around A to Z,
    // 96 and 123 around a to z.
    EXPECT_FALSE(isLetterOrDigit('@') || isLetterOrDigit('[') || isLetterOrDigit('`') || isLetterOrDigit('{'));
    EXPECT_TRUE(isControl(2) && isControl(31));
    EXPECT_FALSE(isControl(32));
    EXPECT_TRUE(isHigh(161) && isHigh(196) && isHigh(240));
    EXPECT_FALSE(isHigh(160));
}

} // namespace
