// The S3M reader: the header, orders, channels and pans, samples, the
// commands as the engine's effects, AdLib instruments and cut files.
#include "s3m_builder.h"
#include "xm_builder.h"

#include "music/loader.h"
#include "music/load_common.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <string>

namespace {
S3mSample rampSample(int values = 100, bool looped = true) {
    S3mSample s;
    for (int i = 0; i < values; i++) s.values.push_back(i - values / 2);
    if (looped) s.loopEnd = uint32_t(values);
    return s;
}

// A module of one pattern, four channels and one looped sample.
S3mModule oneSampleModule() {
    S3mModule m;
    m.addPattern();
    m.samples.push_back(rampSample());
    return m;
}

struct Loaded {
    Song* song;
    explicit Loaded(const std::vector<uint8_t>& bytes, RuleSet rules = RuleSet::tracker) : song(loadXm(bytes, rules)) {}
    ~Loaded() { releaseSong(song); }
    const Sample& sample(int instrument = 0) const { return *song->instruments[instrument].samples[0]; }
};
} // namespace

TEST(S3m, ReadsTheHeader) {
    S3mModule m = oneSampleModule();
    m.title = "a title of twenty-eight char";
    m.speed = 4;
    m.tempo = 150;
    m.globalVolume = 48;
    m.version = 0x1320;
    Loaded l(writeS3m(m));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    EXPECT_EQ(l.song->format, ModuleFormat::s3m);
    EXPECT_STREQ(l.song->title, "a title of twenty-eight char");
    EXPECT_STREQ(l.song->trackerName, "Scream Tracker 3.20");
    EXPECT_EQ(l.song->defaultSpeed, 4);
    EXPECT_EQ(l.song->defaultBpm, 150);
    EXPECT_EQ(l.song->initialGlobalVolume, 48);
    EXPECT_EQ(l.song->channelCount, 4);
    EXPECT_EQ(l.song->flags, 0); // periods, not the linear table
    EXPECT_EQ(l.song->headerAsks, 0);
}

TEST(S3m, OrdersPassOverTheSkipMarkersAndEndAtTheEndMarker) {
    S3mModule m = oneSampleModule();
    m.addPattern();
    m.orders = {254, 0, 254, 1, 254, 255, 1, 1};
    m.cell(0, 0, 0) = {255, 0, 255, 2, 2}; // B02: a skip marker, so the next position (3)
    Loaded l(writeS3m(m));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    ASSERT_EQ(l.song->songLength, 4) << "the marker before the end marker is gone";
    EXPECT_TRUE(l.song->ordersHaveSkipMarkers);
    EXPECT_EQ(l.song->orders[2], 254);
    EXPECT_EQ(l.song->patterns[0].cells[0].effectParam, 2) << "positions keep the file's numbers";
    songReset(l.song);
    std::vector<int> orders;
    for (int t = 0; t < 6 * 65 * 2 - 1; t++) { // twice: row 0 of 1, the 64 rows of 3
        songUpdate(l.song);
        if (orders.empty() || orders.back() != l.song->orderPosition) orders.push_back(l.song->orderPosition);
    }
    EXPECT_EQ(orders, (std::vector<int>{1, 3, 1, 3})) << "B02 at 1 lands on 3; past the end the wrap passes 4 and 0";
}

TEST(S3m, ChannelsThatAreOffPlayNothingAndPansFollowTheHeader) {
    S3mModule m = oneSampleModule();
    m.channelSettings[1] = 0x80 | 9; // off
    m.channelSettings[5] = 2;        // on, beyond an unused slot
    m.patterns[0] = std::vector<std::vector<S3mCell>>(64, std::vector<S3mCell>(6));
    m.cell(0, 0, 1) = {s3mNote(4, 0), 1, 255, 0, 0};
    m.cell(0, 0, 5) = {s3mNote(4, 0), 1, 255, 0, 0};
    {
        Loaded l(writeS3m(m));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        EXPECT_EQ(l.song->channelCount, 6);
        EXPECT_EQ(l.song->patterns[0].cells[1].note, 0); // the cell of the channel that is off is gone
        EXPECT_EQ(l.song->patterns[0].cells[5].note, 49);
        EXPECT_LT(l.song->channelPans[0], 128); // left
        EXPECT_GT(l.song->channelPans[3], 128); // right
        EXPECT_EQ(l.sample().panning, sampleWithoutPan);
        songReset(l.song);
        EXPECT_EQ(l.song->channels[3].pan, l.song->channelPans[3]);
    }
    m.panTable = true;
    m.pans[0] = 0x20 | 15;
    m.pans[3] = 0x07; // not given: the setting's side
    {
        Loaded l(writeS3m(m));
        ASSERT_NE(l.song, nullptr);
        EXPECT_EQ(l.song->channelPans[0], 255);
        EXPECT_GT(l.song->channelPans[3], 128);
    }
    m.masterVolume = 0x30; // mono: a pan of the table's own stays (the other players'), unless by the intro's rules
    for (RuleSet rules : {RuleSet::tracker, RuleSet::intro}) {
        Loaded l(writeS3m(m), rules);
        ASSERT_NE(l.song, nullptr);
        EXPECT_EQ(l.song->channelPans[0], rules == RuleSet::tracker ? 255 : panCentre) << ruleSetName(rules);
        EXPECT_EQ(l.song->channelPans[3], panCentre) << ruleSetName(rules);
    }
}

