// Measuring a page and the typing clock.
#include "assets/texts.h"
#include "base/state.h"
#include "show/pages.h"
#include "show/state.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const unsigned char* text(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

void start(const unsigned char* page, float now = 0) {
    show.pageText = page;
    frameClock.showTime = now;
    startPage();
}

TEST(StartPage, MeasuresLengthLineBreaksAndLongestLine) {
    struct Case {
        const char* page;
        int length, lineCount, longest;
    } cases[] = {
        {"\r\r\rab\rabc   ", 12, 4, 6}, // the last line counts, its spaces too
        {"\r\r\rabcdef\rab\r   ", 16, 5, 6},
        {"no break", 8, 0, 8},
        {"", 0, 0, 0},
        {"\r\r", 2, 2, 0},
    };
    for (const Case& c : cases) {
        start(text(c.page));
        EXPECT_EQ(director.pageLength, c.length) << c.page;
        EXPECT_EQ(director.pageLineCount, c.lineCount) << c.page;
        EXPECT_EQ(director.pageLongestLine, c.longest) << c.page;
    }
}

TEST(StartPage, MeasuresEveryBuiltInPage) {
    // Independent count: split at CR, the last line included.
    for (int slot = 0; slot < 6; ++slot) {
        std::string page = reinterpret_cast<const char*>(pageSlots[slot]);
        int breaks = 0, longest = 0, column = 0;
        for (char c : page) {
            if (c == '\r') {
                ++breaks;
                column = 0;
            } else if (++column > longest) {
                longest = column;
            }
        }
        start(pageSlots[slot]);
        EXPECT_EQ(director.pageLength, int(page.size())) << "slot " << slot;
        EXPECT_EQ(director.pageLineCount, breaks) << "slot " << slot;
        EXPECT_EQ(director.pageLongestLine, longest) << "slot " << slot;
    }
}

TEST(StartPage, RestartsTypingAndEndsTheFade) {
    show.globalBrightness = 0.25f;
    start(pageSlots[0], 123.5f);
    EXPECT_EQ(director.typedCount, 0);
    EXPECT_EQ(director.pageStartTime, 123.5f);
    EXPECT_EQ(show.globalBrightness, 1.0f);
}

TEST(TypedCount, StartsAfterTenCharactersAndStopsAtTheEnd) {
    std::string page(314, 'x'); // 314 bytes are typed out after 16.2 units of showTime, about 9.3 seconds
    const float begin = 40;
    start(text(page.c_str()), begin);
    struct Case {
        float elapsed;
        int count;
    } cases[] = {
        {0, -10},      // nothing drawn at first
        {0.45f, -1},   // still in the delay of about 0.29 seconds
        {0.5f, 0},     // the first character is due
        {0.56f, 1},
        {10, 190},
        {16.15f, 313},
        {16.25f, 314},
        {500, 314},    // a finished page stays complete
    };
    for (const Case& c : cases) {
        frameClock.showTime = begin + c.elapsed;
        updateTypedCount();
        EXPECT_EQ(director.typedCount, c.count) << "elapsed " << c.elapsed;
    }
    // Seconds from the start to the last character: 324 / 20 units of 100 degrees.
    EXPECT_NEAR(16.2 / (100 * 3.14159265 / 180), 9.28, 0.01);
}

} // namespace
