// The IT reader: the header and its message, orders, packed patterns with
// their kept masks and last values, the commands and volume column as the
// engine's, samples of every kind (compressed too), instruments of both
// layouts, and damaged files.
#include "it_builder.h"
#include "xm_builder.h"

#include "music/load_common.h"
#include "music/loader.h"
#include "music/mixer.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {
ItSample rampSample(int values = 100, bool looped = true) {
    ItSample s;
    for (int i = 0; i < values; i++) s.values.push_back(i - values / 2);
    if (looped) s.loopEnd = uint32_t(values);
    return s;
}

ItModule oneSampleModule() {
    ItModule m;
    m.addPattern();
    m.samples.push_back(rampSample());
    return m;
}

struct Loaded {
    LoadError error{}; // before the song: the load writes it
    Song* song;
    explicit Loaded(const std::vector<uint8_t>& bytes, bool factsOnly = false, RuleSet rules = RuleSet::tracker)
        : song(songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr, rules, &error, factsOnly)) {}
    ~Loaded() { releaseSong(song); }
    const Sample& sample(int instrument = 0, int k = 0) const { return *instrumentSample(&song->instruments[instrument], unsigned(k)); }
    const NoteCell& cell(int pattern, int row, int channel) const {
        return song->patterns[pattern].cells[row * song->channelCount + channel];
    }
};
} // namespace

TEST(It, ReadsTheHeaderAndTheMessage) {
    ItModule m = oneSampleModule();
    m.title = "a title of twenty-five ch";
    m.speed = 40; // IT's speeds go past 31
    m.tempo = 150;
    m.globalVolume = 96;
    m.createdWith = 0x0217;
    m.message = "first line\rsecond";
    m.cell(0, 0, 2).note = 60;
    m.pans[0] = 0;
    m.pans[1] = 64;
    m.pans[2] = 100; // surround: the centre
    Loaded l(writeIt(m));
    ASSERT_NE(l.song, nullptr) << l.error.reason;
    EXPECT_EQ(l.song->format, ModuleFormat::it);
    EXPECT_STREQ(l.song->title, "a title of twenty-five ch");
    EXPECT_STREQ(l.song->trackerName, "Impulse Tracker 2.17");
    EXPECT_EQ(l.song->writer, Writer::impulseTracker);
    EXPECT_EQ(l.song->defaultSpeed, 40);
    EXPECT_EQ(l.song->defaultBpm, 150);
    EXPECT_EQ(l.song->initialGlobalVolume, 48);
    EXPECT_EQ(l.song->channelCount, 3); // up to the last channel a pattern names
    EXPECT_EQ(l.song->channelPans[0], 0);
    EXPECT_EQ(l.song->channelPans[1], 255);
    EXPECT_EQ(l.song->channelPans[2], panCentre);
    ASSERT_NE(l.song->impulse, nullptr);
    EXPECT_STREQ(l.song->impulse->message, "first line\nsecond");
    EXPECT_EQ(l.song->impulse->flags & IMPULSE_INSTRUMENTS, 0);

    m.flags = 0; // mono: every channel in the centre
    m.createdWith = 0x5117;
    Loaded mono(writeIt(m));
    ASSERT_NE(mono.song, nullptr) << mono.error.reason;
    EXPECT_EQ(mono.song->channelPans[0], panCentre);
    EXPECT_STREQ(mono.song->trackerName, "OpenMPT 1.17");
    EXPECT_EQ(mono.song->writer, Writer::otherIt);
}

TEST(It, OrdersKeepTheirSkipMarkersAndEndAtTheEndMarker) {
    ItModule m = oneSampleModule();
    m.addPattern();
    m.orders = {0, 254, 1, 255, 0};
    Loaded l(writeIt(m));
    ASSERT_NE(l.song, nullptr) << l.error.reason;
    EXPECT_EQ(l.song->songLength, 3);
    EXPECT_TRUE(l.song->ordersHaveSkipMarkers);
    EXPECT_EQ(l.song->orders[1], orderSkipMarker);

    m.orders = {254, 255};
    EXPECT_EQ(loadXm(writeIt(m)), nullptr);
    EXPECT_STREQ(songLoadError(), "empty order list");
}

