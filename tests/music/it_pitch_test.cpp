// An IT note's pitch: its sample's C5 speed x 2^((note - C-5) / 12) in whole
// Hz, with linear and Amiga slides, and what arpeggio and portamento make of it.
#include "it_played.h"

#include "music/loader.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
enum : uint8_t { IT_G = 7, IT_J = 10 };
constexpr uint16_t linearSlides = 8;

ItSample sine(uint32_t c5Speed) {
    ItSample s;
    for (int i = 0; i < 64; i++) s.values.push_back(int(std::lround(100 * std::sin(i * 3.14159265358979 / 32))));
    s.loopEnd = 64;
    s.c5Speed = c5Speed;
    return s;
}

double exactFrequency(uint32_t c5Speed, int note) { return std::trunc(c5Speed * std::exp2((note - 60) / 12.0)); }

using Played = PlayedIt;
} // namespace

// Off the linear periods' grid (a C5 speed of 44100 lies 0.66 of a unit past
// one) and off the whole classic periods (44100's C-5 is 324.66 of them),
// every note sounds at its exact frequency, cut to whole Hz as the peers play
// it. The intro's rules keep the periods' own frequencies.
TEST(ItPitch, ANoteSoundsAtItsC5SpeedsExactFrequency) {
    struct Case {
        uint32_t c5Speed;
        int note;
    };
    const Case cases[] = {{44100, 60}, {44100, 67}, {44100, 84}, {22050, 36}, {33333, 60}, {12345, 67}, {48000, 72}, {8363, 55}};
    for (const uint16_t flags : {uint16_t(1 | linearSlides), uint16_t(1)}) {
        for (const Case& k : cases) {
            ItModule m;
            m.flags = flags;
            m.samples.push_back(sine(k.c5Speed));
            m.addPattern(1, 16);
            m.cell(0, 0, 0) = {k.note, 1, -1, 0, 0};
            Played p(m);
            ASSERT_NE(p.song, nullptr) << p.error.reason;
            p.ticks(1);
            EXPECT_NEAR(p.frequency(0), exactFrequency(k.c5Speed, k.note), 0.01)
                << "C5 speed " << k.c5Speed << ", note " << k.note << (flags & linearSlides ? ", linear" : ", Amiga");
        }
    }
    ItModule m;
    m.samples.push_back(sine(44100));
    m.addPattern(1, 16);
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    Played intro(m, RuleSet::intro);
    ASSERT_NE(intro.song, nullptr);
    intro.ticks(1);
    EXPECT_NEAR(intro.frequency(0), 44092, 0.01) << "the intro's rules: the nearest linear period's";
}

// Under linear slides an arpeggio an octave up doubles the exact frequency
// (under Amiga slides it moves by whole periods, as before); a tone
// portamento to a note of another sample (another C5 speed) arrives at that
// note's exact frequency, under either kind of slide.
TEST(ItPitch, ArpeggioAndPortamentoMoveFromTheExactFrequency) {
    for (const uint16_t flags : {uint16_t(1 | linearSlides), uint16_t(1)}) {
        const char* kind = flags & linearSlides ? "linear" : "Amiga";
        ItModule m;
        m.flags = flags;
        m.speed = 6;
        m.samples.push_back(sine(44100));
        m.samples.push_back(sine(33333));
        m.addPattern(2, 16);
        m.cell(0, 0, 0) = {60, 1, -1, IT_J, 0xC0};
        m.cell(0, 0, 1) = {60, 1, -1, 0, 0};
        m.cell(0, 1, 1) = {62, 2, -1, IT_G, 0xFF};
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(2);
        if (flags & linearSlides) {
            EXPECT_NEAR(p.frequency(0), 2 * 44100, 0.01) << kind;
        }
        p.ticks(10);
        EXPECT_NEAR(p.frequency(1), exactFrequency(33333, 62), 0.01) << kind << ": the portamento's end";
    }
}
