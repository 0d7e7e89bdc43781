// The XM loader: decoding, and broken files, each fixture naming its fault.
#include "xm_builder.h"

#include "music/loader.h"
#include "music/render.h"
#include "music/replay/replay.h"
#include "tools/common/little_endian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
XmModule oneSampleModule(XmSample sample) {
    XmModule m;
    m.patterns.push_back(emptyPattern(m.channels));
    XmInstrument ins;
    ins.samples.push_back(sample);
    m.instruments.push_back(ins);
    return m;
}

XmSample loopedSample(std::vector<int> values, uint8_t loopMode, uint32_t start, uint32_t length) {
    XmSample s;
    s.values = std::move(values);
    s.loopMode = loopMode;
    s.loopStart = start;
    s.loopLength = length;
    return s;
}

struct Loaded {
    Song* song;
    explicit Loaded(const std::vector<uint8_t>& bytes) : song(loadXm(bytes)) {}
    ~Loaded() { releaseSong(song); }
    const Sample& sample(int instrument = 0, int index = 0) const { return *song->instruments[instrument].samples[index]; }
};

// Offsets of the module header fields.
constexpr size_t songLengthAt = 64, restartAt = 66, channelsAt = 68, patternsAt = 70, instrumentsAt = 72, tempoAt = 78;
} // namespace

TEST(Loader, ReadsTheHeader) {
    XmModule m;
    m.orders = {0, 1, 0};
    m.restart = 1;
    m.speed = 3;
    m.bpm = 140;
    m.patterns = {emptyPattern(4), emptyPattern(4, 32)};
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    EXPECT_EQ(l.song->songLength, 3);
    EXPECT_EQ(l.song->restartPosition, 1);
    EXPECT_EQ(l.song->channelCount, 4);
    EXPECT_EQ(l.song->patternCount, 2);
    EXPECT_EQ(l.song->usedPatternCount, 2);
    EXPECT_EQ(l.song->patterns[1].rowCount, 32);
    EXPECT_EQ(l.song->defaultSpeed, 3);
    EXPECT_EQ(l.song->defaultBpm, 140);
    EXPECT_EQ(l.song->flags, SONG_LINEAR_FREQUENCIES);
    EXPECT_EQ(l.song->initialGlobalVolume, 64);
    EXPECT_NE(l.song->tickHandler, nullptr);
}

// A header's speed past what the song's speed holds (16 bits stored, 15
// held) is the largest held, not a negative one.
TEST(Loader, AHeadersHugeSpeedStaysPositive) {
    for (int speed : {0x7FFF, 0x8000, 0xFFFF}) {
        XmModule m;
        m.speed = speed;
        m.patterns = {emptyPattern(4)};
        Loaded l(writeXm(m));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        EXPECT_EQ(l.song->defaultSpeed, 0x7FFF) << speed;
    }
}

TEST(Loader, MagicMustMatchExactlyAndTheVersionIsIgnored) {
    XmModule m;
    m.patterns.push_back(emptyPattern(4));
    std::vector<uint8_t> bytes = writeXm(m);
    std::vector<uint8_t> lower = bytes;
    lower[0] = 'e'; // fault: letter case of the magic
    EXPECT_EQ(loadXm(lower), nullptr);
    EXPECT_STREQ(songLoadError(), "not an XM, MOD, S3M or IT module");
    std::vector<uint8_t> colon = bytes;
    colon[15] = ';'; // fault: one byte of the magic
    EXPECT_EQ(loadXm(colon), nullptr);
    std::vector<uint8_t> shortFile(bytes.begin(), bytes.begin() + 10); // fault: shorter than the magic
    EXPECT_EQ(loadXm(shortFile), nullptr);
    std::vector<uint8_t> version = bytes;
    storeLittleEndian16(version, 58, 0x9999);
    Loaded l(version);
    EXPECT_NE(l.song, nullptr);
}

TEST(Loader, CellCodingAndRecodedValues) {
    XmModule m;
    m.channels = 2;
    m.patterns.push_back(emptyPattern(2, 2));
    cellAt(m, 0, 0, 0) = {97, 200, 0x40, EFFECT_SET_VOLUME, 0x20};  // key-off note, instrument number too big
    cellAt(m, 0, 0, 1) = {120, 3, 0, 0, 0};             // fault: note 120 does not exist
    cellAt(m, 0, 1, 0) = {96, 128, 0x10, 0x23, 0xFF};
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr);
    const NoteCell* c = l.song->patterns[0].cells;
    EXPECT_EQ(c[0].note, 255);
    EXPECT_EQ(c[0].instrument, 0);
    EXPECT_EQ(c[0].volumeColumn, 0x40);
    EXPECT_EQ(c[1].note, 0) << "an unknown note is no note";
    EXPECT_EQ(c[1].instrument, 3);
    EXPECT_EQ(c[2].note, 96);
    EXPECT_EQ(c[2].instrument, 128);
    EXPECT_EQ(c[2].effect, 0x23);
}

TEST(Loader, PackedAndUnpackedCellsConsumeTheirBytes) {
    XmModule m;
    m.channels = 3;
    m.patterns.push_back(emptyPattern(3, 1));
    m.patterns.push_back(emptyPattern(3, 1));
    m.orders = {0, 1};
    std::vector<uint8_t> bytes = writeXm(m);
    // Replace pattern 0's data by: 0x80 (empty cell, one byte), an unpacked
    // cell whose note byte is 0 (five bytes), and a mask with note + effect.
    const size_t header = 60 + 276;
    std::vector<uint8_t> data = {0x80, 0x00, 0x02, 0x30, 0x0A, 0x05, 0x89, 50, 0x0F};
    std::vector<uint8_t> rebuilt;
    for (size_t i = 0; i < header; i++) rebuilt.push_back(bytes[i]);
    for (uint8_t b : {9, 0, 0, 0, 0, 1, 0, int(data.size()), 0}) rebuilt.push_back(b);
    for (uint8_t b : data) rebuilt.push_back(b);
    for (size_t i = header + 9 + 3 * 6; i < bytes.size(); i++) rebuilt.push_back(bytes[i]);
    Loaded l(rebuilt);
    ASSERT_NE(l.song, nullptr);
    const NoteCell* c = l.song->patterns[0].cells;
    EXPECT_EQ(c[0].note | c[0].instrument | c[0].effect, 0);
    EXPECT_EQ(c[1].note, 0);
    EXPECT_EQ(c[1].instrument, 2);
    EXPECT_EQ(c[1].effectParam, 5);
    EXPECT_EQ(c[2].note, 50);
    EXPECT_EQ(c[2].effect, 0x0F);
    EXPECT_EQ(c[2].instrument, 0);
    EXPECT_EQ(l.song->patterns[1].rowCount, 1) << "the next pattern follows the consumed bytes";
}