// The same cells packed with and without the channels' kept masks and last
// values read alike; a pattern keeps its row count.
TEST(It, PackedPatternsReadAlikeWithKeptMasksAndLastValues) {
    ItModule m = oneSampleModule();
    m.patterns.clear();
    m.addPattern(4, 100);
    for (int r = 0; r < 100; r++)
        for (int c = 0; c < 4; c++) {
            if ((r + c) % 3 == 0) continue;
            ItCell& cell = m.cell(0, r, c);
            cell.note = r % 4 ? 48 + c : -1;
            cell.instrument = r % 5 ? 1 : -1;
            cell.volume = r % 2 ? 32 : -1;
            if (r % 7) {
                cell.command = 4; // D
                cell.info = uint8_t(r % 6 ? 0x01 : 0x10);
            }
        }
    m.compact = false;
    const std::vector<uint8_t> plain = writeIt(m);
    m.compact = true;
    const std::vector<uint8_t> packed = writeIt(m);
    ASSERT_LT(packed.size(), plain.size());
    Loaded a(plain), b(packed);
    ASSERT_NE(a.song, nullptr) << a.error.reason;
    ASSERT_NE(b.song, nullptr) << b.error.reason;
    EXPECT_EQ(b.song->patterns[0].rowCount, 100);
    EXPECT_EQ(std::memcmp(a.song->patterns[0].cells, b.song->patterns[0].cells, 100 * 4 * sizeof(NoteCell)), 0);
    EXPECT_EQ(b.cell(0, 1, 0).note, 48 - 11);
    EXPECT_EQ(b.cell(0, 1, 0).volumeColumn, volumeColumnZeroVolume + 32);
}

TEST(It, NotesCommandsAndTheVolumeColumnBecomeTheEngines) {
    struct Case {
        ItCell cell;
        NoteCell want;
        const char* what;
    };
    const Case cases[] = {
        {{60, 1, -1, 0, 0}, {49, 1, 0, 0, 0}, "C-5 is the engine's C-4"},
        {{12, -1, -1, 0, 0}, {1, 0, 0, 0, 0}, "C-1, the first note"},
        {{11, -1, -1, 0, 0}, {0, 0, 0, 0, 0}, "octave 0: none"},
        {{255, -1, -1, 0, 0}, {NOTE_KEY_OFF, 0, 0, 0, 0}, "note off"},
        {{254, -1, -1, 0, 0}, {NOTE_CUT, 0, 0, 0, 0}, "note cut"},
        {{200, -1, -1, 0, 0}, {NOTE_FADE, 0, 0, 0, 0}, "note fade"},
        {{-1, -1, -1, 19, 0x77}, {0, 0, 0, EFFECT_NOTE_ACTION, 7}, "S77"},
        {{-1, -1, -1, 3, 0x20}, {0, 0, 0, EFFECT_PATTERN_BREAK, 0x32}, "C20: row 32, in hexadecimal"},
        {{-1, -1, -1, 24, 0x80}, {0, 0, 0, EFFECT_SET_PANNING, 0x80}, "X80: the centre"},
        {{-1, -1, -1, 22, 0x80}, {0, 0, 0, EFFECT_GLOBAL_VOLUME, 0x80}, "V80: full, as written (0..128)"},
        {{-1, -1, -1, 16, 0x40}, {0, 0, 0, EFFECT_PANNING_SLIDE, 0x04}, "P40 slides left"},
        {{-1, -1, -1, 23, 0x10}, {0, 0, 0, EFFECT_GLOBAL_VOLUME_SLIDE, 0x10}, "W10"},
        {{-1, -1, -1, 4, 0x0F}, {0, 0, 0, EFFECT_VOLUME_SLIDE, 0x0F}, "D0F, as an S3M's"},
        {{-1, -1, 64, 0, 0}, {0, 0, 0x50, 0, 0}, "volume 64"},
        {{-1, -1, 67, 0, 0}, {0, 0, volumeColumnByte(VOLUME_FINE_SLIDE_UP, 2), 0, 0}, "a2"},
        {{-1, -1, 80, 0, 0}, {0, 0, volumeColumnByte(VOLUME_FINE_SLIDE_DOWN, 5), 0, 0}, "b5"},
        {{-1, -1, 94, 0, 0}, {0, 0, volumeColumnByte(VOLUME_SLIDE_UP, 9), 0, 0}, "c9"},
        {{-1, -1, 96, 0, 0}, {0, 0, volumeColumnByte(VOLUME_SLIDE_DOWN, 1), 0, 0}, "d1"},
        {{-1, -1, 107, 0, 0}, {0, 0, 0, EFFECT_PORTA_DOWN, 8}, "e2: E08"},
        {{-1, -1, 115 + 3, 0, 0}, {0, 0, 0, EFFECT_PORTA_UP, 12}, "f3: F0C"},
        {{-1, -1, 128 + 16, 0, 0}, {0, 0, 0, EFFECT_SET_PANNING, 64}, "p16 in the effect column"},
        {{-1, -1, 128 + 64, 1, 3}, {0, 0, volumeColumnByte(VOLUME_SET_PANNING, 15), EFFECT_SPEED_TEMPO, 3}, "p64 beside an effect"},
        {{-1, -1, 196, 0, 0}, {0, 0, 0, EFFECT_TONE_PORTA, 8}, "g3: G08"},
        {{-1, -1, 205, 0, 0}, {0, 0, volumeColumnByte(VOLUME_VIBRATO, 2), 0, 0}, "h2"},
    };
    ItModule m = oneSampleModule();
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) m.cell(0, int(k), 0) = cases[k].cell;
    Loaded l(writeIt(m));
    ASSERT_NE(l.song, nullptr) << l.error.reason;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const NoteCell& got = l.cell(0, int(k), 0);
        const NoteCell& want = cases[k].want;
        EXPECT_EQ(got.note, want.note) << cases[k].what;
        EXPECT_EQ(got.instrument, want.instrument) << cases[k].what;
        EXPECT_EQ(got.volumeColumn, want.volumeColumn) << cases[k].what;
        EXPECT_EQ(got.effect, want.effect) << cases[k].what;
        EXPECT_EQ(got.effectParam, want.effectParam) << cases[k].what;
    }
}