TEST(S3m, ReadsSamplesOfEitherSignAndWidth) {
    struct Case {
        bool sixteenBit;
        uint16_t sampleFormat;
    } cases[] = {{false, 2}, {false, 1}, {true, 2}, {true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sixteenBit ? "16" : "8") + "-bit, format " + std::to_string(c.sampleFormat));
        S3mModule m = oneSampleModule();
        m.sampleFormat = c.sampleFormat;
        S3mSample& s = m.samples[0];
        s.sixteenBit = c.sixteenBit;
        s.values = c.sixteenBit ? std::vector<int>{-32768, -1, 0, 1, 32767, 5} : std::vector<int>{-128, -1, 0, 1, 127, 5};
        s.loopStart = 2;
        s.loopEnd = 5;
        s.c4Speed = 22050;
        s.volume = 70;
        Loaded l(writeS3m(m));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        const Sample& got = l.sample();
        ASSERT_EQ(got.length, 6u);
        const int scale = c.sixteenBit ? 1 : 256;
        for (size_t i = 0; i < 5; i++) EXPECT_EQ(got.data[i], s.values[i] * scale) << i;
        EXPECT_EQ(got.loopMode, LOOP_FORWARD);
        EXPECT_EQ(got.loopStart, 2u);
        EXPECT_EQ(got.loopLength, 3u);
        EXPECT_EQ(got.data[5], got.data[2]); // the guard behind the loop end is the loop start's value
        EXPECT_EQ(got.c4Speed, 22050u);
        EXPECT_EQ(got.volume, 64);
    }
}

// A stereo sample stores its right channel after its left one: both are
// read (the right as a sample of the same length and loop), and by the
// intro's rules the left one alone is kept.
TEST(S3m, StereoSamplesKeepTheirRightChannel) {
    for (bool sixteenBit : {false, true}) {
        SCOPED_TRACE(sixteenBit ? "16-bit" : "8-bit");
        S3mModule m = oneSampleModule();
        S3mSample& s = m.samples[0];
        const int scale = sixteenBit ? 256 : 1;
        s.sixteenBit = sixteenBit;
        s.values = {10 * scale, 20 * scale, 30 * scale, 40 * scale};
        s.rightValues = {-1 * scale, -2 * scale, -3 * scale, -4 * scale};
        s.loopStart = 1;
        s.loopEnd = 4;
        m.samples.push_back(rampSample(10, false)); // stored behind it: not part of it
        for (RuleSet rules : {RuleSet::tracker, RuleSet::intro}) {
            Loaded l(writeS3m(m), rules);
            ASSERT_NE(l.song, nullptr) << songLoadError();
            const Sample& left = l.sample();
            ASSERT_EQ(left.length, 4u);
            EXPECT_EQ(left.data[0], 10 * 256);
            EXPECT_EQ(left.data[3], 40 * 256);
            if (rules == RuleSet::intro) {
                EXPECT_EQ(left.right, nullptr);
                continue;
            }
            ASSERT_NE(left.right, nullptr);
            const Sample& right = *left.right;
            EXPECT_EQ(right.length, 4u);
            EXPECT_EQ(right.loopStart, 1u);
            EXPECT_EQ(right.loopLength, 3u);
            EXPECT_EQ(right.loopMode, LOOP_FORWARD);
            for (int i = 0; i < 4; i++) EXPECT_EQ(right.data[i], -(i + 1) * 256) << i;
            EXPECT_EQ(right.data[4], right.data[1]) << "its own loop guard";
            EXPECT_EQ(l.sample(1).data[0], -5 * 256) << "the next sample's data is its own";
            EXPECT_EQ(l.sample(1).right, nullptr);
        }
    }
}

