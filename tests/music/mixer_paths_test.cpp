// Every mixer path (plain C++, SSE2 and, where the processor has it, AVX2)
// against the one-frame-at-a-time reference mixer: the same bytes on tiny
// songs built to reach the mixer's corners, on whole real modules rendered by
// xmrender as a user runs it, and in the PCM conversion.
#include "filter_song.h"
#include "xm_builder.h"

#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/replay/filter.h"
#include "real_modules.h"
#include "reference_mixer.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {
// The path the functions below mix and convert with.
MixerPath testPath = mixerPath();
bool setMixerPath(MixerPath p) {
    if (!mixerPathAvailable(p)) return false;
    testPath = p;
    return true;
}

std::vector<MixerPath> availablePaths() {
    std::vector<MixerPath> paths;
    for (MixerPath p : {MixerPath::portable, MixerPath::sse2, MixerPath::avx2})
        if (mixerPathAvailable(p)) paths.push_back(p);
    return paths;
}

// Restores the default path when a test ends.
struct PathGuard {
    MixerPath before = testPath;
    ~PathGuard() { testPath = before; }
};

std::vector<std::vector<int16_t>> referenceBlocks(Song* song, int blocks) {
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<std::vector<int16_t>> out(size_t(blocks), std::vector<int16_t>(size_t(blockFrames) * 2));
    songReset(song);
    for (auto& block : out) {
        PositionRecord r{};
        referenceFillBlock(song, mix.data(), block.data(), r);
    }
    return out;
}

// The first block (from 0) where the path differs from the reference; -1 if none.
int firstDifferingBlock(Song* song, const std::vector<std::vector<int16_t>>& reference) {
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    songReset(song);
    song->mixerPath = testPath;
    for (size_t b = 0; b < reference.size(); b++) {
        PositionRecord r{};
        fillBlock(song, mix.data(), pcm.data(), r);
        if (pcm != reference[b]) return int(b);
    }
    return -1;
}

XmInstrument eightBitPingPong() {
    std::vector<int> wave(48);
    for (int i = 0; i < 48; i++) wave[size_t(i)] = int(std::lround(120 * std::sin(i * 0.7)));
    XmInstrument ins = simpleInstrument(wave, LOOP_PINGPONG, 6, 29);
    ins.samples[0].bits = 8;
    return ins;
}

// A sample of `length` values with a forward loop of `loopLength` from `loopStart`.
XmInstrument shortLoop(int length, uint32_t loopStart, uint32_t loopLength, int8_t relativeNote = 0) {
    std::vector<int> values(static_cast<size_t>(length));
    for (int i = 0; i < length; i++) values[size_t(i)] = (i * 7919 + 1234) % 40000 - 20000;
    XmInstrument ins = simpleInstrument(values, LOOP_FORWARD, loopStart, loopLength);
    ins.samples[0].relativeNote = relativeNote;
    return ins;
}

XmInstrument oneShot(int length) {
    std::vector<int> values(static_cast<size_t>(length));
    for (int i = 0; i < length; i++) values[size_t(i)] = (i * 977) % 20000 - 10000;
    return simpleInstrument(values);
}

struct TinyCase {
    const char* name;
    int blocks;
    std::function<void(TinySong&)> build;
};