TEST(It, ReadsSamplesOfEveryKind) {
    ItModule m;
    m.addPattern();
    ItSample plain8 = rampSample(100, false);
    plain8.isSigned = false;
    plain8.pan = 16;
    plain8.c5Speed = 22050;
    plain8.name = "twenty-six characters, all";
    ItSample wide = rampSample(50, true);
    for (int& v : wide.values) v *= 300;
    wide.sixteenBit = true;
    wide.pingPong = true;
    wide.loopStart = 10;
    wide.sustainStart = 5;
    wide.sustainEnd = 20;
    ItSample quiet = rampSample(100, false);
    quiet.globalVolume = 32;
    quiet.vibrato[0] = 10;
    quiet.vibrato[1] = 20;
    quiet.vibrato[3] = 2;
    m.samples = {plain8, wide, quiet};
    Loaded l(writeIt(m));
    ASSERT_NE(l.song, nullptr) << l.error.reason;
    ASSERT_EQ(l.song->instrumentCount, 3);
    const Sample& a = l.sample(0);
    EXPECT_EQ(a.length, 100u);
    EXPECT_EQ(a.loopMode, LOOP_NONE);
    EXPECT_EQ(a.data[0], -50 * 256);
    EXPECT_EQ(a.data[99], 49 * 256);
    EXPECT_EQ(a.panning, 64);
    EXPECT_EQ(a.c4Speed, 22050u);
    EXPECT_STREQ(a.name, "twenty-six characters, al");
    const Sample& b = l.sample(1);
    EXPECT_EQ(b.loopMode, LOOP_PINGPONG);
    EXPECT_EQ(b.loopStart, 10u);
    EXPECT_EQ(b.loopLength, 40u);
    EXPECT_EQ(b.data[1], (1 - 25) * 300);
    EXPECT_EQ(b.sustainMode, LOOP_FORWARD);
    EXPECT_EQ(b.sustainStart, 5u);
    EXPECT_EQ(b.sustainLength, 15u);
    EXPECT_EQ(b.panning, sampleWithoutPan);
    const Sample& c = l.sample(2);
    EXPECT_EQ(c.globalVolume, 32);
    EXPECT_EQ(c.data[0], -50 * 256 / 2); // the global volume is in the values
    EXPECT_EQ(c.vibratoSpeed, 10);
    EXPECT_EQ(c.vibratoDepth, 20);
    EXPECT_EQ(c.vibratoType, 2);
    // Its vibrato is the engine's auto-vibrato of the instrument that plays
    // it; without a rate the depth never grows: none.
    EXPECT_EQ(l.song->instruments[2].vibratoDepth, 0);
    m.samples[2].vibrato[2] = 40; // rate: the depth grows by 40/256 a tick
    Loaded rated(writeIt(m));
    ASSERT_NE(rated.song, nullptr) << rated.error.reason;
    const Instrument& vibrating = rated.song->instruments[2];
    EXPECT_EQ(vibrating.vibratoRate, 10);
    EXPECT_EQ(vibrating.vibratoDepth, 20);
    EXPECT_EQ(vibrating.vibratoSweep, 20 * 256 / 40);
    EXPECT_EQ(vibrating.vibratoType, 1); // square
}