TEST(Loader, EmptyPatternDataAndMissingPatterns) {
    XmModule m;
    m.patterns.assign(28, emptyPattern(4));
    m.patterns[3].emptyData = true;
    m.patterns[3].rows = 16;
    m.orders = {0, 40, 3};
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr);
    EXPECT_EQ(l.song->patternCount, 41);
    EXPECT_EQ(l.song->patterns[3].rowCount, 16);
    EXPECT_EQ(l.song->patterns[4].rowCount, 64) << "the pattern after the empty one is read right";
    for (int p = 28; p < 41; p++) {
        EXPECT_EQ(l.song->patterns[p].rowCount, 64);
        EXPECT_NE(l.song->patterns[p].cells, nullptr);
    }
}

TEST(Loader, SampleWidthsAndDeltaDecoding) {
    XmSample eight;
    eight.bits = 8;
    eight.values = {1, 2, 3, -128, 127};
    XmSample sixteen;
    sixteen.values = {1000, -32768, 32767, 0};
    XmModule m = oneSampleModule(eight);
    m.instruments[0].samples.push_back(sixteen);
    std::vector<uint8_t> bytes = writeXm(m);
    Loaded l(bytes);
    ASSERT_NE(l.song, nullptr);
    const Sample& a = l.sample(0, 0);
    EXPECT_EQ(a.bits, 16);
    EXPECT_EQ(a.length, 5u);
    const int16_t expected8[] = {256, 512, 768, -32768, 32512};
    for (int i = 0; i < 5; i++) EXPECT_EQ(a.data[i], expected8[i]) << i;
    for (int i = 5; i < 13; i++) EXPECT_EQ(a.data[i], 0) << "zeros behind the data";
    const Sample& b = l.sample(0, 1);
    EXPECT_EQ(b.length, 4u);
    const int16_t expected16[] = {1000, -32768, 32767, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(b.data[i], expected16[i]) << i;
    EXPECT_EQ(l.song->instruments[0].samples[2], &emptySample);
}

TEST(Loader, LoopsAndTheirGuards) {
    std::vector<int> values = {10, 20, 30, 40, 50, 60, 70, 80};
    // The file's loop bits, as the sample header's type byte stores them.
    const struct { uint8_t type; uint32_t start, length; uint8_t mode; int guardIndex, guard; } cases[] = {
        {XM_FORWARD_LOOP, 2, 4, LOOP_FORWARD, 6, 30},    // copy of the loop start
        {XM_PINGPONG_LOOP, 2, 4, LOOP_PINGPONG, 6, 60},  // copy of the last loop value
        {XM_FORWARD_LOOP | XM_PINGPONG_LOOP, 2, 4, LOOP_PINGPONG, 6, 60}, // both bits: ping-pong
        {0, 2, 4, LOOP_NONE, 8, 0},                      // loop over the whole sample, zero guard
    };
    for (auto c : cases) {
        XmSample s = loopedSample(values, LOOP_NONE, c.start, c.length);
        s.loopBitsOverride = c.type;
        Loaded l(writeXm(oneSampleModule(s)));
        ASSERT_NE(l.song, nullptr);
        const Sample& x = l.sample();
        EXPECT_EQ(x.loopMode, c.mode) << int(c.type);
        EXPECT_EQ(x.data[c.guardIndex], c.guard) << int(c.type);
        if (c.mode == LOOP_NONE) {
            EXPECT_EQ(x.loopStart, 0u);
            EXPECT_EQ(x.loopLength, 8u);
        }
    }
}

// Short forward loops get a copy for the mixer: the loop's values over and
// over to at least 2048 values (whole loop lengths), then the guard and zeros.
TEST(Loader, ShortForwardLoopsGetAnUnrolledCopy) {
    const struct { uint8_t type; uint32_t start, length; uint32_t unrolled; } cases[] = {
        {LOOP_FORWARD, 5, 1, 2048},     // a loop of one value
        {LOOP_FORWARD, 5, 3, 2049},     // 683 loop lengths
        {LOOP_FORWARD, 0, 16, 2048},
        {LOOP_FORWARD, 40, 1024, 2048}, // the longest loop that gets a copy
        {LOOP_FORWARD, 40, 1025, 0},
        {LOOP_PINGPONG, 5, 16, 0},      // ping-pong: none
        {LOOP_NONE, 0, 0, 0},           // no loop: none
    };
    for (auto c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " loop " << c.start << "+" << c.length);
        std::vector<int> values;
        for (int i = 0; i < 1100; i++) values.push_back((i * 7919) % 60000 - 30000);
        Loaded l(writeXm(oneSampleModule(loopedSample(values, c.type, c.start, c.length))));
        ASSERT_NE(l.song, nullptr);
        const Sample& x = l.sample();
        ASSERT_EQ(x.unrolledLength, c.unrolled);
        if (c.unrolled == 0) {
            EXPECT_EQ(x.unrolled, nullptr);
            continue;
        }
        ASSERT_NE(x.unrolled, nullptr);
        for (uint32_t i = 0; i < c.unrolled; i++) ASSERT_EQ(x.unrolled[i], x.data[c.start + i % c.length]) << i;
        EXPECT_EQ(x.unrolled[c.unrolled], x.data[c.start]) << "the guard";
        for (uint32_t i = 1; i < 8; i++) EXPECT_EQ(x.unrolled[c.unrolled + i], 0) << "zeros behind the guard";
    }
}