// Packing byte 4 is 4-bit ADPCM (16 signed deltas, then two indices a byte,
// low nibble first, each value the one before plus its delta), signed in
// either sample format; another packing byte is ignored, as the other
// players ignore it.
TEST(S3m, AdpcmSamplesUnpackAndOtherPackingsReadAsStored) {
    const int8_t deltas[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    const std::vector<int> indices = {7, 6, 0, 8, 15, 15, 9}; // an odd count: the last byte's high nibble is unused
    std::vector<uint8_t> stored(deltas, deltas + 16);
    for (size_t i = 0; i < indices.size(); i += 2)
        stored.push_back(uint8_t(indices[i] | (i + 1 < indices.size() ? indices[i + 1] << 4 : 0)));
    std::vector<int> expected;
    int8_t value = 0;
    for (int i : indices) expected.push_back((value = int8_t(value + deltas[i])) * 256); // 64, 96, 96, 95, -33, 95, 93
    for (uint16_t sampleFormat : {1, 2}) {
        SCOPED_TRACE("format " + std::to_string(sampleFormat));
        S3mModule m = oneSampleModule();
        m.sampleFormat = sampleFormat;
        S3mSample& s = m.samples[0];
        s.values.assign(indices.size(), 0);
        s.loopEnd = 0;
        s.packing = 4;
        s.stored = stored;
        Loaded l(writeS3m(m));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        ASSERT_EQ(l.sample().length, indices.size());
        EXPECT_EQ(std::vector<int>(l.sample().data, l.sample().data + indices.size()), expected);
    }
    S3mModule m = oneSampleModule();
    m.samples[0].values = {5, -6, 7};
    m.samples[0].packing = 1;
    Loaded l(writeS3m(m));
    ASSERT_NE(l.song, nullptr);
    ASSERT_EQ(l.sample().length, 3u);
    EXPECT_EQ(l.sample().data[1], -6 * 256);
}

TEST(S3m, NotesTakeTheirPeriodFromTheSamplesC4Speed) {
    S3mModule m = oneSampleModule();
    Loaded l(writeS3m(m));
    ASSERT_NE(l.song, nullptr);
    // C-4 (note 48 from 0) of a sample at 8363 Hz is period 1712, which sounds at 8363 Hz.
    EXPECT_EQ(periodOfNote(l.song, 48, 0, 8363), 1712);
    EXPECT_EQ(periodOfNote(l.song, 48, 0, 16726), 856);
    EXPECT_EQ(periodOfNote(l.song, 60, 0, 8363), 856);
    EXPECT_EQ(periodOfNote(l.song, 57, 0, 8363), 1016);
}

TEST(S3m, CommandsBecomeTheEnginesEffects) {
    struct Case {
        char letter;
        uint8_t info, effect, param;
    } cases[] = {
        {'A', 0x05, EFFECT_SPEED_TEMPO, 0x05}, {'A', 0x00, 0, 0}, {'A', 0x40, EFFECT_SET_SPEED, 0x40},
        {'B', 0x02, EFFECT_POSITION_JUMP, 0x02}, {'C', 0x16, EFFECT_PATTERN_BREAK, 0x16},
        {'D', 0x0F, EFFECT_VOLUME_SLIDE, 0x0F}, {'E', 0xF2, EFFECT_PORTA_DOWN, 0xF2}, {'F', 0xE3, EFFECT_PORTA_UP, 0xE3},
        {'G', 0x20, EFFECT_TONE_PORTA, 0x20}, {'H', 0x48, EFFECT_VIBRATO, 0x48}, {'I', 0x21, EFFECT_TREMOR, 0x21},
        {'J', 0x37, EFFECT_ARPEGGIO, 0x37}, {'K', 0x02, EFFECT_VIBRATO_VOLUME_SLIDE, 0x02},
        {'L', 0x20, EFFECT_TONE_PORTA_VOLUME_SLIDE, 0x20}, {'O', 0x10, EFFECT_SAMPLE_OFFSET, 0x10},
        {'Q', 0x83, EFFECT_MULTI_RETRIGGER, 0x83}, {'R', 0x44, EFFECT_TREMOLO, 0x44},
        {'S', 0x31, EFFECT_EXTENDED, 0x41}, {'S', 0x42, EFFECT_EXTENDED, 0x72}, {'S', 0x8C, EFFECT_EXTENDED, 0x8C},
        {'S', 0xB2, EFFECT_EXTENDED, 0x62}, {'S', 0xC3, EFFECT_EXTENDED, 0xC3}, {'S', 0xD2, EFFECT_EXTENDED, 0xD2},
        {'S', 0xE1, EFFECT_EXTENDED, 0xE1}, {'S', 0xA1, 0, 0}, {'T', 0x80, EFFECT_SPEED_TEMPO, 0x80}, {'T', 0x10, 0, 0},
        {'U', 0x44, EFFECT_FINE_VIBRATO, 0x44}, {'V', 0x20, EFFECT_GLOBAL_VOLUME, 0x20},
        {'X', 0x40, EFFECT_SET_PANNING, 0x80}, {'X', 0x80, EFFECT_SET_PANNING, 0xFF}, {'X', 0xA4, 0, 0}, {'Z', 0x10, 0, 0},
    };
    for (const Case& c : cases) {
        NoteCell cell{};
        load::s3mEffect(cell, uint8_t(c.letter - 'A' + 1), c.info);
        EXPECT_EQ(cell.effect, c.effect) << c.letter << std::hex << int(c.info);
        EXPECT_EQ(cell.effectParam, c.param) << c.letter << std::hex << int(c.info);
    }
}

TEST(S3m, AdlibInstrumentsPlayNothingAndAFileOfThemAloneIsRefused) {
    S3mModule m = oneSampleModule();
    S3mSample fm;
    fm.type = 2;
    fm.name = "organ";
    m.samples.push_back(fm);
    {
        Loaded l(writeS3m(m));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        EXPECT_FALSE(l.song->instruments[0].adlib);
        EXPECT_TRUE(l.song->instruments[1].adlib);
        EXPECT_EQ(l.sample(1).length, 0u);
        EXPECT_STREQ(l.song->instruments[1].name, "organ");
    }
    m.samples.erase(m.samples.begin());
    EXPECT_EQ(loadXm(writeS3m(m)), nullptr);
    EXPECT_STREQ(songLoadError(), "S3M of AdLib instruments only: nothing the player plays");
    for (uint8_t& setting : m.channelSettings) setting = setting == 255 ? 255 : 16; // AdLib channels only
    EXPECT_EQ(loadXm(writeS3m(m)), nullptr);
    EXPECT_STREQ(songLoadError(), "S3M of AdLib channels only: nothing the player plays");
}

// Every cut of a file loads what it holds or is refused with a reason, and
// what loads plays (under the sanitizers: no read or write out of bounds).
TEST(S3m, CutFilesLoadWhatTheyHoldOrSayWhy) {
    S3mModule m = oneSampleModule();
    m.addPattern();
    m.orders = {0, 1};
    for (int r = 0; r < 64; r += 3) m.cell(0, r, r % 4) = {s3mNote(4, r % 12), 1, uint8_t(r), uint8_t(1 + r % 26), uint8_t(r * 7)};
    m.samples.push_back(rampSample(300, false));
    m.samples[1].sixteenBit = true;
    const std::vector<uint8_t> whole = writeS3m(m);
    for (size_t size = 0x30; size <= whole.size(); size += size < 0x200 ? 1 : 7) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        Song* song = loadXm(cut, RuleSet::tracker);
        if (!song) {
            EXPECT_STRNE(songLoadError(), "") << size;
            continue;
        }
        songReset(song);
        for (int t = 0; t < 200; t++) songUpdate(song);
        releaseSong(song);
    }
}