const TinyCase tinyCases[] = {
    {"notes on every row with volume slides and odd tick lengths", 300,
     [](TinySong& t) {
         t.module.speed = 2;
         t.module.instruments.push_back(eightBitPingPong());
         for (int r = 0; r < 64; r++) {
             t.cell(r, r % 4) = {uint8_t(20 + (r * 7) % 70), uint8_t(1 + r % 2), uint8_t(0x10 + r % 0x41), EFFECT_VOLUME_SLIDE, uint8_t(r % 2 ? 0x0F : 0xF0)};
             t.cell(r, (r + 1) % 4) = {0, 0, 0, EFFECT_SPEED_TEMPO, uint8_t(32 + (r * 37) % 220)}; // tempo: ticks of odd lengths
         }
     }},
    {"silent notes, hard pans, key-offs and fade-outs", 300,
     [](TinySong& t) {
         t.module.speed = 3;
         t.module.instruments[0].fadeout = 0x800;
         t.module.instruments[0].volume.points = {{0, 64}, {8, 32}};
         t.module.instruments[0].volume.flags = ENVELOPE_ON;
         for (int r = 0; r < 64; r++) {
             const uint8_t pan = r % 3 == 0 ? 0x00 : r % 3 == 1 ? 0xFF : 0x80;
             t.cell(r, r % 4) = {uint8_t(30 + r % 40), 1, uint8_t(r % 4 == 0 ? 0x10 : 0x50), EFFECT_SET_PANNING, pan};
             if (r % 6 == 5) t.cell(r, (r + 2) % 4) = {97, 0, 0, 0, 0}; // key-off
         }
     }},
    {"one-shot samples ending mid-run and offsets past the loop", 300,
     [](TinySong& t) {
         t.module.speed = 1;
         t.module.instruments.push_back(oneShot(300));
         t.module.instruments.push_back(eightBitPingPong());
         for (int r = 0; r < 64; r++) {
             t.cell(r, r % 4) = {uint8_t(10 + (r * 13) % 85), uint8_t(1 + r % 3), 0, EFFECT_SAMPLE_OFFSET, uint8_t(r % 5)};
             t.cell(r, 3 - r % 4) = {0, 0, 0, EFFECT_SPEED_TEMPO, uint8_t(40 + r)};
         }
     }},
    {"portamento to the highest and the lowest steps", 300,
     [](TinySong& t) {
         t.module.speed = 31;
         t.module.instruments.push_back(eightBitPingPong());
         t.cell(0, 0) = {90, 2, 0, EFFECT_PORTA_UP, 0xFF};
         t.cell(0, 1) = {5, 1, 0, EFFECT_PORTA_DOWN, 0xFF};
         t.cell(0, 2) = {96, 2, 0, EFFECT_PORTA_UP, 0x40};
         t.cell(0, 3) = {1, 2, 0, EFFECT_PORTA_DOWN, 0x40};
         for (int r = 1; r < 64; r++) {
             t.cell(r, 0) = {0, 0, 0, EFFECT_PORTA_UP, 0xFF};
             t.cell(r, 1) = {0, 0, 0, EFFECT_PORTA_DOWN, 0xFF};
         }
     }},
    {"short forward loops entered from before their start, at steps below one value and larger than the loop, "
     "and offsets into, before and past the loop", 300,
     [](TinySong& t) {
         t.module.speed = 3;
         t.module.instruments.push_back(shortLoop(600, 256, 16));       // 2: a loop 256..271
         t.module.instruments.push_back(shortLoop(60, 50, 1));          // 3: a loop of one value
         t.module.instruments.push_back(shortLoop(40, 10, 3, 24));      // 4: two octaves up, steps above 3
         for (int r = 0; r < 64; r++) {
             t.cell(r, 0) = {uint8_t(r % 8 == 0 ? 13 + (r * 5) % 80 : 0), uint8_t(r % 8 == 0 ? 2 : 0), 0, 0, 0};
             if (r % 16 == 0) t.cell(r, 1) = {uint8_t(30 + r), 3, 0, 0, 0};
             if (r % 4 == 0) t.cell(r, 2) = {uint8_t(60 + r / 2), 4, 0, 0, 0};
             // 901: the loop start; 902: past the loop end (the note starts from 0); 900: the last offset again
             if (r % 2 == 0) t.cell(r, 3) = {uint8_t(40 + r % 24), 2, 0, 0x09, uint8_t(r % 6 / 2)};
         }
     }},
    {"sample changes mid-loop, key-offs and volume 0 and back: voices left to fade out and advance silently", 300,
     [](TinySong& t) {
         t.module.speed = 2;
         t.module.instruments.push_back(shortLoop(600, 256, 16));
         t.module.instruments.push_back(shortLoop(60, 50, 1));
         t.module.instruments.push_back(shortLoop(40, 10, 3, 24));
         for (int r = 0; r < 64; r++) {
             t.cell(r, 0) = {uint8_t(25 + (r * 11) % 60), uint8_t(2 + r % 3), 0, 0, 0}; // a new sample every row
             if (r % 8 == 0) t.cell(r, 1) = {48, uint8_t(2 + r / 8 % 3), 0, 0, 0};
             if (r % 8 == 3) t.cell(r, 1) = {97, 0, 0, 0, 0};                        // key-off: volume 0
             if (r % 4 == 0) t.cell(r, 2) = {uint8_t(50 + r % 9), 2, 0, 0, 0};
             if (r % 4 == 1) t.cell(r, 2) = {0, 0, 0x10, 0, 0};                      // volume 0, the voice goes on
             if (r % 4 == 3) t.cell(r, 2) = {0, 0, 0x50, 0, 0};                      // and back
         }
     }},
    {"32 channels on a ping-pong loop of one value at the highest step", 25,
     [](TinySong& t) { t.module = tightLoopModule(32, LOOP_PINGPONG); }},
    {"32 channels on a forward loop of one value at the highest step", 25,
     [](TinySong& t) { t.module = tightLoopModule(32, LOOP_FORWARD); }},
};
} // namespace

