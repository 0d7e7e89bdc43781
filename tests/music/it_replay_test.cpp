// Impulse Tracker's commands as the tracker's rules play them, on small
// songs of the IT builder, stepped tick by tick: the memories the commands
// share, the global volume's range, pattern delays.
#include "it_played.h"

#include "music/loader.h"
#include "music/mixer.h"
#include "music/render.h"
#include "music/song_end.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {
enum : uint8_t { IT_D = 4, IT_E = 5, IT_F = 6, IT_G = 7, IT_S = 19, IT_V = 22, IT_W = 23 };

ItModule squareModule(int channels = 2, int rows = 16) {
    ItModule m;
    m.addPattern(channels, rows);
    ItSample s;
    for (int i = 0; i < 64; i++) s.values.push_back(i < 32 ? 100 : -100);
    s.loopEnd = 64;
    m.samples.push_back(s);
    return m;
}

using Played = PlayedIt;
} // namespace

// Vxx sets the global volume 0..128 as written (above 128 nothing), Wxy
// slides it a step of 128 a tick, its fine forms once on the row tick; every
// channel's voice takes it on the tick it changes, also the channels left of
// the command. The intro's rules keep half of Vxx.
TEST(ItReplay, GlobalVolumeRunsTo128AndReachesEveryChannel) {
    ItModule m = squareModule(2);
    m.speed = 4;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 0, 1) = {-1, -1, -1, IT_V, 0x41}; // 65 of 128
    m.cell(0, 1, 1) = {-1, -1, -1, IT_V, 0x90}; // above 128: nothing
    m.cell(0, 2, 1) = {-1, -1, -1, IT_W, 0x03}; // down 3 a later tick
    m.cell(0, 3, 1) = {-1, -1, -1, IT_W, 0x2F}; // fine up 2
    m.cell(0, 4, 1) = {-1, -1, -1, IT_W, 0xF1}; // fine down 1
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    EXPECT_EQ(p.song->globalVolume, 128);
    p.ticks(1);
    EXPECT_EQ(p.song->globalVolume, 65);
    const int at65 = p.voice(0).volume;
    EXPECT_NEAR(p.voice(0).exactVolume, 127.5 * 65 / 128, 0.5) << "channel 0 takes channel 1's V on the same tick";
    p.ticks(4);
    EXPECT_EQ(p.song->globalVolume, 65);
    EXPECT_EQ(p.voice(0).volume, at65);
    p.ticks(7);
    EXPECT_EQ(p.song->globalVolume, 65 - 9);
    p.ticks(1);
    EXPECT_EQ(p.song->globalVolume, 58);
    p.ticks(3);
    EXPECT_EQ(p.song->globalVolume, 58);
    p.ticks(1);
    EXPECT_EQ(p.song->globalVolume, 57);

    Played intro(m, RuleSet::intro);
    ASSERT_NE(intro.song, nullptr);
    intro.ticks(1);
    EXPECT_EQ(intro.song->globalVolume, 32);
}

// The volume column's slides share one memory (a0, b0, c0, d0 take the last
// value of any of them), apart from Dxy's; c and d slide on the later ticks
// only.
TEST(ItReplay, VolumeColumnSlidesShareTheirOwnMemory) {
    ItModule m = squareModule(1);
    m.speed = 3;
    m.cell(0, 0, 0) = {60, 1, 40, IT_D, 0x04};  // volume 40, D04
    m.cell(0, 1, 0) = {-1, -1, 95 + 0, 0, 0};   // d0: no value yet, nothing
    m.cell(0, 2, 0) = {-1, -1, 85 + 3, 0, 0};   // c3: up 3 on ticks 1, 2
    m.cell(0, 3, 0) = {-1, -1, 75 + 0, 0, 0};   // b0: fine down 3
    m.cell(0, 4, 0) = {-1, -1, 95 + 0, 0, 0};   // d0: down 3 on ticks 1, 2
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(3);
    EXPECT_EQ(p.channel(0).volume, 32);
    p.ticks(3);
    EXPECT_EQ(p.channel(0).volume, 32);
    p.ticks(1);
    EXPECT_EQ(p.channel(0).volume, 32) << "c slides after the row tick";
    p.ticks(2);
    EXPECT_EQ(p.channel(0).volume, 38);
    p.ticks(1);
    EXPECT_EQ(p.channel(0).volume, 35);
    p.ticks(5);
    EXPECT_EQ(p.channel(0).volume, 29);
}

