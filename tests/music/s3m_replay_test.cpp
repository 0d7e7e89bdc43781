// Scream Tracker 3's replay of S3M files under the tracker's rules, each
// behaviour on a small module of the builder, with what the intro's rules do
// on the same rows where that shows the switch.
#include "s3m_builder.h"
#include "xm_builder.h"

#include "music/loader.h"
#include "music/mixer.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr uint8_t C4 = s3mNote(4, 0);
uint8_t letter(char c) { return uint8_t(c - 'A' + 1); }

// Two channels, one pattern, instrument 1 a looped sample of 1000 values at
// 8363 Hz; edit `module`, then load() and step with tick().
struct S3mSong {
    S3mModule module;
    Song* song = nullptr;
    explicit S3mSong(int speed = 6) {
        module.addPattern(2);
        S3mSample s;
        for (int i = 0; i < 1000; i++) s.values.push_back(i % 50 - 25);
        s.loopEnd = 1000;
        module.samples.push_back(s);
        module.speed = uint8_t(speed);
    }
    ~S3mSong() { releaseSong(song); }
    S3mCell& cell(int row, int channel = 0) { return module.cell(0, row, channel); }
    void load(RuleSet rules = RuleSet::tracker) {
        releaseSong(song);
        song = loadXm(writeS3m(module), rules);
        ASSERT_NE(song, nullptr) << songLoadError();
        songReset(song);
    }
    void tick(int count = 1) {
        for (int i = 0; i < count; i++) songUpdate(song);
    }
    Channel& channel(int c = 0) { return song->channels[c]; }
    // The channel's volume after each of `ticks` ticks.
    std::vector<int> volumes(int ticks, int c = 0) {
        std::vector<int> got;
        for (int i = 0; i < ticks; i++) {
            tick();
            got.push_back(channel(c).volume);
        }
        return got;
    }
};
} // namespace

