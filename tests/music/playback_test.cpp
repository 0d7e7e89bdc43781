// Playback control on the virtual device: the mixing thread is stepped block
// by block, and the getters must follow the block being heard.
#include "xm_builder.h"

#include "music/loader.h"
#include "music/playback.h"
#include "music/render.h"
#include "tools/common/virtual_output.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
constexpr uint32_t blockBytes = blockFrames * 4;

// A song whose row changes every tick (speed 1), so positions move per block.
struct PlaybackSong : TinySong {
    PlaybackSong() : TinySong(2, 3) {
        module.speed = 1;
        for (int p = 0; p < 3; p++)
            for (int r = 0; r < 64; r += 4) cell(r, r % 8 == 0 ? 0 : 1, p) = {uint8_t(40 + r % 24), 1, 0, 0, 0};
        load();
        setOutputDevice(song, virtualOutput::device());
    }
};

// The records and PCM of the first `blocks` blocks, rendered offline.
struct Offline {
    std::vector<PositionRecord> records;
    std::vector<int16_t> pcm;
    Offline(Song* song, int blocks) {
        songReset(song);
        std::vector<float> mix(size_t(blockFrames) * 2);
        std::vector<int16_t> block(size_t(blockFrames) * 2);
        for (int b = 0; b < blocks; b++) {
            PositionRecord r{};
            fillBlock(song, mix.data(), block.data(), r);
            records.push_back(r);
            pcm.insert(pcm.end(), block.begin(), block.end());
        }
    }
};

class Playback : public ::testing::Test {
protected:
    void SetUp() override { virtualOutput::setOpenFails(false); }
    void expectRecord(Song* song, const PositionRecord& r, int block) {
        EXPECT_EQ(songGetOrder(song), r.order) << "block " << block;
        EXPECT_EQ(songGetRow(song), r.row) << "block " << block;
        EXPECT_EQ(songGetTime(song), r.timeMs) << "block " << block;
    }
};
} // namespace

TEST_F(Playback, GettersAreZeroBeforePlayAndAfterStopAndForNull) {
    PlaybackSong t;
    EXPECT_EQ(songGetOrder(t.song), 0);
    EXPECT_EQ(songGetRow(t.song), 0);
    EXPECT_EQ(songGetTime(t.song), 0);
    ASSERT_TRUE(songPlay(t.song));
    virtualOutput::advance(10 * blockBytes);
    EXPECT_NE(songGetRow(t.song), 0);
    EXPECT_TRUE(songStop(t.song));
    EXPECT_EQ(songGetOrder(t.song), 0);
    EXPECT_EQ(songGetRow(t.song), 0);
    EXPECT_EQ(songGetTime(t.song), 0);
    EXPECT_FALSE(songPlay(nullptr));
    EXPECT_FALSE(songStop(nullptr));
    EXPECT_FALSE(songFree(nullptr));
    EXPECT_EQ(songGetRow(nullptr), 0);
}

TEST_F(Playback, RightAfterPlayTheGettersReportBlockZero) {
    TinySong t; // speed 6, 125 BPM: block 0 ends on row 0 after 884 frames
    t.load();
    setOutputDevice(t.song, virtualOutput::device());
    ASSERT_TRUE(songPlay(t.song));
    EXPECT_EQ(songGetOrder(t.song), 0);
    EXPECT_EQ(songGetRow(t.song), 0);
    EXPECT_EQ(songGetTime(t.song), 19);
    EXPECT_EQ(playbackHeardBlock(t.song), 0);
    EXPECT_EQ(playbackWriteBlock(t.song), 0) << "the whole ring was pre-filled";
    EXPECT_EQ(virtualOutput::ringBytes(), 353600u) << "100 blocks of 884 frames of 16-bit stereo: two seconds";
    songStop(t.song);
}