// Exx and Fxx share a memory, and Gxx shares it too unless the header asks
// for compatible Gxx; the volume column's e and f slide by 4 x their value
// into the same memory. A tone portamento's target, once reached, is gone.
TEST(ItReplay, PitchSlidesAndTonePortamentoShareAMemory) {
    ItModule m = squareModule(2);
    m.speed = 2;
    m.cell(0, 0, 0) = {60, 1, -1, IT_F, 0x08};
    m.cell(0, 1, 0) = {-1, -1, -1, IT_E, 0x00}; // down 8, back to C-5
    m.cell(0, 2, 0) = {62, -1, -1, IT_G, 0x00}; // to D-5 with speed 8
    m.cell(0, 0, 1) = {60, 1, 115 + 2, 0, 0};   // f2: up 8 a later tick
    m.cell(0, 1, 1) = {-1, -1, -1, IT_E, 0x00}; // down 8
    for (bool compatible : {false, true}) {
        SCOPED_TRACE(compatible ? "compatible Gxx" : "shared");
        m.flags = compatible ? (1 | 8 | 32) : (1 | 8);
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(2);
        const double c5 = 8363, up = c5 * std::exp2(32.0 / 768);
        EXPECT_NEAR(p.frequency(0), up, 1);
        EXPECT_NEAR(p.frequency(1), up, 1);
        p.ticks(2);
        EXPECT_NEAR(p.frequency(0), c5, 1);
        EXPECT_NEAR(p.frequency(1), c5, 1);
        p.ticks(2);
        EXPECT_NEAR(p.frequency(0), compatible ? c5 : up, 1) << "G00 slides with E/F's memory unless compatible";
    }
    // G00 after the target was reached, or after a plain note, does nothing.
    ItModule g = squareModule(1);
    g.speed = 2;
    g.cell(0, 0, 0) = {60, 1, -1, IT_F, 0x08};
    g.cell(0, 1, 0) = {-1, -1, -1, IT_G, 0x00};
    Played p(g);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(4);
    EXPECT_NEAR(p.frequency(0), 8363 * std::exp2(32.0 / 768), 1);
}

// Of a row's pattern delays the leftmost counts, SE0 as well.
TEST(ItReplay, TheFirstPatternDelayOfARowCounts) {
    ItModule m = squareModule(3, 4);
    m.speed = 2;
    m.cell(0, 0, 0) = {-1, -1, -1, IT_S, 0xE1};
    m.cell(0, 0, 1) = {-1, -1, -1, IT_S, 0xE3};
    m.cell(0, 1, 1) = {-1, -1, -1, IT_S, 0xE0};
    m.cell(0, 1, 2) = {-1, -1, -1, IT_S, 0xE2};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::string rows;
    for (int t = 0; t < 8; t++) {
        p.ticks(1);
        rows += std::to_string(p.song->row);
    }
    EXPECT_EQ(rows, "00001122");
}

