// The tick driver: speed, tempo, pattern delay, breaks, jumps, loops, restart.
#include "s3m_builder.h"
#include "xm_builder.h"

#include "music/loader.h"
#include "music/render.h"
#include "music/replay/replay.h"
#include "music/song_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

using Rows = std::vector<std::pair<int, int>>;

TEST(Flow, RowEverySpeedTicksAndProcessTickBetween) {
    TinySong t;
    t.load();
    t.tick();
    EXPECT_EQ(t.song->row, 0);
    // The counter names the tick that comes next: it reads 1 after the row tick and is back at 0
    // after the sixth, while the row number waits for the seventh.
    for (int i = 1; i < 6; i++) {
        EXPECT_EQ(t.song->tick, i);
        t.tick();
    }
    EXPECT_EQ(t.song->tick, 0);
    t.tick();
    EXPECT_EQ(t.song->row, 1);
}

TEST(Flow, PatternDelayStretchesTheRow) {
    TinySong t;
    t.cell(0, 0) = {0, 0, 0, EFFECT_EXTENDED, 0xE2};
    t.load();
    std::vector<int> ticks;
    // Entry i is the counter after i + 1 ticks. EE2 adds two more passes of 6, so it returns to 0
    // at entry 17, and the nineteenth tick enters row 1.
    for (int i = 0; i < 19; i++) {
        t.tick();
        ticks.push_back(t.song->tick);
    }
    EXPECT_EQ(ticks[16], 17);
    EXPECT_EQ(ticks[17], 0) << "18 ticks in the row";
    EXPECT_EQ(t.song->row, 1);
}

TEST(Flow, SpeedAndTempoCommands) {
    TinySong t;
    // Parameters from 0x20 set the tempo and smaller ones the speed, so the two cells sit on
    // either side of the border and both apply on one row tick.
    t.cell(0, 0) = {0, 0, 0, EFFECT_SPEED_TEMPO, 0x20};
    t.cell(0, 1) = {0, 0, 0, EFFECT_SPEED_TEMPO, 0x1F};
    t.load();
    t.tick();
    EXPECT_EQ(t.song->bpm, 32);
    // 44100 x 2.5 / 32 is 3445.3, cut to whole samples.
    EXPECT_EQ(t.song->samplesPerTick, 3445);
    EXPECT_EQ(t.song->speed, 31);
}