TEST(MixerPaths, TheBaselineIsAlwaysThere) {
    const std::vector<MixerPath> paths = availablePaths();
    ASSERT_FALSE(paths.empty());
#if defined(__SSE2__)
    EXPECT_NE(std::find(paths.begin(), paths.end(), MixerPath::sse2), paths.end());
#endif
    PathGuard guard;
    for (MixerPath p : paths) {
        ASSERT_TRUE(setMixerPath(p));
        EXPECT_EQ(testPath, p);
    }
    std::printf("mixer paths here:");
    for (MixerPath p : paths) std::printf(" %s", mixerPathName(p));
    std::printf("\n");
}

TEST(MixerPaths, EveryPathMatchesTheReferenceOnTinySongs) {
    PathGuard guard;
    for (const TinyCase& c : tinyCases) {
        SCOPED_TRACE(c.name);
        TinySong t(4, 1);
        c.build(t);
        t.load();
        ASSERT_NE(t.song, nullptr);
        const auto reference = referenceBlocks(t.song, c.blocks);
        long loud = 0;
        for (const auto& block : reference)
            for (int16_t v : block) loud += std::abs(v) > 256;
        EXPECT_GT(loud, 1000) << "the song is heard";
        for (MixerPath p : availablePaths()) {
            ASSERT_TRUE(setMixerPath(p));
            EXPECT_EQ(firstDifferingBlock(t.song, reference), -1) << mixerPathName(p);
        }
    }
}

// The output floats and the voice after each call, from `start` over calls
// of the given frame counts, mixed by `mix` (voice 0 alone).
struct Calls {
    std::vector<float> out;
    std::vector<Voice> after;
};
Calls mixCalls(VoiceMixer mix, const Voice& start, std::initializer_list<int> calls) {
    int total = 0;
    for (int n : calls) total += n;
    Calls c{std::vector<float>(size_t(2 * total), 0.0f), {}};
    static Voice voices[voiceCount];
    std::memset(voices, 0, sizeof(voices));
    voices[0] = start;
    int at = 0;
    for (int n : calls) {
        mix(voices, 1, c.out.data() + 2 * at, n, testPath);
        c.after.push_back(voices[0]);
        at += n;
    }
    std::memset(voices, 0, sizeof(voices));
    return c;
}

// Every path, from `start`, gives the floats and voice states of `expected`.
void expectEveryPath(const Calls& expected, const Voice& start, std::initializer_list<int> calls) {
    for (MixerPath p : availablePaths()) {
        ASSERT_TRUE(setMixerPath(p));
        const Calls got = mixCalls(mixVoices, start, calls);
        ASSERT_EQ(std::memcmp(got.out.data(), expected.out.data(), got.out.size() * sizeof(float)), 0) << mixerPathName(p);
        for (size_t call = 0; call < got.after.size(); call++) {
            const Voice &v = got.after[call], &w = expected.after[call];
            SCOPED_TRACE(::testing::Message() << mixerPathName(p) << ", after call " << call + 1);
            EXPECT_EQ(v.sample == nullptr, w.sample == nullptr);
            EXPECT_EQ(v.position, w.position);
            EXPECT_EQ(v.positionFraction, w.positionFraction);
            EXPECT_EQ(v.direction, w.direction);
            EXPECT_EQ(v.currentLeft, w.currentLeft);
            EXPECT_EQ(v.currentRight, w.currentRight);
            EXPECT_EQ(v.rampFramesLeft, w.rampFramesLeft);
            EXPECT_EQ(v.filterY1, w.filterY1);
            EXPECT_EQ(v.filterY2, w.filterY2);
        }
    }
}