// Qxy counts its ticks on over rows from the note's start, and retriggers
// only a note that still sounds: once a sample without a loop has played to
// its end, Q brings nothing back.
TEST(ItReplay, RetriggerCountsOnAndNeedsASoundingNote) {
    ItModule m = squareModule(2);
    m.speed = 3;
    m.cell(0, 0, 0) = {60, 1, -1, 17, 0x02}; // Q02
    m.cell(0, 1, 0) = {-1, -1, -1, 17, 0x00};
    ItSample shortOne;
    for (int i = 0; i < 50; i++) shortOne.values.push_back(i & 1 ? 90 : -90); // 6 ms at C-5
    m.samples.push_back(shortOne);
    m.cell(0, 0, 1) = {60, 2, -1, 0, 0};
    m.cell(0, 2, 1) = {-1, -1, -1, 17, 0x01}; // Q01 after the sample ended
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::string starts;
    int last = -1;
    int silentRetriggers = 0;
    std::vector<float> frames(2 * size_t(p.song->samplesPerTick) + 64);
    for (int t = 0; t < 9; t++) {
        p.ticks(1);
        const int index = p.voice(0).index;
        starts += index != last ? '*' : '.';
        last = index;
        if (t >= 6 && p.voice(1).sample) silentRetriggers++;
        mixVoices(p.song->voices, p.song->mixedVoices, frames.data(), p.song->samplesPerTick, p.song->mixerPath);
    }
    EXPECT_EQ(starts, "*.*.*....") << "every second tick, over the row's end (not on row 1's tick 2)";
    EXPECT_EQ(silentRetriggers, 0);
}

// H, U and K move the vibrato on every tick, the row tick too, up in pitch
// first and half as deep as with the header's old effects, which play it
// down first on the later ticks only.
TEST(ItReplay, VibratoIsFinerWithoutTheOldEffects) {
    ItModule m = squareModule(1);
    m.speed = 8;
    m.cell(0, 0, 0) = {60, 1, -1, 8, 0x4F}; // H4F
    const auto cents = [](const Played& p) { return 1200 * std::log2(p.frequency(0) / 8363); };
    Played finer(m);
    m.flags |= 16;
    Played old(m);
    ASSERT_NE(finer.song, nullptr) << finer.error.reason;
    ASSERT_NE(old.song, nullptr) << old.error.reason;
    finer.ticks(1);
    old.ticks(2);
    EXPECT_NEAR(cents(finer), 0, 0.01);
    EXPECT_NEAR(cents(old), 0, 0.01);
    finer.ticks(3); // at the wave's position 12 after its fourth tick
    old.ticks(3);
    EXPECT_GT(cents(finer), 5);
    EXPECT_LT(cents(old), -5);
    EXPECT_NEAR(cents(finer) / -cents(old), 0.5, 0.05);
}

// SCx cuts the note; an instrument number alone then plays the channel's
// last note again from its start (a tone portamento beside it too, as there
// is nothing to slide from), where after a note cut (^^^) it plays nothing.
TEST(ItReplay, AnInstrumentNumberRestartsANoteThatSCxCut) {
    ItModule m = squareModule(2);
    m.speed = 3;
    m.cell(0, 0, 0) = {60, 1, -1, IT_S, 0xC1};
    m.cell(0, 1, 0) = {-1, 1, 32, 0, 0};
    m.cell(0, 2, 0) = {-1, -1, -1, IT_S, 0xC1};
    m.cell(0, 3, 0) = {-1, 1, -1, IT_G, 0x10};
    m.cell(0, 0, 1) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 1) = {254, -1, -1, 0, 0};
    m.cell(0, 2, 1) = {-1, 1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(2);
    EXPECT_TRUE(p.channel(0).stopped) << "cut on tick 1";
    p.ticks(1);
    const Voice* before = &p.voice(0);
    p.ticks(1);
    EXPECT_NE(&p.voice(0), before) << "the note starts again";
    EXPECT_EQ(p.voice(0).position, 0u);
    EXPECT_EQ(p.voice(0).sample->length, 64u);
    EXPECT_EQ(p.channel(0).volume, 32);
    p.ticks(6);
    ASSERT_NE(p.voice(0).sample, nullptr);
    EXPECT_EQ(p.voice(0).sample->length, 64u) << "G beside it starts the note too";
    EXPECT_NEAR(p.frequency(0), 8363, 1);
    EXPECT_EQ(p.voice(1).sample, &emptySample) << "nothing after ^^^";
}