// Compressed samples (IT 2.14 and 2.15's) read as the values they were made from,
// through changes of the bit width either way.
TEST(It, CompressedSamplesReadAsTheirValues) {
    for (bool sixteen : {false, true})
        for (bool doubleDelta : {false, true}) {
            SCOPED_TRACE(std::string(sixteen ? "16-bit" : "8-bit") + (doubleDelta ? ", 2.15" : ", 2.14"));
            std::vector<int> values;
            const int count = sixteen ? 0x3000 : 3000;
            for (int i = 0; i < count; i++)
                values.push_back(i % 200 < 100 ? (i % 7) - 3 : sixteen ? int((i * 7919) % 65536) - 32768 : int((i * 37) % 256) - 128);
            ItModule m;
            m.addPattern();
            ItSample s;
            s.values = values;
            s.sixteenBit = sixteen;
            s.compressed = true;
            s.doubleDelta = doubleDelta;
            m.samples = {s};
            const std::vector<uint8_t> bytes = writeIt(m);
            Loaded l(bytes);
            ASSERT_NE(l.song, nullptr) << l.error.reason;
            const Sample& got = l.sample(0);
            ASSERT_EQ(got.length, values.size());
            int wrong = 0;
            for (size_t k = 0; k < values.size(); k++) wrong += got.data[k] != (sixteen ? values[k] : values[k] * 256);
            EXPECT_EQ(wrong, 0);
            EXPECT_LT(bytes.size(), 0xC0 + values.size() * (sixteen ? 2 : 1)) << "the small deltas take fewer bits";
        }
}

// A stereo sample's right channel follows its left one: as many values,
// or (compressed) the right channel's blocks after all of the left's. Both
// are read, the right as a sample of the same length, loops and global
// volume, and the copy that plays while the key is down has its own right
// channel; by the intro's rules the left one alone is kept. The samples are
// longer than a compressed block.
TEST(It, StereoSamplesKeepTheirRightChannel) {
    struct Kind {
        const char* name;
        bool sixteen, compressed, doubleDelta;
    };
    const Kind kinds[] = {{"8-bit", false, false, false},         {"16-bit", true, false, false},
                          {"8-bit 2.14", false, true, false},     {"16-bit 2.14", true, true, false},
                          {"8-bit 2.15", false, true, true},      {"16-bit 2.15", true, true, true}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const int scale = kind.sixteen ? 256 : 1, count = kind.sixteen ? 0x4000 + 300 : 0x8000 + 300;
        ItSample s;
        for (int i = 0; i < count; i++) {
            s.values.push_back((i % 50 + 10) * scale);
            s.rightValues.push_back(-(i % 30 + 1) * scale);
        }
        s.sixteenBit = kind.sixteen;
        s.compressed = kind.compressed;
        s.doubleDelta = kind.doubleDelta;
        s.loopStart = 100;
        s.loopEnd = uint32_t(count);
        s.sustainStart = 10;
        s.sustainEnd = 40;
        s.globalVolume = 32;
        ItModule m;
        m.addPattern();
        m.samples = {s};
        for (RuleSet rules : {RuleSet::tracker, RuleSet::intro}) {
            Loaded l(writeIt(m), false, rules);
            ASSERT_NE(l.song, nullptr) << l.error.reason;
            const Sample& left = l.sample();
            ASSERT_EQ(left.length, uint32_t(count));
            EXPECT_EQ(left.data[count - 1], ((count - 1) % 50 + 10) * 128) << "half its value: the sample's global volume";
            if (rules == RuleSet::intro) {
                EXPECT_EQ(left.right, nullptr);
                ASSERT_NE(left.sustained, nullptr);
                EXPECT_EQ(left.sustained->right, nullptr);
                continue;
            }
            ASSERT_NE(left.right, nullptr);
            const Sample& right = *left.right;
            ASSERT_EQ(right.length, uint32_t(count));
            EXPECT_EQ(right.loopStart, 100u);
            EXPECT_EQ(right.loopMode, LOOP_FORWARD);
            int wrong = 0;
            for (int i = 0; i < count; i++) wrong += right.data[i] != -(i % 30 + 1) * 128;
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(right.data[count], right.data[100]) << "its own loop guard";
            ASSERT_NE(left.sustained, nullptr);
            const Sample* held = left.sustained->right;
            ASSERT_NE(held, nullptr) << "the sustain loop plays in stereo";
            EXPECT_EQ(held->length, 40u);
            EXPECT_EQ(held->loopStart, 10u);
            EXPECT_EQ(held->data[39], -10 * 128);
            EXPECT_EQ(held->data[40], held->data[10]) << "the copy's own guard";
        }
    }
}