TEST(Flow, SpeedZeroMakesEveryTickARowTick) {
    TinySong t;
    t.cell(0, 0) = {0, 0, 0, EFFECT_SPEED_TEMPO, 0x00};
    t.load();
    // The pairs are order and row. With no later ticks, each tick goes on to the next row.
    EXPECT_EQ(t.playRows(4), (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(t.song->tick, 0);
}

TEST(Flow, JumpAndBreakOnOneRowInEitherOrder) {
    // Channels are read from left to right. A jump sets the order and puts the row back to 0, so a
    // break after it keeps its row 10 and a break before it loses it.
    const struct { NoteCell first, second; std::pair<int, int> target; } cases[] = {
        {{0, 0, 0, EFFECT_POSITION_JUMP, 5}, {0, 0, 0, EFFECT_PATTERN_BREAK, 0x10}, {5, 10}},
        {{0, 0, 0, EFFECT_PATTERN_BREAK, 0x10}, {0, 0, 0, EFFECT_POSITION_JUMP, 5}, {5, 0}},
    };
    for (const auto& c : cases) {
        TinySong t(2, 8);
        t.cell(0, 0) = c.first;
        t.cell(0, 1) = c.second;
        t.load();
        EXPECT_EQ(t.playRows(2)[1], c.target);
    }
}

TEST(Flow, BreakRowsAndTheirLimit) {
    // The two hex digits are read as tens and ones: 0x4A is 4 x 10 + 10 = 50. Results past 63
    // become row 0, as with 0x64.
    const struct { uint8_t param; int row; } cases[] = {{0x4A, 50}, {0x70, 0}, {0x63, 63}, {0x64, 0}};
    for (auto c : cases) {
        TinySong t(2, 2);
        t.cell(0, 0) = {0, 0, 0, EFFECT_PATTERN_BREAK, c.param};
        t.load();
        EXPECT_EQ(t.playRows(2)[1], std::make_pair(1, c.row)) << int(c.param);
    }
}

TEST(Flow, BreakOnTheLastOrderGoesToZeroNotTheRestart) {
    TinySong t(2, 3);
    t.module.restart = 1;
    t.cell(0, 0, 2) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0};
    // The jump skips order 1, so order 1 in the result could come from the restart alone.
    t.cell(0, 0, 0) = {0, 0, 0, EFFECT_POSITION_JUMP, 2};
    t.load();
    EXPECT_EQ(t.playRows(3), (Rows{{0, 0}, {2, 0}, {0, 0}}));
}

TEST(Flow, EndOfTheOrderListContinuesAtTheRestart) {
    TinySong t(2, 3);
    t.module.restart = 1;
    t.cell(0, 0, 0) = {0, 0, 0, EFFECT_POSITION_JUMP, 2};
    t.load();
    // One row of order 0 and the 64 rows of order 2 fill entries 0 to 64; entry 65 is the first
    // after the end of the list.
    Rows rows = t.playRows(66);
    EXPECT_EQ(rows[64], std::make_pair(2, 63));
    EXPECT_EQ(rows[65], std::make_pair(1, 0));
}

TEST(Flow, PatternLoopRepeatsWithoutMovingTheOrder) {
    // The parameter counts repeats, so the rows play once more than it says.
    const struct { uint8_t param; int passes; } cases[] = {{0x61, 2}, {0x62, 3}};
    for (auto c : cases) {
        TinySong t(2, 2);
        // E60 marks row 2 as the loop start; the command on row 4 goes back to it.
        t.cell(2, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x60};
        t.cell(4, 0) = {0, 0, 0, EFFECT_EXTENDED, c.param};
        t.load();
        Rows rows = t.playRows(2 + 3 * c.passes + 1);
        Rows expected = {{0, 0}, {0, 1}};
        for (int p = 0; p < c.passes; p++)
            for (int r = 2; r <= 4; r++) expected.emplace_back(0, r);
        expected.emplace_back(0, 5);
        EXPECT_EQ(rows, expected) << int(c.param);
    }
}

TEST(Flow, TargetsPastTheEndOfAPatternPlayRowZero) {
    TinySong t(2, 2);
    t.module.patterns[1] = emptyPattern(2, 32);
    t.cell(0, 0, 0) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x40}; // D40 into a 32-row pattern
    t.load();
    EXPECT_EQ(t.playRows(3), (Rows{{0, 0}, {1, 0}, {1, 1}}));

    TinySong loop(2, 2);
    loop.module.patterns[1] = emptyPattern(2, 16);
    // The loop start outlives its pattern: E61 on row 3 of order 1 aims at row 40, which a 16-row
    // pattern does not have, so row 0 plays.
    loop.cell(40, 0, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x60}; // loop row 40 set in the longer pattern
    loop.cell(3, 0, 1) = {0, 0, 0, EFFECT_EXTENDED, 0x61};
    loop.load();
    Rows rows = loop.playRows(64 + 6);
    EXPECT_EQ(rows[64 + 3], std::make_pair(1, 3));
    EXPECT_EQ(rows[64 + 4], std::make_pair(1, 0));
}

TEST(Flow, MissingPatternPlaysAsEmpty64Rows) {
    TinySong t(2, 1);
    t.module.orders = {0, 5};
    t.load();
    ASSERT_NE(t.song, nullptr);
    // The count reaches up to the highest pattern in the order list, 5, plus one.
    EXPECT_EQ(t.song->patternCount, 6);
    // Two patterns of 64 rows and one row more, to see the song wrap.
    Rows rows = t.playRows(129);
    EXPECT_EQ(rows[127], std::make_pair(1, 63));
    EXPECT_EQ(rows[128], std::make_pair(0, 0));
}