// Oxx moves only the start of a note beside it (without one it is just
// remembered, and a later note starts at 0), from SAx's x x 65536 on; past
// the sample's end the note starts at 0, or at its end with old effects.
TEST(ItReplay, SampleOffsetsActBesideTheirNote) {
    ItModule m;
    m.addPattern(1, 8);
    ItSample s;
    for (int i = 0; i < 1000; i++) s.values.push_back(i % 200 - 100);
    m.samples.push_back(s);
    m.speed = 1;
    m.cell(0, 0, 0) = {60, 1, -1, 15, 0x02};      // O02: 512
    m.cell(0, 1, 0) = {-1, -1, -1, 15, 0x03};     // remembered only
    m.cell(0, 2, 0) = {60, 1, -1, 0, 0};          // from 0
    m.cell(0, 3, 0) = {60, 1, -1, 15, 0x00};      // O00: the memory, 768
    m.cell(0, 4, 0) = {-1, -1, -1, IT_S, 0xA1};   // SA1
    m.cell(0, 5, 0) = {60, 1, -1, 15, 0x01};      // 65536 + 256: past the end
    for (bool oldEffects : {false, true}) {
        SCOPED_TRACE(oldEffects ? "old effects" : "IT effects");
        m.flags = oldEffects ? (1 | 8 | 16) : (1 | 8);
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        std::vector<uint32_t> starts;
        for (int row = 0; row < 6; row++) {
            p.ticks(1);
            starts.push_back(p.voice(0).position);
        }
        EXPECT_EQ(starts[0], 512u);
        EXPECT_EQ(starts[2], 0u);
        EXPECT_EQ(starts[3], 768u);
        EXPECT_EQ(starts[5], oldEffects ? 999u : 0u);
    }
}

// T0x and T1x slide the tempo on the ticks after the row tick (T00 the
// last x), and the song's length, found from its flow alone, counts each
// tick at the tempo it has.
TEST(ItReplay, TempoSlidesAndTheSongsLength) {
    ItModule m = squareModule(1, 3);
    m.speed = 4;
    m.cell(0, 0, 0) = {60, 1, -1, 20, 0x05}; // T05
    m.cell(0, 1, 0) = {-1, -1, -1, 20, 0x00};
    m.cell(0, 2, 0) = {-1, -1, -1, 20, 0x12}; // T12
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    int64_t frames = 0;
    std::vector<int> tempos;
    for (int t = 0; t < 12; t++) {
        p.ticks(1);
        frames += p.song->samplesPerTick;
        if (t % 4 == 3) tempos.push_back(p.song->bpm);
    }
    EXPECT_EQ(tempos, (std::vector<int>{110, 95, 101}));
    songReset(p.song);
    EXPECT_EQ(songLengthFrames(p.song, int64_t(44100) * 60, 1, nullptr), frames);
}

// A tick lasts the whole frames of 2.5 x 44100 / tempo, from the header's
// tempo and from Txx (the peers start notes so at 126 and 98 BPM); the
// intro's rules keep one frame fewer at those tempos.
TEST(ItReplay, TicksLastTheWholeFramesOfTheTempo) {
    for (RuleSet rules : {RuleSet::tracker, RuleSet::intro}) {
        SCOPED_TRACE(rules == RuleSet::tracker ? "tracker" : "intro");
        const int fewer = rules == RuleSet::tracker ? 0 : 1;
        ItModule m = squareModule(1, 3);
        m.speed = 2;
        m.tempo = 126;
        m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
        m.cell(0, 1, 0) = {-1, -1, -1, 20, 98}; // T62
        Played p(m, rules);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(1);
        EXPECT_EQ(p.song->samplesPerTick, 875 - fewer);
        p.ticks(2);
        EXPECT_EQ(p.song->samplesPerTick, 1125 - fewer);
    }
}