// By the tracker's rules a stereo sample's left channel sounds on the left
// alone and its right channel on the right, as openmpt123 renders it (xmp
// plays the left channel on both sides), while the key is down in the
// sustain loop and after it; by the intro's rules its left channel plays on
// both sides (its note off silences it there). Every mixer path gives the same bytes.
TEST(It, StereoSamplesPlayEachChannelOnItsSide) {
    const auto render = [](RuleSet rules, MixerPath path, bool release) {
        ItModule m;
        m.addPattern();
        ItSample s;
        s.values.assign(3000, 100);
        s.rightValues.assign(3000, -40);
        s.loopStart = 2000;
        s.loopEnd = 3000;
        s.sustainStart = 0;
        s.sustainEnd = 500;
        m.samples = {s};
        m.pans[0] = 16; // left of centre: both sides hear it
        m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
        if (release) m.cell(0, 1, 0) = {255, -1, -1, 0, 0};
        std::vector<uint8_t> bytes = writeIt(m);
        LoadError error{};
        Song* song = songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr, rules, &error, false);
        EXPECT_NE(song, nullptr) << error.reason;
        std::vector<int16_t> pcm;
        if (!song) return pcm;
        songReset(song);
        song->mixerPath = path;
        std::vector<float> mix(size_t(blockFrames) * 2);
        std::vector<int16_t> block(size_t(blockFrames) * 2);
        for (int b = 0; b < 10; b++) {
            PositionRecord r{};
            fillBlock(song, mix.data(), block.data(), r);
            pcm.insert(pcm.end(), block.begin(), block.end());
        }
        releaseSong(song);
        return pcm;
    };
    const std::vector<int16_t> intro = render(RuleSet::intro, MixerPath::portable, false);
    ASSERT_FALSE(intro.empty());
    EXPECT_GT(intro[intro.size() - 2], 0);
    EXPECT_GT(intro.back(), 0);
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "the key down");
        const std::vector<int16_t> tracker = render(RuleSet::tracker, MixerPath::portable, release);
        ASSERT_FALSE(tracker.empty());
        const int16_t left = tracker[tracker.size() - 2], right = tracker.back();
        EXPECT_GT(left, 0);
        EXPECT_LT(right, 0);
        EXPECT_NEAR(double(-right) / left, 0.4 * 64 / 191, 0.01) << "pan 64 of 255: each side its own values";
        for (MixerPath path : {MixerPath::sse2, MixerPath::avx2}) {
            if (!mixerPathAvailable(path)) continue;
            EXPECT_EQ(render(RuleSet::tracker, path, release), tracker) << mixerPathName(path);
        }
    }
}