TEST_F(Playback, SteppingTheDeviceMovesTheHeardBlock) {
    PlaybackSong t;
    Offline offline(t.song, 260);
    ASSERT_TRUE(songPlay(t.song));
    expectRecord(t.song, offline.records[0], 0);
    for (int block = 1; block < 250; block++) {
        virtualOutput::advance(blockBytes);
        ASSERT_EQ(playbackHeardBlock(t.song), block % blockCount);
        ASSERT_EQ(playbackWriteBlock(t.song), block % blockCount);
        expectRecord(t.song, offline.records[size_t(block)], block);
    }
    // Part of a block moves nothing; the rest of it does.
    virtualOutput::advance(blockBytes / 2);
    EXPECT_EQ(playbackHeardBlock(t.song), 249 % blockCount);
    virtualOutput::advance(blockBytes / 2);
    EXPECT_EQ(playbackHeardBlock(t.song), 250 % blockCount);
    // Several blocks at once are all re-mixed.
    virtualOutput::advance(5 * blockBytes);
    expectRecord(t.song, offline.records[255], 255);
    songStop(t.song);
}

TEST_F(Playback, TheRingPlaysWhatTheOfflineRendererMakes) {
    PlaybackSong t;
    Offline offline(t.song, 230);
    ASSERT_TRUE(songPlay(t.song));
    std::vector<int16_t> heard;
    for (int block = 0; block < 230; block++) virtualOutput::advance(blockBytes, &heard);
    songStop(t.song);
    ASSERT_EQ(heard.size(), offline.pcm.size());
    size_t differences = 0;
    for (size_t i = 0; i < heard.size(); i++) differences += heard[i] != offline.pcm[i];
    EXPECT_EQ(differences, 0u) << "across refills and two ring wraps";
}

// A device that runs past everything mixed (the mixing thread was kept from
// running for longer than the ring) plays old blocks meanwhile: the song
// goes on in order from the next whole block, with no old block played
// again, and the heard position never runs backwards.
TEST_F(Playback, ADeviceThatRunsPastTheRingLosesBlocksButNeverGoesBack) {
    PlaybackSong t;
    Offline offline(t.song, 320);
    ASSERT_TRUE(songPlay(t.song));
    int32_t lastTime = songGetTime(t.song);
    const auto step = [&](uint32_t bytes, std::vector<int16_t>* heard) {
        virtualOutput::advance(bytes, heard);
        EXPECT_GE(songGetTime(t.song), lastTime) << "the heard position ran backwards";
        lastTime = songGetTime(t.song);
    };
    std::vector<int16_t> before, after;
    for (int block = 0; block < 50; block++) step(blockBytes, &before);
    EXPECT_EQ(before, std::vector<int16_t>(offline.pcm.begin(), offline.pcm.begin() + 50 * blockFrames * 2));
    // 130 blocks at once, then the block the cursor is in: old sound, lost.
    step(130 * blockBytes, nullptr);
    step(blockBytes, nullptr);
    // The 150 blocks mixed before the stall were heard or lost; the song
    // goes on from block 150.
    for (int block = 0; block < 150; block++) step(blockBytes, &after);
    ASSERT_EQ(after.size(), size_t(150) * blockFrames * 2);
    size_t differences = 0;
    for (size_t i = 0; i < after.size(); i++) differences += after[i] != offline.pcm[150 * blockFrames * 2 + i];
    EXPECT_EQ(differences, 0u);
    EXPECT_EQ(songGetTime(t.song), offline.records[300].timeMs) << "the heard block follows the song again";
    songStop(t.song);
}