// A channel in surround (the header's pan 100, S91) plays in the centre
// with its right side inverted; S90, a pan of its own or a sample's pan end
// it. A mono song has none.
TEST(ItReplay, SurroundInvertsTheRightSide) {
    ItModule m = squareModule(2);
    m.speed = 1;
    m.pans[0] = 100;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {-1, -1, -1, IT_S, 0x90};
    m.cell(0, 2, 0) = {-1, -1, -1, IT_S, 0x91};
    m.cell(0, 3, 0) = {-1, -1, -1, 24, 0x40}; // X40
    m.cell(0, 0, 1) = {60, 1, -1, IT_S, 0x91};
    m.cell(0, 1, 1) = {-1, -1, 128 + 32, 0, 0}; // p32
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::vector<std::pair<int, int>> sides;
    for (int t = 0; t < 4; t++) {
        p.ticks(1);
        sides.push_back({p.voice(0).volumeLeft, p.voice(0).volumeRight});
        if (t < 2) {
            EXPECT_EQ(p.voice(1).volumeRight, t == 0 ? -p.voice(1).volumeLeft : p.voice(1).volumeLeft);
        }
    }
    const int half = sides[0].first;
    EXPECT_GT(half, 30);
    EXPECT_EQ(sides[0].second, -half);
    EXPECT_EQ(sides[1].second, half) << "S90";
    EXPECT_EQ(sides[2].second, -half) << "S91";
    EXPECT_GT(sides[3].first, sides[3].second) << "X40: a quarter right of the left";
    EXPECT_GT(sides[3].second, 0);

    m.flags = 8; // mono
    Played mono(m);
    ASSERT_NE(mono.song, nullptr) << mono.error.reason;
    mono.ticks(1);
    EXPECT_EQ(mono.voice(0).volumeRight, mono.voice(0).volumeLeft);
    EXPECT_EQ(mono.voice(1).volumeRight, mono.voice(1).volumeLeft);
}