// Single voices at high steps on loops of one value, from positions all over
// the loop and outside it, fading in and then at constant gains: output
// floats and the voice's state after each call equal the reference's.
TEST(MixerPaths, TightLoopsFromAnyPositionMatchTheReference) {
    PathGuard guard;
    std::vector<int16_t> data = {3000, -7000, 11000, 5000, -2000, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t mode : {LOOP_FORWARD, LOOP_PINGPONG})
        for (uint32_t loopStart : {0u, 2u}) {
            Sample s{};
            s.data = data.data();
            s.length = 5;
            s.loopStart = loopStart;
            s.loopLength = 1;
            s.loopMode = mode;
            s.bits = 16;
            data[loopStart + 1] = data[loopStart]; // the guard: a loop of one value repeats it either way
            for (uint64_t step : {0x100000000ull, 0x17FFFFFFFull, 0xFFFFFFFFFFull})
                for (uint32_t position : {0u, loopStart, loopStart + 1, 4u})
                    for (int32_t direction : {DIRECTION_FORWARD, DIRECTION_BACKWARD}) {
                        if (direction == DIRECTION_BACKWARD && (mode != LOOP_PINGPONG || position < loopStart)) continue;
                        Voice start{};
                        start.sample = &s;
                        start.direction = direction;
                        start.position = position;
                        start.positionFraction = 0x9E3779B9u;
                        start.stepWhole = uint32_t(step >> 32);
                        start.stepFraction = uint32_t(step);
                        start.volumeLeft = 200;
                        start.volumeRight = 90;
                        SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " loop from " << loopStart << " step "
                                                          << step << " at " << position << " direction " << direction);
                        expectEveryPath(mixCalls(referenceMixVoices, start, {137, 163}), start, {137, 163});
                    }
        }
}

// Voices on the loader's unrolled copies of short forward loops (and on a
// loop one value too long for one): from before the loop, inside it, at its
// last value, at and past its end; at steps from 1/4096 value to above 255,
// also larger than the loop; steady, silent, fading in and out, against the
// reference; and with applied volumes a fraction off their targets (as an
// interrupted ramp leaves them; the reference knows no such state), against
// the plain loops on the same sample without its copy. The last call is long
// enough to pass through the copy many times.
TEST(MixerPaths, LoopsPlayedFromTheirUnrolledCopyGiveTheSameBytes) {
    PathGuard guard;
    const uint32_t loops[] = {1, 3, 16, 1024, 1025};
    constexpr uint32_t before = 40, after = 20;
    XmModule m;
    m.patterns.push_back(emptyPattern(m.channels));
    for (uint32_t length : loops) m.instruments.push_back(shortLoop(int(before + length + after), before, length));
    Song* song = loadXm(writeXm(m));
    ASSERT_NE(song, nullptr);
    const struct { const char* name; int32_t left, right, currentLeft, currentRight; bool onGrid; } volumes[] = {
        {"steady", 200, 90, 200 * 256, 90 * 256, true},
        {"silent", 0, 0, 0, 0, true},
        {"fading in", 200, 90, 0, 0, true},
        {"fading out", 0, 0, 200 * 256, 90 * 256, true},
        {"off the grid", 200, 90, 200 * 256 + 77, 90 * 256 + 255, false},
        {"silent off the grid", 0, 0, 77, 0, false},
    };
    const uint64_t steps[] = {0x100000ull,  0x80000000ull,  0x100000000ull, 0x100000001ull,
                             0x1B3333333ull, 0x200000000ull, 0x1440000000ull, 0xFFFFFFFFFFull};
    const std::initializer_list<int> calls = {137, 163, 3000};
    for (int i = 0; i < int(std::size(loops)); i++) {
        const Sample* s = song->instruments[i].samples[0];
        Sample plain = *s;
        plain.unrolled = nullptr;
        plain.unrolledLength = 0;
        const uint32_t length = loops[i], end = before + length;
        ASSERT_EQ(s->unrolled != nullptr, length <= 1024) << "loop of " << length;
        const struct { uint32_t whole, fraction; } positions[] = {
            {0, 0}, {before - 1, 0xC0000000u}, {before, 0}, {before + length / 2, 0x12345678u},
            {end - 1, 0xFFFFFFFFu}, {end, 0}, {end + 7, 0x80000000u},
        };
        for (const auto& v : volumes)
            for (uint64_t step : steps)
                for (const auto& at : positions) {
                    SCOPED_TRACE(::testing::Message() << "loop of " << length << ", " << v.name << ", step 0x" << std::hex << step
                                                      << std::dec << ", at " << at.whole);
                    Voice start{};
                    start.sample = s;
                    start.direction = 1;
                    start.position = at.whole;
                    start.positionFraction = at.fraction;
                    start.stepWhole = uint32_t(step >> 32);
                    start.stepFraction = uint32_t(step);
                    start.volumeLeft = start.rampTargetLeft = v.left;
                    start.volumeRight = start.rampTargetRight = v.right;
                    start.currentLeft = v.currentLeft;
                    start.currentRight = v.currentRight;
                    Voice withoutCopy = start;
                    withoutCopy.sample = &plain;
                    ASSERT_TRUE(setMixerPath(MixerPath::portable));
                    const Calls expected = v.onGrid ? mixCalls(referenceMixVoices, start, calls) : mixCalls(mixVoices, withoutCopy, calls);
                    expectEveryPath(expected, start, calls);
                    if (HasFatalFailure()) return;
                }
    }
    releaseSong(song);
}