// The copies of one song stay within their budget (4 MiB): 2048 samples
// whose copies would take 8 MiB get copies until the budget is spent, the
// others none.
TEST(LoaderLimits, UnrolledCopiesStayWithinTheirBudget) {
    XmModule m;
    m.patterns.push_back(emptyPattern(m.channels));
    XmInstrument ins;
    XmSample s;
    s.values.assign(1024, 100);
    s.loopMode = LOOP_FORWARD;
    s.loopLength = 1024;
    ins.samples.assign(16, s);
    for (int i = 0; i < 128; i++) m.instruments.push_back(ins);
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    uint64_t bytes = 0;
    int with = 0, without = 0;
    for (int i = 0; i < l.song->instrumentCount; i++)
        for (int k = 0; k < l.song->instruments[i].sampleCount; k++) {
            const Sample& x = l.sample(i, k);
            if (x.unrolled) bytes += (uint64_t(x.unrolledLength) + 8) * 2, with++;
            else without++;
        }
    EXPECT_LE(bytes, uint64_t(4) << 20);
    EXPECT_EQ(with, int((uint64_t(4) << 20) / ((2048 + 8) * 2)));
    EXPECT_EQ(with + without, 2048);
}

TEST(Loader, SixteenBitLengthsAreHalvedAndAOneByteLoopIsNoLoop) {
    XmSample s;
    s.values.assign(500, 7);
    Loaded l(writeXm(oneSampleModule(s)));
    ASSERT_NE(l.song, nullptr);
    EXPECT_EQ(l.sample().length, 500u);

    std::vector<uint8_t> bytes = writeXm(oneSampleModule(s));
    // sample header: after the module header, one pattern, the 263-byte instrument header
    const size_t sampleHeader = 60 + 276 + 9 + 64 * 4 * 6 + 263;
    bytes[sampleHeader + 4] = 0;   // loop start 0
    bytes[sampleHeader + 8] = 1;   // fault: a loop of one byte, half a value
    bytes[sampleHeader + 14] = 0x11;
    Loaded one(bytes);
    ASSERT_NE(one.song, nullptr);
    EXPECT_EQ(one.sample().loopMode, LOOP_NONE);
    EXPECT_EQ(one.sample().loopLength, 500u);
}

TEST(Loader, InstrumentFields) {
    XmSample s;
    s.values = {1, 2};
    s.volume = 40;
    s.finetune = -16;
    s.panning = 200;
    s.relativeNote = -12;
    XmModule m = oneSampleModule(s);
    XmInstrument& ins = m.instruments[0];
    ins.fadeout = 0x9000; // doubled in 16 bits: 0x2000
    ins.keymap[10] = 5;
    ins.volume.points = {{0, 64}}; // fault-free but a single point: the envelope is off
    ins.volume.flags = ENVELOPE_ON;
    ins.panning.points = {{0, 32}, {10, 0}};
    ins.panning.flags = ENVELOPE_ON | ENVELOPE_LOOP;
    ins.panning.loopStart = 0;
    ins.panning.loopEnd = 1;
    ins.vibratoType = 2;
    ins.vibratoDepth = 9;
    m.instruments.push_back(XmInstrument{}); // no samples
    m.instruments.push_back(simpleInstrument({5, 5}));
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr);
    const Instrument& a = l.song->instruments[0];
    EXPECT_EQ(a.fadeout, 0x2000);
    EXPECT_EQ(a.keymap[10], 5);
    EXPECT_EQ(a.volumeEnvelopeFlags, 0);
    EXPECT_EQ(a.panningEnvelopeFlags, 5);
    EXPECT_EQ(a.vibratoType, 2);
    EXPECT_EQ(a.vibratoDepth, 9);
    EXPECT_EQ(l.sample().volume, 40);
    EXPECT_EQ(l.sample().finetune, -16);
    EXPECT_EQ(l.sample().panning, 200);
    EXPECT_EQ(l.sample().relativeNote, -12);
    const Instrument& empty = l.song->instruments[1];
    EXPECT_EQ(empty.sampleCount, 0);
    for (auto* slot : empty.samples) EXPECT_EQ(slot, &emptySample);
    EXPECT_EQ(l.song->instruments[2].samples[0]->data[0], 5) << "reading goes on at the header size";
}

// Broken files: what each breaks and what must happen.
TEST(LoaderLimits, RejectedHeaders) {
    XmModule m;
    m.patterns.push_back(emptyPattern(4));
    const std::vector<uint8_t> good = writeXm(m);
    const struct { const char* fault; size_t offset; int value; const char* reason; } cases[] = {
        {"no channels", channelsAt, 0, "bad channel count 0 (1 to 32 allowed)"},
        {"33 channels, more than the engine has", channelsAt, 33, "bad channel count 33 (1 to 32 allowed)"},
        {"an empty order list", songLengthAt, 0, "empty order list"},
        {"300 stored patterns", patternsAt, 300, "300 patterns stored (256 at most)"},
    };
    for (auto c : cases) {
        std::vector<uint8_t> bytes = good;
        storeLittleEndian16(bytes, c.offset, c.value);
        EXPECT_EQ(loadXm(bytes), nullptr) << c.fault;
        EXPECT_STREQ(songLoadError(), c.reason) << c.fault;
    }
}