TEST(It, InstrumentsNameTheSongsSamplesThroughTheirTables) {
    ItModule m = oneSampleModule();
    m.samples.push_back(rampSample(60));
    m.samples.push_back(rampSample(70));
    ItInstrument split(1);
    for (int n = 60; n < 120; n++) split.noteSample[n] = 3; // C-5 and up: sample 3
    split.noteSample[30] = 0;                                 // no sample
    split.name = "split";
    split.newNoteAction = NNA_FADE;
    split.duplicateCheck = DUPLICATE_SAMPLE;
    split.duplicateAction = DUPLICATE_NOTE_OFF;
    split.fadeout = 256;
    split.pitchPanSeparation = -8;
    split.globalVolume = 100;
    split.defaultPan = 16;
    split.cutoff = 128 | 90;
    split.volume.flags = 1 | 2 | 4;
    split.volume.points = {{0, 64}, {10, 32}, {20, 48}, {30, 0}};
    split.volume.loopStart = 1;
    split.volume.loopEnd = 2;
    split.volume.sustainStart = split.volume.sustainEnd = 1;
    split.pan.flags = 1;
    split.pan.points = {{0, uint8_t(-32)}, {5, 32}};
    ItInstrument second(2);
    m.instruments = {split, second};
    Loaded l(writeIt(m));
    ASSERT_NE(l.song, nullptr) << l.error.reason;
    ASSERT_EQ(l.song->instrumentCount, 2);
    ASSERT_EQ(l.song->sharedSampleCount, 3);
    const Instrument& ins = l.song->instruments[0];
    EXPECT_STREQ(ins.name, "split");
    EXPECT_EQ(ins.sampleCount, 2);
    EXPECT_EQ(instrumentSample(&ins, ins.keymap[0]), l.song->sharedSamples[0]); // C-1
    EXPECT_EQ(instrumentSample(&ins, ins.keymap[60 - 12]), l.song->sharedSamples[2]);
    EXPECT_EQ(instrumentSample(&ins, ins.keymap[30 - 12]), &emptySample);
    EXPECT_EQ(instrumentSample(&l.song->instruments[1], 0), l.song->sharedSamples[1]);
    EXPECT_EQ(ins.fadeout, 256 * 64);
    EXPECT_EQ(ins.volumeEnvelopeFlags, ENVELOPE_ON | ENVELOPE_LOOP | ENVELOPE_SUSTAIN);
    EXPECT_EQ(ins.volumePointCount, 4);
    EXPECT_EQ(ins.volumeEnvelope[1].pointTick, 10);
    EXPECT_EQ(ins.volumeEnvelope[1].pointValue, 32);
    EXPECT_EQ(ins.volumeSustainPoint, 1);
    EXPECT_EQ(ins.panningEnvelope[0].pointValue, 0);
    EXPECT_EQ(ins.panningEnvelope[1].pointValue, 64);
    ASSERT_NE(ins.impulse, nullptr);
    EXPECT_EQ(ins.impulse->newNoteAction, NNA_FADE);
    EXPECT_EQ(ins.impulse->duplicateCheck, DUPLICATE_SAMPLE);
    EXPECT_EQ(ins.impulse->duplicateAction, DUPLICATE_NOTE_OFF);
    EXPECT_EQ(ins.impulse->pitchPanSeparation, -8);
    EXPECT_EQ(ins.impulse->globalVolume, 100);
    EXPECT_EQ(ins.impulse->defaultPan, 16);
    EXPECT_EQ(ins.impulse->cutoff, 90);
    EXPECT_EQ(ins.impulse->resonance, impulseNoFilter);
    EXPECT_EQ(ins.impulse->volume.sustainEnd, 1);
    EXPECT_EQ(ins.impulse->pan.values[0], -32);

    // The old layout: a volume envelope of byte points, fade-out of 512.
    m.oldInstruments = true;
    Loaded old(writeIt(m));
    ASSERT_NE(old.song, nullptr) << old.error.reason;
    const Instrument& o = old.song->instruments[0];
    EXPECT_EQ(o.volumePointCount, 4);
    EXPECT_EQ(o.volumeEnvelope[2].pointValue, 48);
    EXPECT_EQ(o.impulse->newNoteAction, NNA_FADE);
    EXPECT_EQ(o.fadeout, 256 * 2 * 64 > 0xFFFF ? 0xFFFF : 256 * 2 * 64);
    EXPECT_EQ(o.panningEnvelopeFlags, 0);
}

// A song of samples alone plays its notes: the C-5 of a sample at 8363 Hz
// steps one value a frame at 8363 frames a second (within the periods' steps).
TEST(It, SampleModePlaysItsNotes) {
    ItModule m = oneSampleModule();
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    Loaded l(writeIt(m));
    ASSERT_NE(l.song, nullptr) << l.error.reason;
    songSetRate(l.song, 8363);
    songReset(l.song);
    songUpdate(l.song);
    ASSERT_NE(l.song->voices[0].sample, nullptr);
    const double step = l.song->voices[0].stepWhole + l.song->voices[0].stepFraction / 4294967296.0;
    EXPECT_NEAR(step, 1.0, 0.001);
}