// Filtered voices (an IT's resonant filter) take one scalar path on every
// mixer path: on forward loops with and without their unrolled copy, on a
// ping-pong loop and to a sample's end, steady, silent and ramping, and with
// a resonance that drives the output into its limits, the floats and the
// filter's state after each call equal the reference's.
TEST(MixerPaths, FilteredVoicesMatchTheReferenceOnEveryPath) {
    PathGuard guard;
    XmModule m;
    m.patterns.push_back(emptyPattern(m.channels));
    m.instruments = {shortLoop(80, 40, 16), shortLoop(1100, 40, 1025), eightBitPingPong(), oneShot(700)};
    Song* song = loadXm(writeXm(m));
    ASSERT_NE(song, nullptr);
    const struct { const char* name; int32_t left, right, currentLeft, currentRight; } volumes[] = {
        {"steady", 200, 90, 200 * 256, 90 * 256},
        {"silent", 0, 0, 0, 0},
        {"fading in", 200, 90, 0, 0},
        {"fading out", 0, 0, 200 * 256, 90 * 256},
    };
    const struct { int cutoff, resonance; } settings[] = {{20, 0}, {90, 127}, {127, 127}};
    const uint64_t steps[] = {0x80000000ull, 0x100000000ull, 0x1B3333333ull, 0x1440000000ull};
    const std::initializer_list<int> calls = {137, 163, 3001};
    for (int i = 0; i < int(m.instruments.size()); i++)
        for (const auto& v : volumes)
            for (const auto& f : settings)
                for (uint64_t step : steps) {
                    SCOPED_TRACE(::testing::Message() << "instrument " << i << ", " << v.name << ", cutoff " << f.cutoff << ", resonance "
                                                      << f.resonance << ", step 0x" << std::hex << step);
                    Voice start{};
                    start.sample = song->instruments[i].samples[0];
                    start.direction = DIRECTION_FORWARD;
                    start.position = 3;
                    start.stepWhole = uint32_t(step >> 32);
                    start.stepFraction = uint32_t(step);
                    start.volumeLeft = start.rampTargetLeft = v.left;
                    start.volumeRight = start.rampTargetRight = v.right;
                    start.currentLeft = v.currentLeft;
                    start.currentRight = v.currentRight;
                    const FilterCoefficients k = filterCoefficients(f.cutoff, f.resonance, filterEnvelopeTop, mixRate);
                    start.filtered = 1;
                    start.filterA = k.a;
                    start.filterB = k.b;
                    start.filterC = k.c;
                    start.filterY1 = 1234.5;
                    start.filterY2 = -876.25;
                    const Calls expected = mixCalls(referenceMixVoices, start, calls);
                    expectEveryPath(expected, start, calls);
                    if (HasFatalFailure()) return;
                }
    releaseSong(song);
}

