// The block renderer: ticks are run at their first frame, whatever block
// they start in, and the record holds the position at the end of the block.
#include "music/render.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
int calls = 0;
int bpmOnCall[8] = {};
void countingTick(Song* song) {
    if (calls < 8 && bpmOnCall[calls]) songSetBpm(song, bpmOnCall[calls]);
    calls++;
    song->row = calls; // lets the record show which tick was last run
}

struct Blocks {
    Song song{};
    std::vector<float> mix = std::vector<float>(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm = std::vector<int16_t>(size_t(blockFrames) * 2);
    Blocks() {
        calls = 0;
        for (int& b : bpmOnCall) b = 0;
        song.tickHandler = countingTick;
        songSetBpm(&song, 125); // 882 frames per tick
    }
    PositionRecord next() {
        PositionRecord r{};
        fillBlock(&song, mix.data(), pcm.data(), r);
        return r;
    }
};
} // namespace

TEST(FillBlock, TicksRunAtTheirFirstFrameAcrossBlocks) {
    Blocks b;
    // Ticks start at frames 0, 882, 1764, 2646: blocks end at 884, 1768, 2652.
    const int expectedCalls[] = {2, 3, 4};
    for (int block = 0; block < 3; block++) {
        PositionRecord r = b.next();
        EXPECT_EQ(calls, expectedCalls[block]) << block;
        EXPECT_EQ(r.row, expectedCalls[block]);
    }
    EXPECT_EQ(b.song.tickFramesLeft, 882 - (2652 - 2646));
}

TEST(FillBlock, SongTimeTruncatesEachRun) {
    Blocks b;
    EXPECT_EQ(b.next().timeMs, 19);      // runs of 882 and 2 frames: 19 + 0
    EXPECT_EQ(b.next().timeMs, 19 + 19); // 880 and 4: 19 + 0
}

TEST(FillBlock, TempoSetDuringATickSetsThatTicksLength) {
    Blocks b;
    bpmOnCall[0] = 255; // 432 frames: ticks at 0, 432, then 125 BPM again
    bpmOnCall[1] = 125;
    b.next();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(b.song.tickFramesLeft, 882 - (884 - 432));
}