// Every cut of a file loads what it holds or is refused with a reason, and
// what loads plays (under the sanitizers: no read or write out of bounds);
// the read for the facts alone takes the same cuts.
TEST(It, CutFilesLoadWhatTheyHoldOrSayWhy) {
    ItModule m = oneSampleModule();
    m.addPattern(4, 32);
    m.orders = {0, 1};
    for (int r = 0; r < 64; r += 3) m.cell(0, r, r % 4) = {24 + r, 1 + r % 2, r, uint8_t(1 + r % 26), uint8_t(r * 7)};
    ItSample packed = rampSample(500, false);
    packed.compressed = true;
    m.samples.push_back(packed);
    m.instruments = {ItInstrument(1), ItInstrument(2)};
    m.instruments[0].volume.flags = 1;
    m.instruments[0].volume.points = {{0, 64}, {8, 0}};
    m.message = "a message";
    const std::vector<uint8_t> whole = writeIt(m);
    for (size_t size = 4; size <= whole.size(); size += size < 0x400 ? 1 : 5) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        for (bool factsOnly : {false, true}) {
            Loaded l(cut, factsOnly);
            if (!l.song) {
                EXPECT_STRNE(l.error.reason, "") << size;
                continue;
            }
            songReset(l.song);
            for (int t = 0; t < 100; t++) songUpdate(l.song);
        }
    }
    // Offsets that point anywhere, even past the end of the file.
    std::vector<uint8_t> wild = whole;
    for (size_t at = 0xC0 + m.orders.size(); at < 0xC0 + m.orders.size() + 4 * 6; at += 4) wild[at + 3] = 0x7F;
    Loaded l(wild);
    EXPECT_NE(l.song, nullptr) << l.error.reason;
}

namespace {
// A loaded song stepped tick by tick; the voice of a channel as it plays.
struct Played : Loaded {
    explicit Played(const ItModule& m) : Loaded(writeIt(m)) {
        if (!song) return;
        songReset(song);
    }
    void ticks(int n) {
        for (int i = 0; i < n; i++) songUpdate(song);
    }
    const Voice& voice(int channel) const { return *song->channels[channel].voice; }
    double frequency(int channel) const {
        return (voice(channel).stepWhole + voice(channel).stepFraction / 4294967296.0) * song->rate;
    }
};
} // namespace

// Linear slides: each note's linear period from its sample's C5 speed;
// F01 slides 4 of the octave's 768 steps a tick. Without the header's flag,
// periods from the C5 speed, as an S3M's.
TEST(It, LinearSlidesTakeTheSamplesC5Speed) {
    ItModule m = oneSampleModule();
    m.samples[0].c5Speed = 16726;
    m.speed = 3;
    m.cell(0, 0, 0) = {60, 1, -1, 6, 0x01}; // F01
    Played linear(m);
    ASSERT_NE(linear.song, nullptr) << linear.error.reason;
    EXPECT_TRUE(linear.song->flags & SONG_LINEAR_FREQUENCIES);
    linear.ticks(1);
    EXPECT_NEAR(linear.frequency(0), 16726, 2);
    linear.ticks(2);
    EXPECT_NEAR(linear.frequency(0), 16726 * std::exp2(8.0 / 768), 2);
    m.flags = 1; // Amiga slides
    Played amiga(m);
    ASSERT_NE(amiga.song, nullptr) << amiga.error.reason;
    EXPECT_FALSE(amiga.song->flags & SONG_LINEAR_FREQUENCIES);
    amiga.ticks(1);
    EXPECT_NEAR(amiga.frequency(0), 16726, 16726 * 0.001);
}