// Files with nothing to play are refused with the reason; a file that has
// sound somewhere keeps playing.
TEST(LoaderLimits, NothingToPlay) {
    XmModule m;
    m.patterns.push_back(emptyPattern(4));
    m.patterns.push_back(emptyPattern(4));
    m.instruments.push_back(simpleInstrument({100, 200, 300}));
    m.instruments.push_back(simpleInstrument({400, 500}));
    {
        XmModule none = m;
        none.orders = {2, 7, 255}; // fault: no position names pattern 0 or 1
        EXPECT_EQ(loadXm(writeXm(none)), nullptr);
        EXPECT_STREQ(songLoadError(), "no position of the order list names one of the 2 stored patterns");
        none.orders = {2, 1, 7};
        Loaded l(writeXm(none));
        ASSERT_NE(l.song, nullptr) << "one position names a stored pattern: " << songLoadError();
        EXPECT_EQ(l.song->patternCount, 8);
    }
    // The first instrument's header runs past the file's end: nothing after
    // it can be read and nothing before it has sound.
    const std::vector<uint8_t> good = writeXm(m);
    XmModule upTo = m;
    upTo.instruments.clear();
    const size_t first = writeXm(upTo).size();
    upTo.instruments.push_back(m.instruments[0]);
    const size_t second = writeXm(upTo).size();
    for (uint32_t size : {0xFFFFFFFFu, 0x7FFFFFFFu, uint32_t(good.size())}) {
        std::vector<uint8_t> bytes = good;
        storeLittleEndian32(bytes, first, size);
        EXPECT_EQ(loadXm(bytes), nullptr) << size;
        EXPECT_EQ(std::string(songLoadError()), "instrument 1: a header of " + std::to_string(size) + " bytes runs past the end of the file");
    }
    // The same fault in the second instrument, after one with sound: the
    // first still plays (as a cut file loads what it has).
    std::vector<uint8_t> bytes = good;
    storeLittleEndian32(bytes, second, 0xFFFFFFFFu);
    Loaded l(bytes);
    ASSERT_NE(l.song, nullptr) << songLoadError();
    EXPECT_EQ(l.sample().length, 3u);
}

TEST(LoaderLimits, ClampedHeaders) {
    XmModule m;
    m.patterns.push_back(emptyPattern(4));
    const std::vector<uint8_t> good = writeXm(m);
    const struct {
        const char* fault;
        size_t at;
        int value;
        int (*field)(const Song* song);
        int expected;
    } cases[] = {
        {"a song longer than the order table", songLengthAt, 300, [](const Song* s) -> int { return s->songLength; }, 256},
        {"a restart at or past the song length (1)", restartAt, 1, [](const Song* s) -> int { return s->restartPosition; }, 0},
        {"tempo 0, which would divide by zero", tempoAt, 0, [](const Song* s) -> int { return s->defaultBpm; }, 125},
        {"a tempo above 999", tempoAt, 1000, [](const Song* s) -> int { return s->defaultBpm; }, 999},
        {"more instruments than a cell can name", instrumentsAt, 500, [](const Song* s) -> int { return s->instrumentCount; }, 128},
        {"more instruments than the file holds (none)", instrumentsAt, 500,
         [](const Song* s) -> int { return s->instruments[127].sampleCount; }, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        storeLittleEndian16(bytes, c.at, c.value);
        Loaded l(bytes);
        ASSERT_NE(l.song, nullptr) << c.fault;
        EXPECT_EQ(c.field(l.song), c.expected) << c.fault;
    }
}

TEST(LoaderLimits, PatternRows) {
    XmModule m;
    m.patterns.push_back(emptyPattern(4, 257)); // fault: more rows than the format has
    EXPECT_EQ(loadXm(writeXm(m)), nullptr);
    EXPECT_STREQ(songLoadError(), "pattern 0 has 257 rows (256 at most)");
    XmModule zero;
    zero.patterns.push_back(emptyPattern(4, 0)); // fault: no rows to play
    Loaded l(writeXm(zero));
    ASSERT_NE(l.song, nullptr);
    EXPECT_EQ(l.song->patterns[0].rowCount, 1);
}

TEST(LoaderLimits, SampleCounts) {
    XmModule many = oneSampleModule(XmSample{});
    many.instruments[0].sampleCountOverride = 256; // fault: more than a note map byte can name
    EXPECT_EQ(loadXm(writeXm(many)), nullptr);
    EXPECT_STREQ(songLoadError(), "instrument 1 declares 256 samples (255 at most)");

    XmModule missing = oneSampleModule(XmSample{});
    missing.instruments[0].sampleCountOverride = 40; // fault: 40 headers declared, one written
    EXPECT_EQ(loadXm(writeXm(missing)), nullptr);
    EXPECT_STREQ(songLoadError(), "instrument 1 declares 40 samples, more than the file holds");

    XmModule full;
    full.patterns.push_back(emptyPattern(4));
    full.instruments.emplace_back();
    full.instruments[0].samples.assign(255, XmSample{});
    full.instruments[0].samples[254].values = {-7};
    full.instruments[0].keymap[0] = 254;
    Loaded l(writeXm(full));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    EXPECT_EQ(l.song->instruments[0].sampleCount, 255);
    EXPECT_EQ(instrumentSample(&l.song->instruments[0], 254)->data[0], -7);
}

TEST(LoaderLimits, Envelopes) {
    XmSample s;
    s.values = {1};
    XmModule m = oneSampleModule(s);
    XmEnvelope& v = m.instruments[0].volume;
    v.points = {{0, 100}, {5, 20}, {5, 30}, {9, 0}}; // faults: value above 64, a tick that does not move on
    v.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
    v.sustain = 3;                                   // fault: sustain on a point cut away
    v.loopStart = 0;
    v.loopEnd = 1;
    XmEnvelope& p = m.instruments[0].panning;
    p.points = {{0, 32}, {4, 0}, {8, 64}};
    p.countOverride = 40;                            // fault: more points than the 12 stored
    p.flags = ENVELOPE_ON | ENVELOPE_LOOP;
    p.loopStart = 2;
    p.loopEnd = 1;                                   // fault: loop starts after its end
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr);
    const Instrument& ins = l.song->instruments[0];
    EXPECT_EQ(ins.volumePointCount, 2);
    EXPECT_EQ(ins.volumeEnvelope[0].pointValue, 64);
    EXPECT_EQ(ins.volumeEnvelopeFlags, 1 | 4) << "sustain off, loop 0..1 kept";
    EXPECT_EQ(ins.panningPointCount, 3) << "12, then cut at the unused zero points";
    EXPECT_EQ(ins.panningEnvelopeFlags, 1);
}