// Dxy: xF and Fy slide once on the row tick, F0 and 0F on every tick, any
// other form on the later ticks (x0 up x, else down y); volumes measured
// from the other player of S3M files that follows the tracker.
TEST(S3mReplay, VolumeSlidesTakeTheirFineForms) {
    struct Case {
        uint8_t info, startVolume;
        std::vector<int> volumes; // after each tick of two rows at speed 4
    } cases[] = {
        {0x0F, 63, {48, 33, 18, 3, 0, 0, 0, 0}},
        {0x0E, 63, {63, 49, 35, 21, 21, 7, 0, 0}},
        {0xF0, 32, {47, 62, 64, 64, 64, 64, 64, 64}},
        {0xE0, 32, {32, 46, 60, 64, 64, 64, 64, 64}},
        {0x1F, 32, {33, 33, 33, 33, 34, 34, 34, 34}},
        {0xF1, 63, {62, 62, 62, 62, 61, 61, 61, 61}},
        {0x82, 63, {63, 61, 59, 57, 57, 55, 53, 51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "D" << std::hex << int(c.info));
        S3mSong t(4);
        t.cell(0) = {C4, 1, c.startVolume, letter('D'), c.info};
        t.cell(1) = {255, 0, 255, letter('D'), c.info};
        t.load();
        EXPECT_EQ(t.volumes(8), c.volumes);
    }
    // Scream Tracker 3.00 slid on the row tick too.
    S3mSong old(4);
    old.module.version = 0x1300;
    old.cell(0) = {C4, 1, 63, letter('D'), 0x0E};
    old.load();
    EXPECT_EQ(old.volumes(4), (std::vector<int>{49, 35, 21, 7}));
}

// One memory per channel: a command of parameter 0 takes the last non-zero
// parameter of any command (here H82's), and S00 the S command's (SC2).
TEST(S3mReplay, ParametersOfZeroTakeTheChannelsOneMemory) {
    S3mSong t(4);
    t.cell(0) = {C4, 1, 255, letter('H'), 0x82};
    t.cell(1) = {255, 0, 255, letter('D'), 0x00}; // D82: down 2 on the later ticks
    t.load();
    t.tick(4);
    EXPECT_EQ(t.volumes(4), (std::vector<int>{64, 62, 60, 58}));
    S3mSong cut(4);
    cut.cell(0) = {C4, 1, 255, letter('S'), 0xC2};
    cut.cell(1) = {C4, 1, 255, letter('S'), 0x00};
    cut.load();
    cut.tick(7);
    EXPECT_EQ(cut.song->voices[cut.channel().voice->index].sample->length, 0u) << "S00 cut the note at tick 2 as SC2 did";
    S3mSong intro(4);
    intro.cell(0) = {C4, 1, 255, letter('H'), 0x82};
    intro.cell(1) = {255, 0, 255, letter('D'), 0x00};
    intro.load(RuleSet::intro);
    intro.tick(4);
    EXPECT_EQ(intro.volumes(4), (std::vector<int>{64, 64, 64, 64})) << "the intro's rules: D00 has its own memory, empty";
}

// Exx and Fxx: Fx slides x x 4 on the row tick alone, Ex x; other values
// x x 4 on every later tick. A slide up that passes period 0 stops the
// note, and the next note plays again.
TEST(S3mReplay, PitchSlidesTakeTheirFineFormsAndTheTopStopsTheNote) {
    struct Case {
        char letter;
        uint8_t info;
        int period; // after one row of speed 4, from C-4's 1712
    } cases[] = {{'E', 0xF8, 1712 + 32}, {'E', 0xE8, 1712 + 8}, {'E', 0x08, 1712 + 3 * 32},
                 {'F', 0xF8, 1712 - 32}, {'F', 0xE8, 1712 - 8}, {'F', 0x08, 1712 - 3 * 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << std::hex << int(c.info));
        S3mSong t(4);
        t.cell(0) = {C4, 1, 255, letter(c.letter), c.info};
        t.load();
        t.tick(4);
        EXPECT_EQ(t.channel().period, c.period);
    }
    S3mSong top(4);
    for (int r = 0; r < 10; r++) top.cell(r) = {uint8_t(r ? 255 : C4), uint8_t(r ? 0 : 1), 255, letter('F'), 0x80};
    top.cell(10) = {C4, 1, 255, 0, 0};
    top.load();
    top.tick(4 * 3); // 1712 - 3 x 3 x 512: passed 0
    EXPECT_EQ(top.channel().voice->sample->length, 0u);
    top.tick(4 * 7 + 1);
    EXPECT_EQ(top.channel().voice->sample->length, 1000u);
    EXPECT_EQ(top.channel().period, 1712);
}

// The frequency of a note comes from its sample's C4 speed: C-4 sounds at
// the C4 speed, C-5 at twice it.
TEST(S3mReplay, NotesSoundAtTheirSamplesC4Speed) {
    for (uint32_t c4 : {8363u, 22050u, 44100u}) {
        S3mSong t;
        t.module.samples[0].c4Speed = c4;
        t.cell(0) = {C4, 1, 255, 0, 0};
        t.cell(0, 1) = {s3mNote(5, 0), 1, 255, 0, 0};
        t.load();
        t.tick();
        // The tracker's periods are whole numbers: within their rounding (a period of 324 at 44,100 Hz's C-5).
        EXPECT_NEAR(channelFrequency(t.song, &t.channel(0)), c4, c4 / 200.0) << c4;
        EXPECT_NEAR(channelFrequency(t.song, &t.channel(1)), 2 * c4, c4 / 100.0) << c4;
    }
}

// Scream Tracker 3 cut its period down to a whole number (C-4 at 33,333 Hz:
// 14,317,456 / 33,333 = 429.5, period 429); the peers play the S3Ms of
// Imago Orpheus, Schism Tracker and OpenMPT so too (14,317,056 / 429 Hz),
// and those of Impulse Tracker at the period nearest to the note's pitch
// (430), sounding at the note's pitch itself.
TEST(S3mReplay, PeriodsCutDownButInImpulseTrackersFiles) {
    struct Case {
        uint16_t version;
        int period, frequency;
    } cases[] = {{0x1320, 429, 33373}, {0x2100, 429, 33373}, {0x4050, 429, 33373}, {0x5120, 429, 33373}, {0x3212, 430, 33333}};
    for (const Case& c : cases) {
        S3mSong t;
        t.module.version = c.version;
        t.module.samples[0].c4Speed = 33333;
        t.cell(0) = {C4, 1, 255, 0, 0};
        t.load();
        t.tick();
        EXPECT_EQ(t.channel().period, c.period) << std::hex << c.version;
        EXPECT_EQ(channelFrequency(t.song, &t.channel()), c.frequency) << std::hex << c.version;
    }
}

// Of a row's pattern delays the first non-zero one counts; S6x adds ticks
// to each repeat of the row, the channels' added up.
TEST(S3mReplay, TheFirstPatternDelayCountsAndFineDelaysAddTicks) {
    struct Case {
        uint8_t first, second;
        int ticks; // of row 0 at speed 4
    } cases[] = {{0xE1, 0xE8, 8}, {0xE0, 0xE2, 12}, {0x61, 0x62, 7}, {0xE1, 0x62, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        S3mSong t(4);
        t.cell(0, 0) = {C4, 1, 255, letter('S'), c.first};
        t.cell(0, 1) = {255, 0, 255, letter('S'), c.second};
        t.load();
        int ticks = 0;
        do {
            t.tick();
            ticks++;
        } while (t.song->row == 0 && ticks < 100);
        EXPECT_EQ(ticks, c.ticks + 1) << "the row after it starts on the next tick";
    }
}

// A tick lasts the whole frames of 2.5 x 44100 / tempo, from the header's
// tempo and from Txx (the peers start notes so at 126 and 98 BPM); the
// intro's rules keep one frame fewer at those tempos.
TEST(S3mReplay, TicksLastTheWholeFramesOfTheTempo) {
    for (RuleSet rules : {RuleSet::tracker, RuleSet::intro}) {
        SCOPED_TRACE(rules == RuleSet::tracker ? "tracker" : "intro");
        const int fewer = rules == RuleSet::tracker ? 0 : 1;
        S3mSong t(2);
        t.module.tempo = 126;
        t.cell(0) = {C4, 1, 255, 0, 0};
        t.cell(1) = {255, 0, 255, letter('T'), 98};
        t.load(rules);
        t.tick();
        EXPECT_EQ(t.song->samplesPerTick, 875 - fewer);
        t.tick(2);
        EXPECT_EQ(t.song->samplesPerTick, 1125 - fewer);
    }
}

// Each repeat of a delayed row applies its fine slide again; its note is
// not started again.
TEST(S3mReplay, EachRepeatOfADelayedRowSlidesAgain) {
    S3mSong t(4);
    t.cell(0, 0) = {C4, 1, 255, letter('E'), 0xF8};
    t.cell(0, 1) = {255, 0, 255, letter('S'), 0xE3};
    t.load();
    t.tick(16);
    EXPECT_EQ(t.channel().period, 1712 + 4 * 32);
}

// A note without Oxx starts where the last Oxx put it, until an instrument
// number; a key-off note and SCx stop the note, which neither a volume nor
// a retrigger brings back, until the next note.
TEST(S3mReplay, OffsetsStayAndCutsStopTheNote) {
    S3mSong t(2);
    t.module.samples[0].values.resize(4000);
    t.module.samples[0].loopEnd = 4000;
    t.cell(0) = {C4, 1, 255, letter('O'), 0x08};
    t.cell(1) = {C4, 0, 255, 0, 0};
    t.cell(2) = {C4, 1, 255, 0, 0};
    t.cell(3) = {C4, 0, 255, letter('S'), 0xC1};
    t.cell(4) = {255, 0, 32, letter('Q'), 0x01};
    t.cell(5) = {C4, 0, 255, 0, 0};
    t.load();
    t.tick(3);
    EXPECT_EQ(t.channel().voice->position, 0x800u) << "row 1: the offset of row 0";
    t.tick(2);
    EXPECT_EQ(t.channel().voice->position, 0u) << "row 2: the instrument number clears it";
    t.tick(3);
    EXPECT_EQ(t.channel().voice->sample->length, 0u) << "row 3, tick 1: SC1";
    t.tick(2);
    EXPECT_EQ(t.channel().voice->sample->length, 0u) << "row 4, tick 1: a volume and a retrigger";
    t.tick(1);
    EXPECT_EQ(t.channel().voice->sample->length, 4000u) << "row 5: the next note";
}

// Qxy counts the ticks since the note started across rows and row ticks:
// QA3 at speed 6 retriggers on ticks 3, 6, 9, 12 of the note, +2 each time.
TEST(S3mReplay, RetriggersCountOnAcrossRows) {
    S3mSong t;
    t.cell(0) = {C4, 1, 32, letter('Q'), 0xA3};
    t.cell(1) = {255, 0, 255, letter('Q'), 0x00};
    t.cell(2) = {255, 0, 255, letter('Q'), 0x00};
    t.load();
    const std::vector<int> got = t.volumes(13);
    EXPECT_EQ(got, (std::vector<int>{32, 32, 32, 34, 34, 34, 36, 36, 36, 38, 38, 38, 40}));
}

// Rxy goes half as deep as an XM's 7xy, and the row tick keeps it where it
// stands; a delayed note without an instrument number keeps the volume.
TEST(S3mReplay, TremoloAndDelayedNotes) {
    S3mSong t(4);
    t.module.samples[0].volume = 32;
    t.cell(0) = {C4, 1, 255, letter('R'), 0x88};
    t.cell(1) = {255, 0, 255, letter('R'), 0x00};
    t.load();
    std::vector<int> deltas;
    for (int i = 0; i < 8; i++) {
        t.tick();
        deltas.push_back(t.channel().volumeDelta);
    }
    // Positions 0, 8, 16, 24 on the later ticks (8 a tick); the row tick of row 1 keeps position 24.
    EXPECT_EQ(deltas, (std::vector<int>{0, 0, 11, 15, 11, 11, 0, -11})); // wave 181 and 255 x 8 / 128
    S3mSong delay;
    delay.cell(0) = {C4, 1, 20, 0, 0};
    delay.cell(1) = {s3mNote(4, 7), 0, 255, letter('S'), 0xD2};
    delay.load();
    delay.tick(6 + 3);
    EXPECT_EQ(delay.channel().volume, 20);
    EXPECT_EQ(delay.channel().period, periodOfNote(delay.song, 55, 0, 8363));
}

// One pattern loop for the song, whichever channel sets it; a finished loop
// moves the start past itself (rows as the other player of S3M files that
// follows the tracker plays them).
TEST(S3mReplay, PatternLoopsAreTheSongsOne) {
    struct Loop {
        int row, channel;
        uint8_t info; // SB0 or SBx
    };
    struct Case {
        std::vector<Loop> loops;
        int endRow; // C00 there ends the song
        std::vector<int> rows;
    } cases[] = {
        {{{2, 0, 0xB0}, {4, 0, 0xB1}, {5, 0, 0xB1}}, 7, {0, 1, 2, 3, 4, 2, 3, 4, 5, 5, 6, 7}},
        {{{0, 0, 0xB0}, {1, 1, 0xB0}, {3, 1, 0xB1}, {4, 0, 0xB1}}, 6, {0, 1, 2, 3, 1, 2, 3, 4, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        S3mSong t(1);
        t.module.orders = {0, 255};
        for (const Loop& l : c.loops) t.cell(l.row, l.channel) = {255, 0, 255, letter('S'), l.info};
        t.cell(c.endRow, 0) = {255, 0, 255, letter('C'), 0};
        t.load();
        std::vector<int> rows;
        for (size_t i = 0; i < c.rows.size(); i++) {
            t.tick();
            rows.push_back(t.song->row);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// A stereo sample's left channel sounds on the left at the left volume
// alone, its right channel on the right (the other players' output as
// openmpt123 renders it); by the intro's rules its left channel on both
// sides. A constant left half and a constant right half of the other sign
// show the sides apart; every mixer path gives the same bytes.
TEST(S3mReplay, StereoSamplesPlayEachChannelOnItsSide) {
    struct Frames {
        std::vector<int16_t> pcm;
        int16_t left() const { return pcm[pcm.size() - 2]; }
        int16_t right() const { return pcm[pcm.size() - 1]; }
    };
    const auto render = [](RuleSet rules, MixerPath path) {
        S3mSong t;
        S3mSample& s = t.module.samples[0];
        s.values.assign(1000, 100);
        s.rightValues.assign(1000, -40);
        t.module.panTable = true;
        t.module.pans[0] = 0x20 | 4; // left of centre: both sides hear it
        t.cell(0) = {C4, 1, 255, 0, 0};
        t.load(rules);
        t.song->mixerPath = path;
        Frames f;
        std::vector<float> mix(size_t(blockFrames) * 2);
        std::vector<int16_t> block(size_t(blockFrames) * 2);
        for (int b = 0; b < 10; b++) {
            PositionRecord r{};
            fillBlock(t.song, mix.data(), block.data(), r);
            f.pcm.insert(f.pcm.end(), block.begin(), block.end());
        }
        return f;
    };
    const Frames tracker = render(RuleSet::tracker, MixerPath::portable);
    EXPECT_GT(tracker.left(), 0);
    EXPECT_LT(tracker.right(), 0);
    EXPECT_NEAR(double(-tracker.right()) / tracker.left(), 0.4 * 4 / 11, 0.01) << "pan 4: right 4/15 of the way, each side its own values";
    const Frames intro = render(RuleSet::intro, MixerPath::portable);
    EXPECT_GT(intro.left(), 0);
    EXPECT_GT(intro.right(), 0);
    for (MixerPath path : {MixerPath::sse2, MixerPath::avx2}) {
        if (!mixerPathAvailable(path)) continue;
        EXPECT_EQ(render(RuleSet::tracker, path).pcm, tracker.pcm) << mixerPathName(path);
    }
}