// The channel's volume (the header's, Mxx, Nxy) and the instrument's global
// volume scale the voice's; both are full in the other formats.
TEST(It, ChannelAndInstrumentVolumesScaleTheVoice) {
    ItModule m = oneSampleModule();
    m.speed = 3;
    for (int c = 0; c < 4; c++) m.cell(0, 0, c) = {60, 1, -1, 0, 0};
    m.volumes[1] = 32;
    m.cell(0, 0, 2) = {60, 1, -1, 13, 16};   // M10
    m.cell(0, 0, 3) = {60, 1, -1, 14, 0x02}; // N02: down 2 a later tick
    m.cell(0, 1, 3) = {-1, -1, -1, 14, 0xF4}; // NF4: down 4 on the row tick
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(1);
    const int full = p.voice(0).volume;
    EXPECT_GT(full, 100);
    EXPECT_NEAR(p.voice(1).volume, full / 2, 1);
    EXPECT_NEAR(p.voice(2).volume, full / 4, 1);
    EXPECT_EQ(p.voice(3).volume, full);
    p.ticks(2);
    EXPECT_EQ(p.song->channels[3].channelVolume, 60);
    p.ticks(1);
    EXPECT_EQ(p.song->channels[3].channelVolume, 56);

    m.instruments = {ItInstrument(1)};
    m.instruments[0].globalVolume = 64;
    Played half(m);
    ASSERT_NE(half.song, nullptr) << half.error.reason;
    half.ticks(1);
    EXPECT_NEAR(half.voice(0).volume, full / 2, 1);
}

// In sample mode a note off leaves the note sounding (there is no fade-out
// to take it down); a note cut stops it.
TEST(It, NoteOffOfASampleSoundsOnAndANoteCutStopsIt) {
    ItModule m = oneSampleModule();
    m.speed = 2;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 0, 1) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {255, -1, -1, 0, 0};
    m.cell(0, 1, 1) = {254, -1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(2);
    const int full = p.voice(0).volume;
    p.ticks(4);
    EXPECT_EQ(p.voice(0).volume, full);
    EXPECT_EQ(p.voice(0).sample->length, 100u);
    EXPECT_EQ(p.voice(1).sample->length, 0u) << "the cut note plays the empty sample";
}

// An instrument's note-sample table moves the note it plays: C-5 of an
// instrument whose table maps it to C-6 sounds an octave up.
TEST(It, TheNoteSampleTableMovesTheNote) {
    ItModule m = oneSampleModule();
    m.instruments = {ItInstrument(1)};
    m.instruments[0].noteNote[60] = 72;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 0, 1) = {61, 1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(1);
    EXPECT_NEAR(p.frequency(0), 2 * 8363, 2);
    EXPECT_NEAR(p.frequency(1), 8363 * std::exp2(1 / 12.0), 2);
}

// A pattern loop beside a break on its row repeats before the break acts.
TEST(It, APatternLoopWinsOverABreakOnItsRow) {
    ItModule m = oneSampleModule();
    m.patterns.clear();
    m.addPattern(2, 4);
    m.addPattern(2, 8);
    m.orders = {0, 1};
    m.cell(0, 0, 0) = {-1, -1, -1, 19, 0xB0};  // SB0
    m.cell(0, 1, 0) = {-1, -1, -1, 19, 0xB2};  // SB2
    m.cell(0, 1, 1) = {-1, -1, -1, 3, 0x04};   // C04
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::string seen;
    for (int t = 0; t < 6 * 12; t++) {
        p.ticks(1);
        if (p.song->tick == 0) seen += std::to_string(p.song->orderPosition) + ":" + std::to_string(p.song->row) + " ";
    }
    EXPECT_EQ(seen.substr(0, 36), "0:0 0:1 0:0 0:1 0:0 0:1 1:4 1:5 1:6 ") << seen;
}

// A loop that is done starts the channel's next loop on the row after it;
// a loop back to a row past the pattern's end goes on to the next pattern.
TEST(It, ALoopStartsAfterADoneLoop) {
    ItModule m = oneSampleModule();
    m.patterns.clear();
    m.addPattern(1, 2);
    m.addPattern(1, 2);
    m.addPattern(1, 4);
    m.orders = {0, 1, 2};
    m.cell(0, 0, 0) = {-1, -1, -1, 19, 0xB0}; // SB0
    m.cell(0, 1, 0) = {-1, -1, -1, 19, 0xB1}; // SB1: once more, then the start is row 2
    m.cell(1, 0, 0) = {-1, -1, -1, 19, 0xB1}; // back to row 2: past this pattern's end
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::string seen;
    for (int t = 0; t < 6 * 6; t++) {
        p.ticks(1);
        if (p.song->tick == 0) seen += std::to_string(p.song->orderPosition) + ":" + std::to_string(p.song->row) + " ";
    }
    EXPECT_EQ(seen.substr(0, 24), "0:0 0:1 0:0 0:1 1:0 2:0 ") << seen;
}