TEST(LoaderLimits, SmallInstrumentHeaderSizeDoesNotReadBackwards) {
    XmModule m = oneSampleModule(XmSample{});
    m.instruments[0].samples[0].values = {11, 22, 33};
    m.instruments[0].headerSize = 4; // fault: smaller than the header the loader reads
    m.instruments.push_back(simpleInstrument({44}));
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr);
    EXPECT_EQ(l.sample(0).length, 3u);
    EXPECT_EQ(l.sample(0).data[2], 33);
    EXPECT_EQ(l.sample(1).data[0], 44);
}

TEST(LoaderLimits, SampleBoundsAgainstTheFileAndTheLength) {
    XmSample s;
    s.values.assign(100, 3);
    s.loopMode = LOOP_FORWARD;
    s.loopStart = 60;
    s.loopLength = 40;
    std::vector<uint8_t> full = writeXm(oneSampleModule(s));
    // fault: the file ends 50 values into the sample data
    std::vector<uint8_t> truncated(full.begin(), full.end() - 100);
    Loaded cut(truncated);
    ASSERT_NE(cut.song, nullptr);
    EXPECT_EQ(cut.sample().length, 50u);
    EXPECT_EQ(cut.sample().loopMode, LOOP_NONE) << "the loop started beyond what is there";
    EXPECT_EQ(cut.sample().loopLength, 50u);

    std::vector<uint8_t> shorter(full.begin(), full.end() - 60); // ends 70 values in
    Loaded part(shorter);
    ASSERT_NE(part.song, nullptr);
    EXPECT_EQ(part.sample().length, 70u);
    EXPECT_EQ(part.sample().loopStart, 60u);
    EXPECT_EQ(part.sample().loopLength, 10u) << "the loop ends at the length";
    EXPECT_EQ(part.sample().data[70], 3) << "guard copy of the loop start";

    std::vector<uint8_t> huge = full;
    const size_t sampleHeader = 60 + 276 + 9 + 64 * 4 * 6 + 263;
    huge[sampleHeader + 3] = 0x7F; // fault: a length of 2 GiB in a small file
    Loaded big(huge);
    ASSERT_NE(big.song, nullptr);
    EXPECT_EQ(big.sample().length, 100u);
}

TEST(LoaderLimits, TruncatedFileLoadsWhatItHas) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    t.cell(63, 1) = {50, 1, 0, 0, 0};
    std::vector<uint8_t> bytes = writeXm(t.module);
    bytes.resize(60 + 276 + 9 + 100); // fault: cut in the middle of the first pattern
    Loaded l(bytes);
    ASSERT_NE(l.song, nullptr);
    EXPECT_EQ(l.song->patterns[0].cells[0].note, 49);
    EXPECT_EQ(l.song->patterns[0].cells[63 * 2 + 1].note, 0);
    EXPECT_EQ(l.song->instruments[0].sampleCount, 0);
}

TEST(LoaderLimits, APatternCutShortLeavesItsLaterRowsEmpty) {
    // The packed cells end before the rows do (the row count says 16, the
    // cells fill 8): the rest of the pattern is empty, and the instrument
    // and sample stored after the cells load as they are.
    XmModule m;
    m.channels = 2;
    m.patterns = {emptyPattern(2, 8)};
    cellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    cellAt(m, 0, 7, 1) = {50, 1, 0, 0, 0};
    m.instruments.push_back(simpleInstrument({9, -9, 7}));
    std::vector<uint8_t> bytes = writeXm(m);
    bytes[60 + 276 + 5] = 16; // fault: 16 rows
    Loaded l(bytes);
    ASSERT_NE(l.song, nullptr) << songLoadError();
    EXPECT_EQ(l.song->patterns[0].rowCount, 16);
    EXPECT_EQ(l.song->patterns[0].cells[0].note, 49);
    EXPECT_EQ(l.song->patterns[0].cells[7 * 2 + 1].note, 50);
    for (int cell = 8 * 2; cell < 16 * 2; cell++) EXPECT_EQ(l.song->patterns[0].cells[cell].note, 0) << cell;
    ASSERT_EQ(l.sample().length, 3u);
    EXPECT_EQ(l.sample().data[2], 7);
}

// A file whose reads fail from one byte on while its size still counts every
// byte: what a disk error, or a file cut while it is being read, looks like
// to the loader through the callbacks.
namespace failing {
std::vector<uint8_t> bytes;
size_t readableBytes = 0;
size_t position = 0;
void* open(const ModuleSource&, ModuleName) {
    position = 0;
    return &bytes;
}
void close(void*) {}
int32_t read(void* destination, int32_t count, void*) {
    const size_t end = readableBytes < bytes.size() ? readableBytes : bytes.size();
    const size_t n = position >= end ? 0 : std::min(size_t(count), end - position);
    std::memcpy(destination, bytes.data() + position, n);
    position += n;
    return int32_t(n);
}
void seek(void*, int32_t offset, uint8_t origin) {
    const int64_t base = origin == 1 ? int64_t(position) : origin == 2 ? int64_t(bytes.size()) : 0;
    position = size_t(std::clamp<int64_t>(base + offset, 0, int64_t(bytes.size())));
}
int32_t tell(void*) { return int32_t(position); }
} // namespace failing