// Filtered voices side by side (mixed two at a time where one follows the
// other, voices without a sample between them passed over): one that ends
// during a call, ramping and steady ones, with an unfiltered voice among
// them; the floats and the filters' states after each call equal the
// reference's, which mixes one voice after the other.
TEST(MixerPaths, FilteredVoicesSideBySideMatchTheReference) {
    PathGuard guard;
    XmModule m;
    m.patterns.push_back(emptyPattern(m.channels));
    m.instruments = {shortLoop(80, 40, 16), oneShot(700), eightBitPingPong(), shortLoop(1100, 40, 1025)};
    Song* song = loadXm(writeXm(m));
    ASSERT_NE(song, nullptr);
    const auto voiceOf = [&](int instrument, int cutoff, int resonance, int32_t left, int32_t right, int32_t current, uint64_t step) {
        Voice v{};
        v.sample = song->instruments[instrument].samples[0];
        v.direction = DIRECTION_FORWARD;
        v.stepWhole = uint32_t(step >> 32);
        v.stepFraction = uint32_t(step);
        v.volumeLeft = v.rampTargetLeft = left;
        v.volumeRight = v.rampTargetRight = right;
        v.currentLeft = v.currentRight = current;
        if (cutoff >= 0) {
            const FilterCoefficients k = filterCoefficients(cutoff, resonance, filterEnvelopeTop, mixRate);
            v.filtered = 1;
            v.filterA = k.a;
            v.filterB = k.b;
            v.filterC = k.c;
            v.filterY1 = 300.0;
        }
        return v;
    };
    static Voice start[voiceCount], reference[voiceCount], got[voiceCount];
    for (Voice& v : start) v = Voice{};
    start[0] = voiceOf(3, -1, 0, 120, 60, 120 * 256, 0x100000001ull);   // unfiltered, first
    start[1] = voiceOf(0, 30, 100, 200, 90, 0, 0x100000000ull);       // fading in
    start[3] = voiceOf(1, 90, 20, 150, 150, 150 * 256, 0x1B3333333ull); // ends in the second call
    start[4] = voiceOf(2, 60, 127, 0, 0, 100 * 256, 0x80000000ull);     // fading out
    start[5] = voiceOf(0, 127, 127, 80, 200, 80 * 256, 0x1440000000ull);
    start[6] = voiceOf(3, -1, 0, 70, 70, 70 * 256, 0x7FFFFFFFull);      // unfiltered among them
    start[7] = voiceOf(2, 20, 0, 255, 255, 255 * 256, 0x100000000ull);
    for (int i = 0; i < voiceCount; i++) start[i].index = i;
    for (MixerPath p : availablePaths()) {
        ASSERT_TRUE(setMixerPath(p));
        std::memcpy(reference, start, sizeof start);
        std::memcpy(got, start, sizeof start);
        for (int n : {137, 1100, 3001}) {
            std::vector<float> expected(size_t(2 * n), 0.0f), out(size_t(2 * n), 0.0f);
            referenceMixVoices(reference, 8, expected.data(), n);
            mixVoices(got, 8, out.data(), n, testPath);
            ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0) << mixerPathName(p) << ", a call of " << n;
            for (int i = 0; i < 8; i++) {
                SCOPED_TRACE(::testing::Message() << mixerPathName(p) << ", voice " << i << ", a call of " << n);
                EXPECT_EQ(got[i].sample == nullptr, reference[i].sample == nullptr);
                EXPECT_EQ(got[i].position, reference[i].position);
                EXPECT_EQ(got[i].filterY1, reference[i].filterY1);
                EXPECT_EQ(got[i].filterY2, reference[i].filterY2);
            }
        }
        EXPECT_EQ(got[3].sample, nullptr) << "the one-shot voice ended";
    }
    releaseSong(song);
}

