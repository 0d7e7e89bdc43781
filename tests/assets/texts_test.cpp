// The built-in texts have the forms the layers are laid out for.
#include "assets/texts.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>

namespace {

// Checks that the built-in texts are made of codes the font can draw and keep the sizes and shapes
// the tests fix for them. Each text is turned into a string by a helper that stops at the first
// zero byte, so the lengths compared are those up to the terminator. The strings then go through a
// glyph check, and pages also through a measuring pass that counts breaks and finds the longest
// line. The tests share no changing state and can run in any order.
std::string bytes(const unsigned char* text) { return reinterpret_cast<const char*>(text); }

// Codes that have a glyph in the font atlas.
bool inFont(unsigned char c) {
    // Codes 123 to 127 fall outside both the range below and this set, so a brace or a tilde in a
    // text is reported.
    static const std::set<unsigned> symbols = {1, 2, 3, 7, 14, 179, 180, 191, 192, 193, 194, 195, 196, 197,
                                               217, 218, 219, 220, 221, 222, 223, 228, 240};
    return c == 32 || (c >= 33 && c <= 122) || symbols.count(c);
}

void expectInFont(const std::string& text, const std::string& name, bool crAllowed) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A carriage return has no glyph of its own, so it passes just where the caller lays the
        // text out in lines.
        if (c == 13 && crAllowed) continue;
        EXPECT_TRUE(inFont(c)) << name << ": code " << unsigned(c) << " at " << i << " has no glyph";
    }
}

TEST(Texts, TitleLinesHaveTheirLengthsAndEndSymbols) {
    struct Case {
        int line;
        size_t length;
        unsigned char end;
    } cases[] = {{0, 27, 3}, {1, 26, 2}};
    for (const Case& c : cases) {
        std::string line = bytes(titleLines[c.line]);
        // The length includes the symbol at each end. This assertion stops the test on a mismatch,
        // so front() and back() are not called on an empty string.
        ASSERT_EQ(line.size(), c.length) << "title " << c.line;
        EXPECT_EQ(static_cast<unsigned char>(line.front()), c.end) << "title " << c.line;
        EXPECT_EQ(static_cast<unsigned char>(line.back()), c.end) << "title " << c.line;
        expectInFont(line, "title", false);
    }
}

struct PageMeasure {
    int length, breaks, longest;
};

// Splits at carriage returns and also counts the piece after the last one as a line. For
// "\r\rab\rabc" it gives length 8, 3 breaks and a longest line of 3.
PageMeasure measure(const std::string& page) {
    PageMeasure m = {int(page.size()), 0, 0};
    size_t start = 0;
    for (;;) {
        size_t end = page.find('\r', start);
        size_t line = (end == std::string::npos ? page.size() : end) - start;
        m.longest = std::max(m.longest, int(line));
        if (end == std::string::npos) break;
        ++m.breaks;
        start = end + 1;
    }
    return m;
}

TEST(Texts, EveryPageHasThePageForm) {
    for (int slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE("page slot " + std::to_string(slot));
        std::string page = bytes(pageSlots[slot]);
        PageMeasure m = measure(page);
        EXPECT_GE(m.length, 272);
        EXPECT_LE(m.length, 353);
        EXPECT_TRUE(m.breaks == 10 || m.breaks == 11) << m.breaks << " line breaks";
        EXPECT_GE(m.longest, 29);
        EXPECT_LE(m.longest, 44);
        // With three leading returns and then another character the search gives 3. Two returns
        // give 2, and four give npos, so both fail.
        EXPECT_EQ(page.substr(0, 4).find_first_not_of('\r'), 3u) << "begins with exactly three CRs";
        ASSERT_GE(page.size(), 4u);
        EXPECT_EQ(page.substr(page.size() - 3), "   ");
        EXPECT_EQ(page.find('\n'), std::string::npos) << "CR is the only line break";
        expectInFont(page, "page", true);
    }
}

TEST(Texts, PagesZeroToFourAreBoxedAndOrnamented) {
    const std::set<unsigned> box = {0xB3, 0xB4, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xD9, 0xDA};
    const std::set<unsigned> ornaments = {0xF0, 2, 3, 7};
    std::set<unsigned> ornamentsUsed;
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("page slot " + std::to_string(slot));
        std::set<unsigned> used;
        for (unsigned char c : bytes(pageSlots[slot])) used.insert(c);
        for (unsigned corner : {0xDAu, 0xBFu, 0xC0u, 0xD9u, 0xC4u, 0xB3u})
            EXPECT_TRUE(used.count(corner)) << "frame piece " << corner << " missing";
        bool ornamented = false;
        for (unsigned c : used) {
            if (c > 127) {
                // Ornaments 2, 3 and 7 lie below 128 and never reach this check; 0xF0 is the one
                // ornament that needs the exception.
                EXPECT_TRUE(box.count(c) || c == 0xF0) << "code " << c << " is no frame piece";
            }
            if (ornaments.count(c)) {
                ornamented = true;
                ornamentsUsed.insert(c);
            }
        }
        EXPECT_TRUE(ornamented);
    }
    // One ornament is enough for a single page, but the five pages together must use all four.
    EXPECT_EQ(ornamentsUsed, ornaments) << "the pages share out all four ornaments";
}

TEST(Texts, PageFiveIsALogoOfSlashesBackslashesAndUnderscores) {
    std::string page = bytes(pageSlots[5]);
    for (char c : {'/', '\\', '_'}) EXPECT_NE(page.find(c), std::string::npos) << c;
    for (char c : page) EXPECT_TRUE(c == '/' || c == '\\' || c == '_' || c == ' ' || c == '\r') << int(c);
}

TEST(Texts, RingAndCreditTriples) {
    std::string ring = bytes(creditTable[0]);
    EXPECT_EQ(ring.size(), 24u);
    expectInFont(ring, "ring", false);
    for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(bytes(creditTable[slot]), "") << "first triple is blank";
    // Slots 4 to 15 make four triples, none with an empty line.
    for (int slot = 4; slot < 16; ++slot) {
        std::string line = bytes(creditTable[slot]);
        EXPECT_GE(line.size(), 1u) << "slot " << slot;
        EXPECT_LE(line.size(), 7u) << "slot " << slot;
        expectInFont(line, "credit", false);
    }
}

TEST(Texts, ScrollTextIsOneLongLineWithItsSymbols) {
    std::string text = bytes(scrollText);
    EXPECT_EQ(text.size(), 834u);
    for (char symbol : {'\x02', '\x03', '\x0e'}) EXPECT_NE(text.find(symbol), std::string::npos) << int(symbol);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    expectInFont(text, "scroll text", false);
    // The glyph check alone would let frame codes such as 196 through. As a signed char 196
    // becomes -60, so it fails here.
    for (char c : text) EXPECT_GE(static_cast<signed char>(c), 0) << "the scroller reads bytes below 128";
}

} // namespace
