// The committed song played through the player's block renderer: it stays
// below full scale, is silent only where the show wants a gap, and reaches
// its loop point after 29 positions of 64 rows of 3 ticks of 882 frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "music/loader.h"
#include "music/module_file.h"
#include "music/render.h"

namespace {

constexpr int64_t rowFrames = 3 * 882;                  // speed 3 at 125 BPM: 60 ms
constexpr int64_t loopFrame = 29 * 64 * rowFrames;      // 4,910,976 frames = 111.36 s

struct Rendering {
    std::vector<int16_t> pcm;  // stereo
    std::vector<PositionRecord> records;
};

Rendering renderSong(int64_t frames) {
    Rendering r;
    Song* song = songLoad(fileSource(), SONG_FILE, nullptr);
    if (!song) return r;
    songReset(song);
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> block(size_t(blockFrames) * 2);
    for (int64_t done = 0; done < frames; done += blockFrames) {
        PositionRecord record{};
        fillBlock(song, mix.data(), block.data(), record);
        r.pcm.insert(r.pcm.end(), block.begin(), block.end());
        r.records.push_back(record);
    }
    releaseSong(song);
    return r;
}

class SongRendering : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rendering = new Rendering(renderSong(loopFrame + 10 * blockFrames)); }
    static void TearDownTestSuite() { delete rendering; }
    static Rendering* rendering;
};
Rendering* SongRendering::rendering = nullptr;

TEST_F(SongRendering, StaysBelowFullScale) {
    ASSERT_FALSE(rendering->pcm.empty()) << "cannot load " << SONG_FILE;
    int peak = 0;
    for (int16_t v : rendering->pcm) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LT(peak, 32767);
}

// Windows of 50 ms quieter than -45 dBFS occur only in the last four rows
// of position 1 (the title's collapse) and of position 3 (after the shutter).
TEST_F(SongRendering, SilentOnlyWhereTheShowPauses) {
    const Rendering& r = *rendering;
    ASSERT_FALSE(r.pcm.empty());
    const int64_t window = 2205;
    auto inGap = [](int64_t frame) {
        for (int order : {1, 3}) {
            int64_t end = (order + 1) * 64 * rowFrames;
            if (frame >= end - 4 * rowFrames && frame < end) return true;
        }
        return false;
    };
    for (int64_t start = 0; start + window <= loopFrame; start += window) {
        double sum = 0;
        for (int64_t i = start * 2; i < (start + window) * 2; ++i) sum += double(r.pcm[size_t(i)]) * r.pcm[size_t(i)];
        double dbfs = 10 * std::log10(sum / double(window * 2) / (32768.0 * 32768.0) + 1e-30);
        if (dbfs < -45) {
            EXPECT_TRUE(inGap(start) && inGap(start + window - 1)) << "quiet at frame " << start;
        }
    }
}

TEST_F(SongRendering, LoopsFromTheLastPositionToPositionFive) {
    const Rendering& r = *rendering;
    ASSERT_GT(r.records.size(), size_t(loopFrame / blockFrames + 1));
    // the record of a block is the position at its end
    const PositionRecord& before = r.records[size_t(loopFrame / blockFrames) - 1];
    const PositionRecord& after = r.records[size_t(loopFrame / blockFrames)];
    EXPECT_EQ(before.order, 28);
    EXPECT_EQ(before.row, 63);
    EXPECT_EQ(after.order, 5);
    EXPECT_EQ(after.row, 0);
}

}  // namespace