TEST(LoaderLimits, AReadFailingBeforeTheEndFailsTheLoad) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    ModModule mod;
    std::strcpy(mod.signature, "M.K.");
    addModPattern(mod);
    mod.samples[0].values.assign(600, 7);
    // Where the reads begin to fail: in the header (a MOD is known by bytes
    // 1080..1083, so its header cannot fail unseen), in the patterns, then
    // counted from the end: in the sample data, the last byte.
    const struct { const char* name; std::vector<uint8_t> bytes; size_t headerAt, patternAt; } files[] = {
        {"xm", writeXm(t.module), 100, 60 + 276 + 9 + 40},
        {"mod", writeMod(mod), 1084, 1084 + 100},
    };
    setFileCallbacks(failing::open, failing::close, failing::read, failing::seek, failing::tell);
    for (const auto& f : files) {
        failing::bytes = f.bytes;
        const size_t size = f.bytes.size();
        for (size_t readable : {f.headerAt, f.patternAt, size - 500, size - 1}) {
            SCOPED_TRACE(std::string(f.name) + " readable " + std::to_string(readable) + " of " + std::to_string(size));
            failing::readableBytes = readable;
            Song* song = songLoad(nullptr, nullptr);
            EXPECT_EQ(song, nullptr);
            EXPECT_STREQ(songLoadError(), "the file could not be read to its end");
            releaseSong(song);
        }
        failing::readableBytes = size;
        Song* song = songLoad(nullptr, nullptr);
        EXPECT_NE(song, nullptr) << f.name << ": " << songLoadError();
        releaseSong(song);
    }
}