// Played for its flow alone (the length pass), a song takes the same ticks,
// rows, orders, speeds and tick lengths as played in full, whatever effect
// and parameter its cells hold, under both rule sets: no effect that
// steersFlow leaves out moves the song.
TEST(Flow, ThePlayOfTheFlowAloneGoesWhereTheFullPlayGoes) {
    const uint8_t params[] = {0x00, 0x01, 0x02, 0x05, 0x0F, 0x10, 0x1F, 0x20, 0x21, 0x3F, 0x40, 0x63, 0x7D, 0x80, 0xA5, 0xFF};
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker})
        for (int effect = 0; effect < EFFECT_LETTERS; effect++) {
            SCOPED_TRACE(std::string(ruleSetName(rules)) + " rules, effect " + std::to_string(effect));
            TinySong t(2, 3);
            // Pattern 1 is listed twice, so a jump can reach the same cells at different orders.
            t.module.orders = {0, 1, 2, 1};
            // Row and pattern pick the parameter: for E effects row 18 of pattern 0 gives command
            // 2 with 1, so 0x21. For the others the list is shifted by 5 from one pattern to the
            // next.
            for (int p = 0; p < 3; p++)
                for (int r = 0; r < 64; r++) {
                    // E effects: every command with 0 to 3; the others: a spread of parameters.
                    const uint8_t param = effect == EFFECT_EXTENDED ? uint8_t(r % 16 << 4 | (r / 16 + p) % 4) : params[(r + 5 * p) % 16];
                    t.cell(r, 0, p) = {uint8_t(r % 3 ? 0 : 30 + r % 40), uint8_t(r % 5 ? 0 : 1), 0, uint8_t(effect), param};
                    if (r % 4 == 0) t.cell(r, 1, p) = {uint8_t(40 + r % 12), 1, 0x40, EFFECT_VIBRATO, 0x44};
                }
            // Two loads of the same module give two songs that play independently; the caller
            // releases both.
            Song* full = loadXm(writeXm(t.module), rules);
            Song* flow = loadXm(writeXm(t.module), rules);
            ASSERT_NE(full, nullptr);
            ASSERT_NE(flow, nullptr);
            songReset(full);
            songReset(flow);
            // Set after songReset, these two fields are what sets the flow play apart from the
            // full one.
            flow->flowOnly = true;
            flow->flowChannels = 3;
            for (int tick = 0; tick < 4000; tick++) {
                songUpdate(full);
                songUpdate(flow);
                // The pending row, order and delay are compared too, so a differing jump shows on
                // the tick that requests it.
                const int a[] = {full->orderPosition, full->row, full->tick, full->speed, full->samplesPerTick, full->nextRow,
                                 full->nextOrderPosition, full->patternDelayTicks};
                const int b[] = {flow->orderPosition, flow->row, flow->tick, flow->speed, flow->samplesPerTick, flow->nextRow,
                                 flow->nextOrderPosition, flow->patternDelayTicks};
                ASSERT_TRUE(std::equal(std::begin(a), std::end(a), std::begin(b))) << "tick " << tick << ": order " << a[0] << " row " << a[1];
            }
            releaseSong(full);
            releaseSong(flow);
        }
}

namespace {
// Where the song ends as played in full, every tick watched.
int64_t fullPlayEnd(Song* song) {
    SongEndWatch watch;
    songReset(song);
    while (!watch.ended && watch.tickStart < int64_t(600) * 44100) watchedSongUpdate(song, watch);
    return watch.ended ? watch.endFrame : -1;
}
} // namespace

// The length pass tells the states of a pattern loop apart by every
// channel's count: nested loops on channels far apart (the first, a middle
// one and the last of 32) end where the full play ends.
TEST(Flow, TheLengthPassTellsLoopStatesApartOnEveryChannel) {
    TinySong t(32);
    const struct { int channel, end, count; } loops[] = {{31, 1, 3}, {13, 3, 2}, {0, 7, 2}, {20, 15, 1}};
    for (const auto& l : loops) {
        t.cell(0, l.channel) = {0, 0, 0, EFFECT_EXTENDED, 0x60};
        t.cell(l.end, l.channel) = {0, 0, 0, EFFECT_EXTENDED, uint8_t(0x60 | l.count)};
    }
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        SCOPED_TRACE(ruleSetName(rules));
        Song* song = loadXm(writeXm(t.module), rules);
        ASSERT_NE(song, nullptr);
        const int64_t full = fullPlayEnd(song);
        EXPECT_GT(full, int64_t(64 + 3 * 2 + 2 * 4) * 6 * 882);
        EXPECT_EQ(songLengthFrames(song, int64_t(600) * 44100), full);
        releaseSong(song);
    }
}

// An S3M's song has one pattern loop, kept in its first channel whichever
// channel sets it: the length pass counts it there too, though the first
// channel steers nothing (rows 2 to 4 three times, then on to the end).
TEST(Flow, TheLengthPassCountsAnS3msOneLoopInTheFirstChannel) {
    S3mModule m;
    m.addPattern(2);
    S3mSample s;
    s.values.assign(100, 0);
    m.samples.push_back(s);
    m.cell(0, 2, 1) = {255, 0, 255, 19, 0xB0}; // SB0, then SB2: rows 2 to 4 three times
    m.cell(0, 4, 1) = {255, 0, 255, 19, 0xB2};
    Song* song = loadXm(writeS3m(m), RuleSet::tracker);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(fullPlayEnd(song), int64_t(64 + 2 * 3) * 6 * 882);
    EXPECT_EQ(songLengthFrames(song, int64_t(600) * 44100), int64_t(64 + 2 * 3) * 6 * 882);
    releaseSong(song);
}