// Without a mixing thread the caller refills the ring itself, once a frame:
// the same blocks, the same records, however many blocks a pass has to make.
TEST_F(Playback, RefillPassesWithoutAThreadPlayWhatTheThreadPlays) {
    OutputDevice threadless = *virtualOutput::device();
    threadless.startThread = nullptr;
    PlaybackSong t;
    setOutputDevice(t.song, &threadless);
    Offline offline(t.song, 330);
    ASSERT_TRUE(songPlay(t.song));
    EXPECT_FALSE(playbackThreadRunning(t.song));
    EXPECT_EQ(playbackRefill(t.song), 0) << "nothing played yet";
    std::vector<int16_t> heard;
    int block = 0;
    for (int step : {1, 1, 3, 1, 7, 2, 40, 1, 90, 5, 60, 1, 18}) {
        for (int i = 0; i < step; i++) virtualOutput::advance(blockBytes, &heard);
        block += step;
        ASSERT_EQ(playbackRefill(t.song), step) << "block " << block;
        ASSERT_EQ(playbackHeardBlock(t.song), block % blockCount);
        expectRecord(t.song, offline.records[size_t(block)], block);
    }
    songStop(t.song);
    EXPECT_EQ(playbackRefill(t.song), 0) << "stopped";
    ASSERT_EQ(heard.size(), size_t(block) * blockFrames * 2);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), offline.pcm.begin())) << "across two ring wraps";
}

// A device that reports what is heard to the frame (the intro's): nothing
// counts as heard until its first frame is played, a row from the frame it
// begins at, and the lead moves the position ahead by that many frames.
TEST_F(Playback, ADeviceHeardByTheFrameReportsTheRowOfTheFrame) {
    OutputDevice byFrame = *virtualOutput::device();
    byFrame.startThread = nullptr;
    byFrame.heardByFrame = true;
    TinySong t; // speed 6, 125 BPM: rows of 5292 frames; row 1 begins 872 frames into block 5
    t.load();
    setOutputDevice(t.song, &byFrame);
    ASSERT_TRUE(songPlay(t.song));
    EXPECT_EQ(songGetRow(t.song), -1) << "handed to the device, not heard";
    EXPECT_EQ(songGetOrder(t.song), -1);
    EXPECT_EQ(songGetTime(t.song), 0);
    playbackRefill(t.song);
    EXPECT_EQ(songGetRow(t.song), -1) << "the device has played nothing yet";
    struct Step {
        uint32_t frames; // played so far
        int32_t lead;
        int32_t row;
    } steps[] = {
        {1, 0, 0},       // the first frame heard: row 0 and its events
        {4420, 0, 0},    // block 5 begins: its record's row has not begun yet
        {5291, 0, 0},
        {5292, 0, 1},    // row 1's first frame
        {10583, 0, 1},
        {10583, 100, 2}, // row 2 begins a frame later: a lead of 100 frames shows it now
    };
    uint32_t played = 0;
    for (const Step& s : steps) {
        playbackSetHeardLead(t.song, s.lead);
        if (s.frames > played) virtualOutput::advance((s.frames - played) * 4);
        played = std::max(played, s.frames);
        playbackRefill(t.song);
        EXPECT_EQ(songGetRow(t.song), s.row) << s.frames << " frames played, lead " << s.lead;
        EXPECT_EQ(songGetOrder(t.song), 0);
    }
    songStop(t.song);
}

// The song's first row comes first and stays until it is read, whatever
// the lead (slow frames) or the refill's lateness; a device that tells how
// far off its first frame is lets row 0 come that much early, within the
// lead, and no earlier.
int32_t framesBeforeHeardValue = -1;
int32_t framesBeforeHeardForTest() { return framesBeforeHeardValue; }