TEST(Loader, InstrumentWithMoreThanSixteenSamples) {
    XmModule m;
    m.patterns.push_back(emptyPattern(4));
    m.instruments.emplace_back();
    XmInstrument& ins = m.instruments[0];
    ins.samples.assign(20, XmSample{});
    for (int i = 0; i < 20; i++) ins.samples[size_t(i)].values = {100 * i, 100 * i + 1};
    ins.samples[18].values = {1800, -1800, 900};
    ins.samples[18].volume = 33;
    for (int n = 0; n < 96; n++) ins.keymap[n] = uint8_t(n % 23); // 20..22 name no sample
    ins.keymap[48] = 18;
    m.instruments.push_back(simpleInstrument({5})); // after the 20 samples' data
    cellAt(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    cellAt(m, 0, 0, 1) = {21, 1, 0, 0, 0};          // map entry 20
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    const Instrument& a = l.song->instruments[0];
    EXPECT_EQ(a.sampleCount, 20);
    for (int i = 0; i < 20; i++) EXPECT_EQ(instrumentSample(&a, unsigned(i))->data[0], i == 18 ? 1800 : 100 * i) << i;
    EXPECT_EQ(instrumentSample(&a, 18)->length, 3u);
    EXPECT_EQ(instrumentSample(&a, 20), &emptySample);
    EXPECT_EQ(a.keymap[48], 18);
    EXPECT_EQ(l.sample(1).data[0], 5) << "the next instrument follows all 20 samples";

    songReset(l.song);
    songUpdate(l.song);
    EXPECT_EQ(l.song->channels[0].voice->sample, instrumentSample(&a, 18)) << "note 49 plays sample 18";
    EXPECT_EQ(l.song->channels[0].volume, 33);
    EXPECT_EQ(l.song->channels[1].voice->sample, &emptySample) << "a map entry past the samples plays silence";
}

TEST(Loader, AdpcmPackedSamples) {
    XmSample packed;
    packed.bits = 8;
    const int8_t table[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    std::memcpy(packed.adpcmTable, table, 16);
    packed.adpcmIndices = {1, 1, 2, 9, 15, 0, 3}; // deltas 1 1 2 -2 -128 0 4; odd: 4 packed bytes
    packed.loopMode = LOOP_FORWARD;
    packed.loopStart = 2;
    packed.loopLength = 5;
    XmModule m = oneSampleModule(packed);
    m.instruments.push_back(simpleInstrument({1234, -4321})); // read right only if the packed size is
    const std::vector<uint8_t> bytes = writeXm(m);
    Loaded l(bytes);
    ASSERT_NE(l.song, nullptr) << songLoadError();
    const Sample& s = l.sample();
    ASSERT_EQ(s.length, 7u);
    EXPECT_EQ(s.bits, 16);
    const int16_t expected[] = {256, 512, 1024, 512, -32256, -32256, -31232};
    for (int i = 0; i < 7; i++) EXPECT_EQ(s.data[i], expected[i]) << i;
    EXPECT_EQ(s.data[7], 1024) << "forward-loop guard: a copy of the loop start";
    EXPECT_EQ(l.sample(1).data[0], 1234);
    EXPECT_EQ(l.sample(1).data[1], -4321);

    // fault: the file ends after the table and two packed bytes
    const size_t secondInstrument = 263 + 40 + 2 * 2;
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - long(secondInstrument) - 2);
    Loaded c(cut);
    ASSERT_NE(c.song, nullptr) << songLoadError();
    EXPECT_EQ(c.sample().length, 4u) << "two packed bytes: four values";
    for (int i = 0; i < 4; i++) EXPECT_EQ(c.sample().data[i], expected[i]) << i;
}

TEST(Loader, OddByteLengthOfASixteenBitSample) {
    XmSample odd;
    odd.values = {300, -300, 600};
    odd.storedBytesOverride = 7; // three values and one byte more
    XmModule m = oneSampleModule(odd);
    m.instruments[0].samples.push_back(XmSample{});
    m.instruments[0].samples[1].values = {77, 88};
    m.instruments.push_back(simpleInstrument({44, 55}));
    Loaded l(writeXm(m));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    EXPECT_EQ(l.sample(0, 0).length, 3u);
    EXPECT_EQ(l.sample(0, 0).data[2], 600);
    EXPECT_EQ(l.sample(0, 1).data[0], 77) << "the next sample starts after the odd byte";
    EXPECT_EQ(l.sample(0, 1).data[1], 88);
    EXPECT_EQ(l.sample(1).data[1], 55);
}

TEST(Loader, StoredPatternHeaderLength) {
    for (uint32_t length : {9u, 272u, 0u}) {
        XmModule m;
        m.channels = 2;
        m.orders = {0, 1};
        m.patterns = {emptyPattern(2, 4), emptyPattern(2, 8)};
        m.patterns[0].headerLength = length == 0 ? 9 : length;
        m.patterns[1].headerLength = length == 0 ? 9 : length;
        cellAt(m, 0, 3, 1) = {50, 1, 0x30, EFFECT_SPEED_TEMPO, 0x04};
        cellAt(m, 1, 7, 0) = {60, 1, 0, 0, 0};
        m.instruments.push_back(simpleInstrument({9}));
        std::vector<uint8_t> bytes = writeXm(m);
        if (length == 0) bytes[60 + 276] = 0; // fault: a header length below the 9 bytes it has
        Loaded l(bytes);
        ASSERT_NE(l.song, nullptr) << length;
        EXPECT_EQ(l.song->patterns[0].cells[3 * 2 + 1].note, 50) << length;
        EXPECT_EQ(l.song->patterns[0].cells[3 * 2 + 1].effectParam, 4) << length;
        EXPECT_EQ(l.song->patterns[1].rowCount, 8) << length;
        EXPECT_EQ(l.song->patterns[1].cells[7 * 2].note, 60) << length;
        EXPECT_EQ(l.sample().data[0], 9) << length;
    }
}

TEST(Loader, OlderLayoutsReadAsTheyWereWritten) {
    // 1.02 and 1.03 store the instruments and sample headers before the
    // patterns and all sample data after them (1.02 a pattern's row count
    // less one in a byte): the same song in each layout loads the same. A
    // pattern of 256 rows takes the byte's largest value.
    XmModule m;
    m.channels = 2;
    m.orders = {0, 1};
    m.patterns = {emptyPattern(2, 256), emptyPattern(2, 8)};
    cellAt(m, 0, 255, 1) = {50, 2, 0x30, EFFECT_SPEED_TEMPO, 0x04};
    cellAt(m, 1, 7, 0) = {60, 1, 0, 0, 0};
    m.instruments = {simpleInstrument({9, -9, 7}), simpleInstrument({5, 6})};
    m.instruments[1].samples.push_back(m.instruments[1].samples[0]);
    m.instruments[1].samples[1].values = {-3, 3, -3, 3};
    m.instruments[1].samples[1].bits = 8;
    m.trackerName = "FastTracker v2.00";
    for (uint16_t version : {0x0102, 0x0103, 0x0104}) {
        SCOPED_TRACE(version);
        m.version = version;
        Loaded l(writeXm(m));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        EXPECT_EQ(l.song->patterns[0].rowCount, 256);
        EXPECT_EQ(l.song->patterns[0].cells[255 * 2 + 1].note, 50);
        EXPECT_EQ(l.song->patterns[0].cells[255 * 2 + 1].effectParam, 4);
        EXPECT_EQ(l.song->patterns[1].rowCount, 8);
        EXPECT_EQ(l.song->patterns[1].cells[7 * 2].note, 60);
        ASSERT_EQ(l.sample(0).length, 3u);
        EXPECT_EQ(l.sample(0).data[2], 7);
        ASSERT_EQ(l.sample(1, 0).length, 2u);
        EXPECT_EQ(l.sample(1, 0).data[1], 6);
        ASSERT_EQ(l.sample(1, 1).length, 4u);
        EXPECT_EQ(l.sample(1, 1).data[3], 3 * 256);
        // Only FastTracker 2 wrote the older layouts (the builder's title is NUL-padded, ModPlug's mark).
        EXPECT_EQ(l.song->writer, version < 0x0104 ? Writer::fastTracker2 : Writer::modPlug);
    }
}

TEST(Loader, TheOldestFormatVersionsAreRefusedSayingSo) {
    for (uint16_t version : {0x0100, 0x0101}) {
        XmModule m;
        m.patterns.push_back(emptyPattern(4));
        m.version = version;
        Loaded l(writeXm(m));
        EXPECT_EQ(l.song, nullptr) << version;
        EXPECT_STREQ(songLoadError(), version == 0x0100 ? "XM format version 1.00 is not supported (1.02 to 1.04 are read)"
                                                        : "XM format version 1.01 is not supported (1.02 to 1.04 are read)");
    }
}

namespace {
// A module's bytes with its patterns packed as trackers write them: each
// cell a mask of the fields that are not 0, or all five bytes behind its
// note when `unpacked` says so for it.
std::vector<uint8_t> packedXm(XmModule m, bool (*unpacked)(size_t cell)) {
    const std::vector<XmPattern> patterns = m.patterns;
    m.storedPatternsOverride = int(patterns.size());
    m.patterns.clear();
    std::vector<uint8_t> out = writeXm(m);
    size_t index = 0;
    for (const XmPattern& p : patterns) {
        std::vector<uint8_t> data;
        for (int i = 0; i < p.rows * m.channels; i++, index++) {
            const NoteCell c = i < int(p.cells.size()) ? p.cells[size_t(i)] : NoteCell{};
            const uint8_t fields[5] = {c.note, c.instrument, c.volumeColumn, c.effect, c.effectParam};
            if (c.note > 0 && c.note < 0x80 && unpacked(index)) {
                data.insert(data.end(), fields, fields + 5);
                continue;
            }
            uint8_t mask = 0x80;
            for (int f = 0; f < 5; f++)
                if (fields[f]) mask |= uint8_t(1 << f);
            data.push_back(mask);
            for (int f = 0; f < 5; f++)
                if (fields[f]) data.push_back(fields[f]);
        }
        for (uint8_t b : {9, 0, 0, 0, 0, p.rows & 255, p.rows >> 8, int(data.size() & 255), int(data.size() >> 8)}) out.push_back(b);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

Song* loadBytes(const std::vector<uint8_t>& bytes, bool factsOnly) {
    return songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr, RuleSet::intro, nullptr, factsOnly);
}

// Every cell of a song opened for its facts: the full load's where that one
// steers the song, else empty; a pattern without such a cell has none.
void expectFlowCellsOf(const Song* full, const Song* facts) {
    ASSERT_EQ(facts->patternCount, full->patternCount);
    for (int p = 0; p < full->patternCount; p++) {
        const Pattern& all = full->patterns[p];
        const Pattern& kept = facts->patterns[p];
        ASSERT_EQ(kept.rowCount, all.rowCount) << "pattern " << p;
        const size_t cells = size_t(all.rowCount) * size_t(full->channelCount);
        const bool steers = all.cells && std::any_of(all.cells, all.cells + cells, steersFlow);
        EXPECT_EQ(kept.cells != nullptr, steers) << "pattern " << p;
        if (!kept.cells) continue;
        for (size_t i = 0; i < cells; i++) {
            const NoteCell expected = steersFlow(all.cells[i]) ? all.cells[i] : NoteCell{};
            EXPECT_EQ(std::memcmp(&kept.cells[i], &expected, sizeof expected), 0) << "pattern " << p << " cell " << i;
        }
    }
}
} // namespace

// Opened for its facts, an XM keeps the cells that steer its flow alone:
// cells packed every way (empty, masked, five plain bytes; long runs of empty
// ones), steering effects beside notes and beside effects that do not steer,
// a pattern without any, and the file cut inside its last cells.
TEST(Loader, OpenedForItsFactsAnXmKeepsOnlyTheCellsThatSteer) {
    XmModule m;
    m.channels = 3;
    m.orders = {0, 1, 2};
    for (int p = 0; p < 3; p++) m.patterns.push_back(emptyPattern(3, 64));
    const NoteCell kinds[] = {
        {0, 0, 0, EFFECT_POSITION_JUMP, 2}, {0, 0, 0, EFFECT_PATTERN_BREAK, 0x10}, {61, 1, 0x20, EFFECT_SPEED_TEMPO, 3},
        {0, 0, 0, EFFECT_SPEED_TEMPO, 0x90}, {0, 0, 0, EFFECT_SPEED_TEMPO, 0}, {0, 0, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_LOOP << 4},
        {12, 2, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_LOOP << 4 | 3}, {0, 0, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_DELAY << 4 | 2},
        {0, 0, 0, EFFECT_EXTENDED, EXTENDED_SET_FINETUNE << 4 | 5}, {0, 0, 0, EFFECT_EXTENDED, EXTENDED_NOTE_DELAY << 4 | 2},
        {30, 1, 0x40, EFFECT_VOLUME_SLIDE, 0x05}, {40, 0, 0, 0, 0}, {0, 3, 0x10, 0, 0}, {97, 0, 0, 0, 0}, {0, 0, 0, 0, 0x33},
    };
    uint32_t seed = 7;
    for (size_t i = 0; i < m.patterns[0].cells.size(); i++) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t pick = seed >> 16;
        const bool emptyRun = (i / 24) % 2 == 1; // every other 24 cells empty
        if (!emptyRun && pick % 3 == 0) m.patterns[0].cells[i] = kinds[pick / 3 % (sizeof kinds / sizeof kinds[0])];
    }
    m.patterns[1].cells[5] = {40, 1, 0, EFFECT_VIBRATO, 0x44}; // nothing that steers
    m.patterns[2].cells[64 * 3 - 2] = {0, 0, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_DELAY << 4 | 1};
    m.patterns[2].cells[64 * 3 - 1] = {50, 2, 0x30, EFFECT_PATTERN_BREAK, 0x20};
    const std::vector<uint8_t> whole = packedXm(m, [](size_t cell) { return cell % 5 == 1; });
    for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(4), size_t(6), size_t(9), size_t(200)}) {
        SCOPED_TRACE("cut by " + std::to_string(cut));
        const std::vector<uint8_t> bytes(whole.begin(), whole.end() - long(cut));
        Song* full = loadBytes(bytes, false);
        Song* facts = loadBytes(bytes, true);
        ASSERT_NE(full, nullptr);
        ASSERT_NE(facts, nullptr);
        expectFlowCellsOf(full, facts);
        releaseSong(full);
        releaseSong(facts);
    }
}