// A packed row may name a cell twice: the later entry replaces the earlier,
// in the read for the facts alone too (a jump replaced by a slide is gone).
TEST(S3m, ALaterEntryOfACellReplacesTheEarlier) {
    S3mModule m = oneSampleModule();
    m.addPattern();
    m.orders = {0, 1};
    m.cell(0, 0, 0) = {255, 0, 255, 2, 1};    // B01
    m.cell(0, 0, 1) = {255, 0, 255, 4, 0x01}; // D01, stored after it
    std::vector<uint8_t> bytes = writeS3m(m);
    const size_t pattern = size_t(bytes[0x60 + 2 + 2] | bytes[0x60 + 2 + 3] << 8) * 16; // the first pattern's parapointer
    ASSERT_EQ(bytes[pattern + 2], 0x80);
    ASSERT_EQ(bytes[pattern + 5], 0x81);
    bytes[pattern + 5] = 0x80; // the slide names channel 1 as well
    for (bool factsOnly : {false, true}) {
        SCOPED_TRACE(factsOnly ? "facts" : "full");
        Song* song = songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr, RuleSet::tracker, nullptr, factsOnly);
        ASSERT_NE(song, nullptr);
        const NoteCell* cells = song->patterns[0].cells;
        EXPECT_TRUE(!cells || cells[0].effect != EFFECT_POSITION_JUMP);
        if (!factsOnly) {
            EXPECT_EQ(cells[0].effect, EFFECT_VOLUME_SLIDE);
        }
        releaseSong(song);
    }
}