TEST_F(Playback, TheFirstRowComesFirstAndWithItsSound) {
    OutputDevice byFrame = *virtualOutput::device();
    byFrame.startThread = nullptr;
    byFrame.heardByFrame = true;
    byFrame.framesBeforeHeard = framesBeforeHeardForTest;
    TinySong t; // rows of 5292 frames
    t.load();
    setOutputDevice(t.song, &byFrame);
    ASSERT_TRUE(songPlay(t.song));
    struct Step {
        int32_t before, lead;
        int32_t row;
    } early[] = {
        {-1, 300, -1},  // the device cannot tell
        {500, 300, -1}, // its first frame is further off than the lead
        {299, 300, 0},  // within the lead: row 0 before a frame is played
    };
    for (const Step& s : early) {
        framesBeforeHeardValue = s.before;
        playbackSetHeardLead(t.song, s.lead);
        playbackRefill(t.song);
        EXPECT_EQ(songGetRow(t.song), s.row) << s.before << " frames off, lead " << s.lead;
    }
    songStop(t.song);

    framesBeforeHeardValue = -1;
    ASSERT_TRUE(songPlay(t.song));
    playbackSetHeardLead(t.song, 3 * 5292); // frames slower than a row
    virtualOutput::advance(100 * 4);
    playbackRefill(t.song);
    virtualOutput::advance(100 * 4);
    playbackRefill(t.song); // not read in between
    EXPECT_EQ(songGetRow(t.song), 0) << "row 0 first, however far the lead reaches";
    EXPECT_EQ(songGetOrder(t.song), 0);
    playbackRefill(t.song);
    EXPECT_EQ(songGetRow(t.song), 3) << "then the lead applies";
    songStop(t.song);

    // The lead stays for the next play: a device that tells its first
    // frame within it has row 0 heard as songPlay returns.
    playbackSetHeardLead(t.song, 300);
    framesBeforeHeardValue = 120;
    ASSERT_TRUE(songPlay(t.song));
    EXPECT_EQ(songGetRow(t.song), 0);
    songStop(t.song);
}

TEST_F(Playback, PlayingAgainRestartsFromTheBeginning) {
    PlaybackSong t;
    Offline offline(t.song, 2);
    ASSERT_TRUE(songPlay(t.song));
    for (int i = 0; i < 120; i++) virtualOutput::advance(blockBytes);
    ASSERT_NE(songGetRow(t.song), offline.records[0].row);
    ASSERT_TRUE(songPlay(t.song));
    EXPECT_EQ(playbackHeardBlock(t.song), 0);
    expectRecord(t.song, offline.records[0], 0);
    virtualOutput::advance(blockBytes);
    expectRecord(t.song, offline.records[1], 1);
    songStop(t.song);
}

TEST_F(Playback, DeviceThatFailsToOpen) {
    PlaybackSong t;
    virtualOutput::setOpenFails(true);
    EXPECT_FALSE(songPlay(t.song));
    EXPECT_FALSE(playbackThreadRunning(t.song));
    EXPECT_EQ(songGetRow(t.song), 0) << "the zero-filled history";
    EXPECT_TRUE(songStop(t.song));
    setOutputDevice(t.song, nullptr);
    EXPECT_FALSE(songPlay(t.song));
    EXPECT_TRUE(songStop(t.song));
}

TEST_F(Playback, FreeStopsTheThreadAndReleasesTheDevice) {
    PlaybackSong t;
    ASSERT_TRUE(songPlay(t.song));
    EXPECT_TRUE(playbackThreadRunning(t.song));
    EXPECT_TRUE(virtualOutput::threadRunning());
    virtualOutput::advance(3 * blockBytes);
    EXPECT_TRUE(songFree(t.song));
    t.song = nullptr;
    EXPECT_TRUE(virtualOutput::waitForThreadEnd());
    EXPECT_FALSE(virtualOutput::isOpen());
    EXPECT_EQ(virtualOutput::ring(), nullptr);
}

TEST_F(Playback, HundredLoadPlayFreeCycles) {
    TinySong t;
    const std::vector<uint8_t> bytes = writeXm(t.module);
    for (int i = 0; i < 100; i++) {
        Song* song = loadXm(bytes);
        ASSERT_NE(song, nullptr);
        setOutputDevice(song, virtualOutput::device());
        ASSERT_TRUE(songPlay(song));
        virtualOutput::advance(blockBytes);
        ASSERT_TRUE(songFree(song));
        ASSERT_TRUE(virtualOutput::waitForThreadEnd());
    }
}