// SDx counts its ticks within each repeat of a row that SEx repeats (S6x's
// ticks too), so the note starts again in every repeat; SD0 is SD1; the
// volume column's slides are heard around the delayed note.
TEST(ItReplay, NoteDelaysActInEachRepeatOfTheRow) {
    ItModule m = squareModule(3, 4);
    m.speed = 2;
    m.cell(0, 0, 0) = {60, 1, 95 + 4, IT_S, 0xD1}; // d4, SD1
    m.cell(0, 0, 1) = {-1, -1, -1, IT_S, 0xE1};    // SE1: two repeats
    m.cell(0, 0, 2) = {-1, -1, -1, IT_S, 0x61};    // S61: of three ticks
    m.cell(0, 1, 0) = {60, 1, -1, IT_S, 0xD0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::string starts;
    std::vector<int> volumes;
    const Voice* last = &p.voice(0);
    for (int t = 0; t < 8; t++) {
        const bool sounded = p.voice(0).sample != nullptr;
        p.ticks(1);
        starts += &p.voice(0) != last || (!sounded && p.voice(0).sample) ? '*' : '.';
        last = &p.voice(0);
        volumes.push_back(p.channel(0).volume);
    }
    EXPECT_EQ(starts, ".*..*..*") << "ticks 1 and 4 of row 0, tick 1 of row 1";
    EXPECT_EQ(volumes[2], volumes[1] - 4) << "the slide goes on after the delayed start";
    EXPECT_GT(volumes[4], volumes[3]) << "the note starts again";
}

// A tone portamento beside an instrument number goes on with the sample it
// names at once, from where the note is, and takes its volume; the note
// does not start again.
TEST(ItReplay, TonePortamentoTakesTheNewSample) {
    ItModule m = squareModule(1);
    ItSample other = m.samples[0];
    other.volume = 40;
    for (int& v : other.values) v /= 2;
    m.samples.push_back(other);
    m.speed = 3;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {67, 2, -1, IT_G, 0x10};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::vector<float> frames(2 * size_t(p.song->samplesPerTick) + 64);
    for (int t = 0; t < 3; t++) {
        p.ticks(1);
        mixVoices(p.song->voices, p.song->mixedVoices, frames.data(), p.song->samplesPerTick, p.song->mixerPath);
    }
    const Voice* playing = &p.voice(0);
    const uint32_t position = p.voice(0).position;
    p.ticks(1);
    EXPECT_EQ(&p.voice(0), playing) << "no new note";
    EXPECT_EQ(p.voice(0).position, position);
    EXPECT_EQ(p.voice(0).sample, p.song->instruments[1].samples[0]);
    EXPECT_EQ(p.channel(0).volume, 40);
    EXPECT_NEAR(p.frequency(0), 8363, 1) << "the pitch slides from where it was";
}

// In sample mode a tone portamento beside a number naming no sample stops
// the note; the next portamento then starts its note as a plain one.
TEST(ItReplay, ATonePortamentoToNoSampleStopsTheNote) {
    ItModule m = squareModule(1);
    m.speed = 2;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {63, 33, -1, IT_G, 0x10};
    m.cell(0, 2, 0) = {64, 1, -1, IT_G, 0x10};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(2);
    const Voice* playing = &p.voice(0);
    p.ticks(2);
    EXPECT_TRUE(p.channel(0).stopped);
    EXPECT_EQ(playing->volumeLeft, 0) << "the note ramps out";
    p.ticks(1);
    EXPECT_FALSE(p.channel(0).stopped);
    EXPECT_NE(p.voice(0).sample, nullptr);
    EXPECT_NEAR(p.frequency(0), 8363 * std::pow(2.0, 4 / 12.0), 2) << "E-5 at once, no slide";
}

// An instrument number alone goes on with its sample at once, from where the
// note is; one that names no sample stops the note.
TEST(ItReplay, AnInstrumentNumberAloneTakesItsSample) {
    ItModule m = squareModule(1);
    ItSample other = m.samples[0];
    for (int& v : other.values) v /= 2;
    m.samples.push_back(other);
    m.speed = 2;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {-1, 2, -1, 0, 0};
    m.cell(0, 2, 0) = {-1, 99, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(2);
    const Voice* playing = &p.voice(0);
    p.ticks(1);
    EXPECT_EQ(&p.voice(0), playing) << "no new note";
    EXPECT_EQ(p.voice(0).sample, p.song->instruments[1].samples[0]);
    p.ticks(2);
    EXPECT_TRUE(p.channel(0).stopped);
    EXPECT_EQ(playing->volumeLeft, 0) << "the note ramps out";
}

// In instrument mode an instrument number alone naming another instrument
// starts the channel's note again with it (the same one does nothing); one
// naming no instrument leaves the playing note alone, and no note starts
// with it or after it until a number names one again.
TEST(ItReplay, AnInstrumentNumberAloneInInstrumentMode) {
    ItModule m = squareModule(1);
    m.samples.push_back(m.samples[0]);
    m.instruments = {ItInstrument(1), ItInstrument(2)};
    m.speed = 2;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {-1, 1, -1, 0, 0};
    m.cell(0, 2, 0) = {-1, 2, -1, 0, 0};
    m.cell(0, 3, 0) = {-1, 99, -1, 0, 0};
    m.cell(0, 4, 0) = {62, -1, -1, 0, 0};
    m.cell(0, 5, 0) = {64, 99, -1, 0, 0};
    m.cell(0, 6, 0) = {60, 1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(1);
    const double frequency = p.frequency(0);
    std::string starts;
    const Voice* last = &p.voice(0);
    for (int row = 1; row <= 6; row++) {
        SCOPED_TRACE(row);
        p.ticks(2);
        starts += &p.voice(0) != last ? '*' : '.';
        last = &p.voice(0);
        EXPECT_NE(p.voice(0).sample, nullptr);
        EXPECT_FALSE(p.channel(0).stopped);
        if (row < 6) {
            EXPECT_DOUBLE_EQ(p.frequency(0), frequency);
        }
        if (row == 2) {
            EXPECT_EQ(p.voice(0).sample, p.song->instruments[1].samples[0]);
        }
    }
    EXPECT_EQ(starts, ".*...*") << "rows 1 to 6: instrument 2 alone and the note with instrument 1 start notes";
}

// Yxy swings the voice's pan around the channel's on every tick, right
// first, over a cycle of 256 / x ticks; without it the pan is the channel's
// again. S52 makes the wave a square.
TEST(ItReplay, PanbrelloSwingsThePan) {
    ItModule m = squareModule(1, 40);
    m.speed = 1;
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    for (int row = 1; row <= 32; row++) m.cell(0, row, 0) = {-1, -1, -1, 25, uint8_t(row == 1 ? 0x88 : 0x00)};
    m.cell(0, 34, 0) = {-1, -1, -1, IT_S, 0x52};
    m.cell(0, 35, 0) = {-1, -1, -1, 25, 0x48};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(1);
    const int centre = p.voice(0).pan;
    std::vector<int> pans;
    for (int t = 0; t < 34; t++) {
        p.ticks(1);
        pans.push_back(p.voice(0).pan);
    }
    EXPECT_EQ(pans[0], centre) << "position 0";
    EXPECT_GT(pans[7], centre + 40) << "a quarter cycle: right, up to 8 x 8 steps";
    EXPECT_LE(pans[7], centre + 64);
    EXPECT_LT(pans[23], centre - 40) << "three quarters: left";
    EXPECT_EQ(pans[33], centre) << "the effect ended";
    p.ticks(1);
    EXPECT_EQ(p.voice(0).pan, centre + 64) << "the square's first half";
}

// The vibrato's ramp (S31) falls from its top over each half of the cycle:
// down in pitch over the cycle without old effects, up with them.
TEST(ItReplay, TheVibratosRampFallsFromItsTop) {
    ItModule m = squareModule(1);
    m.speed = 16;
    m.cell(0, 0, 0) = {60, 1, -1, IT_S, 0x31};
    m.cell(0, 1, 0) = {-1, -1, -1, 8, 0x8F}; // H8F: a cycle of 8 ticks
    const auto cents = [](const Played& p) { return 1200 * std::log2(p.frequency(0) / 8363); };
    for (bool oldEffects : {false, true}) {
        SCOPED_TRACE(oldEffects ? "old effects" : "IT effects");
        m.flags = oldEffects ? (1 | 8 | 16) : (1 | 8);
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(16 + 2);
        const double early = cents(p);
        p.ticks(2);
        const double later = cents(p);
        if (oldEffects) {
            EXPECT_LT(early, -20);
            EXPECT_GT(later, early);
        } else {
            EXPECT_GT(early, 10);
            EXPECT_LT(later, early);
        }
    }
}

// Pxy slides the pan in Impulse Tracker's steps of 0..64 (4 of the
// engine's 256) on the later ticks, right by y or left by x; PFy and PxF
// slide once on the row tick.
TEST(ItReplay, PanSlidesInStepsOf64) {
    ItModule m = squareModule(1);
    m.speed = 3;
    m.cell(0, 0, 0) = {60, 1, -1, 24, 0x80};      // X80: the centre
    m.cell(0, 1, 0) = {-1, -1, -1, 16, 0x02};     // P02: right 2 a later tick
    m.cell(0, 2, 0) = {-1, -1, -1, 16, 0x30};     // P30: left 3
    m.cell(0, 3, 0) = {-1, -1, -1, 16, 0xF1};     // PF1: fine right 1
    m.cell(0, 4, 0) = {-1, -1, -1, 16, 0x2F};     // P2F: fine left 2
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::vector<int> pans;
    for (int row = 0; row < 5; row++) {
        p.ticks(1);
        const int onRow = p.channel(0).pan;
        p.ticks(2);
        pans.push_back(onRow);
        pans.push_back(p.channel(0).pan);
    }
    EXPECT_EQ(pans, (std::vector<int>{128, 128, 128, 144, 144, 120, 124, 124, 116, 116}));
}

// Ixy sounds x ticks and is silent y without old effects; with them x + 1
// and y + 1.
TEST(ItReplay, TremorTakesItsLengthsAsWritten) {
    ItModule m = squareModule(1);
    m.speed = 12;
    m.cell(0, 0, 0) = {60, 1, -1, 9, 0x21}; // I21
    for (bool oldEffects : {false, true}) {
        SCOPED_TRACE(oldEffects ? "old effects" : "IT effects");
        m.flags = oldEffects ? (1 | 8 | 16) : (1 | 8);
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        std::string heard;
        for (int t = 0; t < 9; t++) {
            p.ticks(1);
            heard += p.voice(0).volume ? '+' : '-';
        }
        EXPECT_EQ(heard, oldEffects ? "+++--+++-" : "++-++-++-");
    }
}

// Rxy goes half as deep as the intro's engine plays 7xy (wave x depth / 128):
// R48 on a note at volume 64 takes it down to 49 at the wave's trough.
TEST(ItReplay, TremoloIsHalfAsDeep) {
    ItModule m = squareModule(1);
    m.speed = 32;
    m.cell(0, 0, 0) = {60, 1, -1, 18, 0x48};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    int lowest = 64;
    for (int t = 0; t < 20; t++) {
        p.ticks(1);
        lowest = std::min(lowest, p.channel(0).volume + p.channel(0).volumeDelta);
    }
    EXPECT_EQ(lowest, 49);
}

// The volume column's hx vibrates as Hxy's finer vibrato does, on every
// tick (its wave moves before it acts); with old effects as before.
TEST(ItReplay, TheVolumeColumnsVibratoIsTheFinerOne) {
    ItModule m = squareModule(1);
    m.speed = 6;
    m.cell(0, 0, 0) = {60, 1, -1, 8, 0x40}; // H40: speed 4, no depth yet
    m.cell(0, 1, 0) = {-1, -1, 203 + 8, 0, 0}; // h8
    const auto cents = [](const Played& p) { return 1200 * std::log2(p.frequency(0) / 8363); };
    for (bool oldEffects : {false, true}) {
        SCOPED_TRACE(oldEffects ? "old effects" : "IT effects");
        m.flags = oldEffects ? (1 | 8 | 16) : (1 | 8);
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(7); // the row tick of h8: the wave at 28 of 64, near its top
        if (oldEffects) EXPECT_NEAR(cents(p), 0, 0.01) << "the row tick does not vibrate";
        else EXPECT_GT(cents(p), 10) << "up in pitch, on the row tick too";
        EXPECT_LT(cents(p), 60);
    }
}

// W00 takes its own channel's last Wxy.
TEST(ItReplay, GlobalVolumeSlidesKeepAMemoryPerChannel) {
    ItModule m = squareModule(2);
    m.speed = 2;
    m.cell(0, 0, 0) = {-1, -1, -1, IT_W, 0x01}; // down 1
    m.cell(0, 0, 1) = {-1, -1, -1, IT_W, 0x30}; // up 3
    m.cell(0, 1, 0) = {-1, -1, -1, IT_V, 0x40};
    m.cell(0, 2, 0) = {-1, -1, -1, IT_W, 0x00}; // channel 0's: down 1
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(6);
    EXPECT_EQ(p.song->globalVolume, 63);
}
