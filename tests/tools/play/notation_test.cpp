// escapement-play's notation of the cells, as the trackers write them.
#include "tools/play/notation.h"

#include <gtest/gtest.h>

TEST(PlayNotation, CellsAsTheTrackersWriteThem) {
    struct Case {
        escapement_cell cell;
        bool mod;
        const char* text;
    } cases[] = {
        {{49, 1, 0x50, 0x0A, 0x0F}, false, "C-4 01 v40 A0F"},
        {{0, 0, 0, 0, 0}, false, "... .. ... ..."},
        {{97, 0, 0, 0, 0}, false, "=== .. ... ..."},
        {{96, 0x80, 0x10, 0x23, 0xFF}, false, "B-7 80 v00 ZFF"}, // the last note, instrument and effect letter
        {{2, 0, 0x6F, 0, 0}, false, "C#0 .. d0F ..."},        // a volume slide in the volume column
        {{0, 0, 0xC8, 0x0E, 0x60}, false, "... .. p08 E60"},  // pan, and an effect of parameter 0x60
        {{0, 0, 0x05, 0, 0x01}, false, "... .. ... 001"},     // a volume byte that does nothing; arpeggio 01
        {{37, 31, 0x30, 0x0C, 0x20}, true, "C-3 1F ... C20"}, // a MOD has no volume column
    };
    for (const Case& c : cases) EXPECT_EQ(cellText(c.cell, c.mod), c.text);
    EXPECT_EQ(std::string(cellText(cases[0].cell, false)).size(), size_t(cellWidth));
}

TEST(PlayNotation, Times) {
    EXPECT_EQ(timeText(0), "0:00");
    EXPECT_EQ(timeText(59.99), "0:59");
    EXPECT_EQ(timeText(320.2), "5:20");
    EXPECT_EQ(timeText(3600 + 61), "1:01:01");
    EXPECT_EQ(timeText(-1), "-:--");
}