// A whole IT with filters under the tracker's rules, through the block
// renderer: every path gives the reference's bytes.
TEST(MixerPaths, AnItWithFiltersGivesTheReferenceBytesOnEveryPath) {
    PathGuard guard;
    const std::vector<uint8_t> bytes = writeIt(filterSong());
    Song* song = songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr, RuleSet::tracker, nullptr, false);
    ASSERT_NE(song, nullptr);
    const int blocks = 6 * mixRate / blockFrames; // 6 s
    const auto reference = referenceBlocks(song, blocks);
    int filtered = 0;
    for (const Voice& v : song->voices) filtered += v.filtered;
    EXPECT_GE(filtered, 2) << "the song filters";
    for (MixerPath p : availablePaths()) {
        ASSERT_TRUE(setMixerPath(p));
        EXPECT_EQ(firstDifferingBlock(song, reference), -1) << mixerPathName(p);
    }
    releaseSong(song);
}

TEST(MixerPaths, ConversionRoundsClampsAndZeroesNaNOnEveryPath) {
    PathGuard guard;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // 19 values: two full vectors of eight and a tail of three.
    const float in[] = {2.5f, 3.5f, -2.5f, -3.5f, 0.5f, -0.5f, 1.5f, 32766.5f, 32767.4f, 32767.5f, 4e9f, -32768.4f,
                        -32768.6f, -4e9f, nan, -nan, inf, -inf, 0.49f};
    const int16_t expected[] = {2, 4, -2, -4, 0, 0, 2, 32766, 32767, 32767, 32767, -32768,
                                -32768, -32768, 0, 0, 32767, -32768, 0};
    static_assert(sizeof(in) / sizeof(in[0]) == sizeof(expected) / sizeof(expected[0]));
    for (MixerPath p : availablePaths()) {
        ASSERT_TRUE(setMixerPath(p));
        for (int offset = 0; offset < 3; offset++) { // the tail starts at each place
            int16_t out[19] = {};
            const int count = 19 - offset;
            convertToPcm16(out, in + offset, count / 2, testPath);
            if (count % 2) out[count - 1] = expected[18]; // odd count: the last value is not converted
            for (int i = 0; i < count; i++) EXPECT_EQ(out[i], expected[i + offset]) << mixerPathName(p) << " value " << i + offset;
        }
    }
}

// Every path rounds as lrint does across the whole range and just past it:
// every 1/64 from -32769 to 32768, and the floats on either side of each half.
TEST(MixerPaths, ConversionIsLrintAcrossTheRange) {
    PathGuard guard;
    std::vector<float> in;
    for (int32_t k = -32769 * 64; k <= 32768 * 64; k++) in.push_back(float(k) / 64.0f);
    for (int32_t k = -32769; k <= 32768; k++)
        for (float towards : {-1e9f, 1e9f}) in.push_back(std::nextafter(float(k) + 0.5f, towards));
    in.resize(in.size() & ~size_t(1)); // whole frames
    std::vector<int16_t> expected(in.size());
    for (size_t i = 0; i < in.size(); i++)
        expected[i] = int16_t(in[i] >= 32767.0f ? 32767 : in[i] <= -32768.0f ? -32768 : std::lrint(in[i]));
    for (MixerPath p : availablePaths()) {
        ASSERT_TRUE(setMixerPath(p));
        std::vector<int16_t> out(in.size());
        convertToPcm16(out.data(), in.data(), int(in.size() / 2), testPath);
        size_t wrong = 0;
        for (size_t i = 0; i < in.size(); i++)
            if (out[i] != expected[i] && ++wrong <= 5) ADD_FAILURE() << mixerPathName(p) << " " << in[i] << ": " << out[i];
    }
}

namespace {
int run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
} // namespace