// So a MOD, of four and of eight channels (the MOD's F00 is no effect), the
// file cut inside its last pattern.
TEST(Loader, OpenedForItsFactsAModKeepsOnlyTheCellsThatSteer) {
    const ModCell kinds[] = {
        {0, 0, 0xB, 1}, {428, 1, 0xD, 0x12}, {0, 0, 0xF, 4}, {0, 0, 0xF, 0x7D}, {0, 0, 0xF, 0}, {0, 0, 0xE, 0x60},
        {214, 2, 0xE, 0x63}, {0, 0, 0xE, 0xE1}, {0, 0, 0xE, 0x54}, {320, 1, 0xA, 0x02}, {0, 0, 0xA, 0}, {570, 3, 0, 0},
    };
    for (int channels : {4, 8}) {
        ModModule m;
        std::strcpy(m.signature, channels == 4 ? "M.K." : "8CHN");
        m.channels = channels;
        for (int p = 0; p < 3; p++) addModPattern(m);
        m.orders = {0, 1, 2};
        uint32_t seed = 11;
        for (int row = 0; row < 64; row++)
            for (int c = 0; c < channels; c++) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t pick = seed >> 16;
                if (pick % 3 == 0) modCell(m, 0, row, c) = kinds[pick / 3 % (sizeof kinds / sizeof kinds[0])];
            }
        modCell(m, 1, 9, 1) = {428, 1, 0x4, 0x44}; // nothing that steers
        modCell(m, 2, 63, channels - 1) = {0, 0, 0xD, 0};
        const std::vector<uint8_t> whole = writeMod(m);
        for (size_t cut : {size_t(0), size_t(3), size_t(300)}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, cut by " + std::to_string(cut));
            const std::vector<uint8_t> bytes(whole.begin(), whole.end() - long(cut));
            Song* full = loadBytes(bytes, false);
            Song* facts = loadBytes(bytes, true);
            ASSERT_NE(full, nullptr);
            ASSERT_NE(facts, nullptr);
            ASSERT_EQ(facts->channelCount, channels);
            expectFlowCellsOf(full, facts);
            releaseSong(full);
            releaseSong(facts);
        }
    }
}