// Whole songs, as xmrender renders them to the end with the path forced by
// the environment, against the reference mixer over the same frames.
TEST(MixerPaths, XmRenderOnEveryPathGivesTheReferenceBytesForWholeModules) {
    const std::vector<std::string> modules = realModules();
    ASSERT_GE(modules.size(), 4u) << "no real modules in " << realModulesDir() << " (tools/dev/fetch-modules.sh)";
    const std::string wav = tempFilePath("mixer_paths_whole.wav");
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        useFileCallbacks();
        Song* song = songLoad(module.c_str(), nullptr);
        ASSERT_NE(song, nullptr) << songLoadError();
        std::vector<int16_t> reference;
        for (MixerPath p : availablePaths()) {
            if (p == MixerPath::portable) continue; // the plain loops are checked on the tiny songs
            const std::string env = std::string("ESCAPEMENT_SIMD=") + mixerPathName(p) + " ";
            ASSERT_EQ(run(env + XMRENDER_PATH + " --quiet --rules intro " + module + " " + wav), 0);
            std::ifstream in(wav, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
            ASSERT_GT(bytes.size(), 44u);
            std::vector<int16_t> pcm((bytes.size() - 44) / 2);
            std::memcpy(pcm.data(), bytes.data() + 44, pcm.size() * 2); // little-endian hosts
            ASSERT_GT(pcm.size(), size_t(44100) * 2) << "more than a second of the song";
            if (reference.empty()) {
                std::vector<float> mix(size_t(blockFrames) * 2);
                std::vector<int16_t> block(size_t(blockFrames) * 2);
                songReset(song);
                while (reference.size() < pcm.size()) {
                    PositionRecord r{};
                    referenceFillBlock(song, mix.data(), block.data(), r);
                    reference.insert(reference.end(), block.begin(), block.end());
                }
                reference.resize(pcm.size());
            }
            size_t first = 0;
            while (first < pcm.size() && pcm[first] == reference[first]) first++;
            EXPECT_EQ(first, pcm.size()) << mixerPathName(p) << ": first difference at frame " << first / 2;
        }
        releaseSong(song);
    }
    std::remove(wav.c_str());
}

TEST(MixerPaths, XmRenderHelpNamesThePath) {
    const std::string out = tempFilePath("mixer_paths_help.txt");
    ASSERT_EQ(run(std::string("ESCAPEMENT_SIMD=sse2 ") + XMRENDER_PATH + " --help >" + out), 0);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
#if defined(__SSE2__)
    EXPECT_NE(text.find("mixer: sse2"), std::string::npos) << text;
#endif
    std::remove(out.c_str());
}

// Applied volumes just off the targets' grid (currentLeft >> 8 equal to the
// target, so no ramp starts): the pairs of a run take the targets' gains, an
// odd last frame the applied ones. On a loop of one value at the highest step
// every run is one frame long, so every frame takes the applied gains.
TEST(MixerPaths, AnOddLastFrameTakesTheAppliedGainsOnEveryPath) {
    PathGuard guard;
    std::vector<int16_t> data = {5000, 5000, 0, 0, 0, 0, 0, 0, 0};
    Sample s{};
    s.data = data.data();
    s.length = 1;
    s.loopLength = 1;
    s.loopMode = LOOP_PINGPONG;
    s.bits = 16;
    for (MixerPath p : availablePaths()) {
        ASSERT_TRUE(setMixerPath(p));
        Voice v{};
        v.sample = &s;
        v.direction = DIRECTION_FORWARD;
        v.stepWhole = 255;
        v.stepFraction = 0xFFFFFFFFu;
        v.volumeLeft = v.rampTargetLeft = 200;
        v.volumeRight = v.rampTargetRight = 90;
        v.currentLeft = 200 * 256 + 77;
        v.currentRight = 90 * 256 + 255;
        std::vector<float> out(2 * 50, 0.0f);
        mixVoice(v, out.data(), 50, testPath);
        for (int i = 0; i < 50; i++) {
            ASSERT_EQ(out[size_t(2 * i)], 5000.0f * float(double(200 * 256 + 77) / 65280.0)) << mixerPathName(p) << " frame " << i;
            ASSERT_EQ(out[size_t(2 * i + 1)], 5000.0f * float(double(90 * 256 + 255) / 65280.0)) << mixerPathName(p) << " frame " << i;
        }
        EXPECT_EQ(v.rampFramesLeft, 0);
        EXPECT_EQ(v.currentLeft, 200 * 256 + 77);
    }
}
