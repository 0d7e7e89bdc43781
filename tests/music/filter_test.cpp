// An IT's resonant filter: its coefficients against the formula and against
// what a peer's output fits, and the settings a channel's voice takes from
// the instrument, Zxx and SFx through the default and embedded macros.
#include "it_builder.h"

#include "music/loader.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/replay/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// The formula with the library's pow, for comparison.
FilterCoefficients formula(int cutoff, int resonance, int envelope, int rate) {
    double corner = 110.0 * std::pow(2.0, 0.25 + cutoff * (envelope + 256) / (24.0 * 512.0));
    corner = std::fmin(corner, rate / 2.0);
    const double r = rate / (2 * M_PI * corner);
    const double damping = std::pow(10.0, -resonance * 24.0 / (128.0 * 20.0));
    const double d = damping * r + damping - 1, e = r * r, a = 1 / (1 + d + e);
    return {a, (d + 2 * e) * a, -e * a};
}

struct Loaded {
    Song* song;
    explicit Loaded(const ItModule& m, RuleSet rules = RuleSet::tracker) {
        const std::vector<uint8_t> bytes = writeIt(m);
        song = songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr, rules, nullptr, false);
        if (song) songReset(song);
    }
    ~Loaded() { releaseSong(song); }
    // Plays up to the row tick of `row` (one channel's rows of 6 ticks).
    void playTo(int row) {
        for (int t = song->row * 6 + song->tick; t <= row * 6; t++) song->tickHandler(song);
    }
    const Voice& voice() const { return *song->channels[0].voice; }
};

// One channel, a noise sample, an instrument per (cutoff, resonance) pair
// (-1: not given), and a pattern to fill.
ItModule filterModule(std::initializer_list<std::pair<int, int>> instruments) {
    ItModule m;
    m.addPattern(1, 16);
    ItSample s;
    unsigned seed = 1;
    for (int i = 0; i < 4000; i++) s.values.push_back(int((seed = seed * 1103515245u + 12345u) >> 20) % 200 - 100);
    s.loopEnd = 4000;
    m.samples.push_back(s);
    for (auto [cutoff, resonance] : instruments) {
        ItInstrument ins(1);
        if (cutoff >= 0) ins.cutoff = uint8_t(128 | cutoff);
        if (resonance >= 0) ins.resonance = uint8_t(128 | resonance);
        m.instruments.push_back(ins);
    }
    return m;
}

void put(ItModule& m, int row, int note, int instrument, uint8_t command = 0, uint8_t info = 0) {
    ItCell& c = m.cell(0, row, 0);
    c.note = note;
    c.instrument = instrument;
    c.command = command;
    c.info = info;
}
constexpr uint8_t commandS = 19, commandZ = 26, commandG = 7;

// The voice filters with the coefficients of this cutoff and resonance.
void expectFilter(const Voice& v, int cutoff, int resonance) {
    ASSERT_TRUE(v.filtered) << "cutoff " << cutoff << ", resonance " << resonance;
    const FilterCoefficients k = filterCoefficients(cutoff, resonance, filterEnvelopeTop, mixRate);
    EXPECT_EQ(v.filterA, k.a);
    EXPECT_EQ(v.filterB, k.b);
    EXPECT_EQ(v.filterC, k.c);
}
} // namespace

TEST(Filter, CoefficientsFollowTheFormulaAndThePeersOutput) {
    // b and c as a least-squares fit of the peer's output gives them (noise
    // at one value a frame through instruments of these settings; 44100 Hz).
    const struct { int cutoff, resonance; double b, c; } fitted[] = {
        {64, 0, 1.870685, -0.883064}, {64, 64, 1.954242, -0.967808}, {100, 100, 1.844434, -0.950947},
        {126, 0, 1.224644, -0.452024}, {127, 10, 1.231457, -0.495590}, {30, 50, 1.982563, -0.984496},
    };
    for (const auto& f : fitted) {
        SCOPED_TRACE(::testing::Message() << f.cutoff << ", " << f.resonance);
        const FilterCoefficients k = filterCoefficients(f.cutoff, f.resonance, filterEnvelopeTop, mixRate);
        EXPECT_NEAR(k.b, f.b, 2e-4);
        EXPECT_NEAR(k.c, f.c, 2e-4);
        EXPECT_NEAR(k.a + k.b + k.c, 1.0, 1e-12) << "unity gain at 0 Hz";
    }
    // Our own powers of two against the library's, over the whole range of
    // settings, envelope values and rates (the corner held at half the rate).
    for (int rate : {8000, 44100, 192000})
        for (int cutoff = 0; cutoff <= 127; cutoff += 9)
            for (int resonance : {0, 1, 63, 127})
                for (int envelope : {-256, -100, 0, 123, 256}) {
                    const FilterCoefficients k = filterCoefficients(cutoff, resonance, envelope, rate), w = formula(cutoff, resonance, envelope, rate);
                    EXPECT_NEAR(k.a, w.a, 1e-13 * std::fabs(w.a) + 1e-300) << cutoff << " " << resonance << " " << envelope << " " << rate;
                    EXPECT_NEAR(k.b, w.b, 1e-13 * std::fabs(w.b));
                    EXPECT_NEAR(k.c, w.c, 1e-13 * std::fabs(w.c));
                }
    for (double x : {-40.0, -1.5, -0.25, 0.0, 0.999999, 1.0, 5.29, 30.0}) EXPECT_NEAR(powerOfTwo(x), std::exp2(x), 4e-16 * std::exp2(x)) << x;
    // The damping comes from a table made while compiling: exactly the
    // series' value for every resonance (the bytes of every render rest on it).
    for (int resonance = 0; resonance <= 255; resonance++) {
        const double damping = powerOfTwo(-double(resonance) * (24.0 / 2560.0) * 3.321928094887362);
        const double corner = 110.0 * powerOfTwo(0.25 + 64.0 * 512.0 / 12288.0);
        const double r = double(mixRate) / (6.283185307179586 * corner);
        const double d = damping * r + damping - 1.0, e = r * r;
        const double a = 1.0 / (1.0 + d + e);
        const FilterCoefficients k = filterCoefficients(64, resonance, filterEnvelopeTop, mixRate);
        EXPECT_EQ(k.a, a) << resonance;
        EXPECT_EQ(k.b, (d + e + e) * a) << resonance;
        EXPECT_EQ(k.c, -e * a) << resonance;
    }
}

// The instrument's defaults at a note: a cutoff below the top or any
// resonance filters, cutoff 127 with resonance 0 is no filter (also when the
// row's Zxx sets it); a note without an instrument number takes its
// instrument's too, a tone portamento's does not; settings the instrument
// does not give stay; a playing note keeps its filter at 127 and 0.
TEST(Filter, ANoteTakesItsInstrumentsCutoffAndResonance) {
    ItModule m = filterModule({{64, 0}, {127, 0}, {127, 8}, {-1, -1}, {-1, 40}});
    put(m, 0, 60, 1);
    put(m, 1, 60, 2);
    put(m, 2, 60, 3);
    put(m, 3, 60, 4);                    // gives nothing: 127 and 8 stay
    put(m, 4, 60, 1);                    // 64 and 0
    put(m, 5, -1, -1, commandZ, 0x7F);   // cutoff 127 with resonance 0: the playing note's filter stays
    put(m, 6, 62, 5);                    // resonance 40 with that cutoff 127
    put(m, 7, 60, 1, commandZ, 0x7F);    // the row's Zxx before the note's filter: none
    put(m, 8, 60, 3);
    put(m, 9, 60, -1, commandZ, 0x7F);   // instrument 3's defaults (127, 8), then cutoff 127
    put(m, 10, 60, 1, commandG, 0xFF);   // a tone portamento: no defaults, no new filter
    Loaded l(m);
    ASSERT_NE(l.song, nullptr);
    const struct { int row, cutoff, resonance; } expected[] = {
        {0, 64, 0}, {1, -1, -1}, {2, 127, 8}, {3, 127, 8}, {4, 64, 0}, {5, 64, 0}, {6, 127, 40}, {7, -1, -1}, {9, 127, 8}, {10, 127, 8},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(::testing::Message() << "row " << e.row);
        l.playTo(e.row);
        if (e.cutoff < 0) EXPECT_FALSE(l.voice().filtered);
        else expectFilter(l.voice(), e.cutoff, e.resonance);
    }
    EXPECT_EQ(l.song->channels[0].filterCutoff, 127);
}

// Zxx under the default macros: Z00..Z7F set the cutoff (through SF0, the
// only parametric macro; SF1 runs an empty one), Z80..Z8F the resonance in
// steps of 8, Z90 and above nothing; a setting of cutoff 127 with resonance
// 0 leaves a playing note's filter as it was, and the next note has none.
// Under the intro's rules nothing filters.
TEST(Filter, ZxxSetsCutoffAndResonanceThroughTheDefaultMacros) {
    ItModule m = filterModule({{-1, -1}});
    put(m, 0, 60, 1);
    put(m, 1, -1, -1, commandZ, 0x40);
    put(m, 2, -1, -1, commandZ, 0x83);
    put(m, 3, -1, -1, commandZ, 0x90);
    put(m, 4, -1, -1, commandS, 0xF1);
    put(m, 5, -1, -1, commandZ, 0x10);
    put(m, 6, -1, -1, commandS, 0xF0);
    put(m, 7, -1, -1, commandZ, 0x80);
    put(m, 8, -1, -1, commandZ, 0x7F);
    put(m, 9, 60, -1);
    Loaded l(m);
    ASSERT_NE(l.song, nullptr);
    l.playTo(0);
    EXPECT_FALSE(l.voice().filtered);
    l.playTo(1);
    expectFilter(l.voice(), 64, 0);
    l.playTo(2);
    expectFilter(l.voice(), 64, 24);
    l.playTo(5);
    expectFilter(l.voice(), 64, 24);
    l.playTo(7);
    expectFilter(l.voice(), 64, 0);
    l.playTo(8);
    expectFilter(l.voice(), 64, 0);
    l.playTo(9);
    EXPECT_FALSE(l.voice().filtered);

    Loaded intro(m, RuleSet::intro);
    ASSERT_NE(intro.song, nullptr);
    intro.playTo(3);
    EXPECT_FALSE(intro.voice().filtered);
}

// Embedded macros replace the defaults: a parametric one with z, one of
// another message before the filter's, a fixed one of two messages, and
// letters for the note, the note's volume and the volume heard.
TEST(Filter, EmbeddedMacrosSendTheirFilterMessages) {
    ItModule m = filterModule({{-1, -1}});
    m.embedMacros = true;
    m.parametricMacros[0] = "F0F001z";            // SF0 sets the resonance here
    m.parametricMacros[2] = "90 n 7F F0 F0 00 z"; // a note on first
    m.fixedMacros[0] = "F0F0007F F0F00108";
    m.fixedMacros[1] = "F0F000n";
    m.fixedMacros[2] = "F0F000v";
    m.fixedMacros[3] = "F0F000u";
    m.globalVolume = 64;
    put(m, 0, 60, 1, commandZ, 0x20);
    put(m, 1, -1, -1, commandS, 0xF2);
    put(m, 2, -1, -1, commandZ, 0x30);
    put(m, 3, -1, -1, commandZ, 0x80);
    put(m, 4, 48, -1, commandZ, 0x81);
    put(m, 5, -1, -1, commandZ, 0x82);
    m.cell(0, 5, 0).volume = 20;
    put(m, 6, -1, -1, commandZ, 0x83);
    put(m, 7, -1, -1, commandZ, 0x82);
    m.cell(0, 7, 0).volume = 0;
    Loaded l(m);
    ASSERT_NE(l.song, nullptr);
    l.playTo(0);
    expectFilter(l.voice(), 127, 0x20);
    l.playTo(2);
    expectFilter(l.voice(), 0x30, 0x20);
    l.playTo(3);
    expectFilter(l.voice(), 127, 8);
    l.playTo(4);
    expectFilter(l.voice(), 48, 8);
    l.playTo(5);
    expectFilter(l.voice(), 40, 8);
    const int heard = int(std::lrint(l.voice().exactVolume)); // u: the volume heard, 127 at full scale
    EXPECT_EQ(heard, 20) << "volume 20 of 64 at half the global volume";
    l.playTo(6);
    expectFilter(l.voice(), heard, 8);
    l.playTo(7);
    expectFilter(l.voice(), 1, 8); // v of volume 0: a velocity of 1

    ItModule plain = m; // without the flag the same texts are not read
    plain.embedMacros = false;
    Loaded d(plain);
    ASSERT_NE(d.song, nullptr);
    EXPECT_EQ(d.song->impulse->macros, nullptr);
    d.playTo(0);
    expectFilter(d.voice(), 0x20, 0);
}

// The pitch envelope in filter mode: its value (-32..32) scales the cutoff's
// exponent from 0 (at -32) to the channel's (at 32) on every tick, also with
// no cutoff given (127); at 32 with cutoff 127 and no resonance a note has no
// filter. Its coefficients are those of the value between the points.
TEST(Filter, TheFilterEnvelopeMovesTheCutoffEveryTick) {
    ItModule m = filterModule({{64, 0}, {127, -1}});
    for (ItInstrument& ins : m.instruments) {
        ins.pitch.flags = 1 | 128;
        ins.pitch.points = {{0, 0}, {4, -32}, {8, 32}};
    }
    put(m, 0, 60, 1);
    put(m, 1, 60, 2);
    Loaded l(m);
    ASSERT_NE(l.song, nullptr);
    const int values[] = {0, -8, -16, -24, -32, -16, 0, 16, 32}; // ticks 0..8 of the note
    for (int instrument = 0; instrument < 2; instrument++)
        for (int tick = 0; tick < 6; tick++) {
            SCOPED_TRACE(::testing::Message() << "instrument " << instrument + 1 << ", tick " << tick);
            l.song->tickHandler(l.song);
            const int cutoff = instrument == 0 ? 64 : 127;
            const FilterCoefficients k = filterCoefficients(cutoff, 0, values[tick] * 8, mixRate);
            ASSERT_TRUE(l.voice().filtered);
            EXPECT_EQ(l.voice().filterB, k.b);
            EXPECT_EQ(l.voice().filterC, k.c);
        }
    // Shown by the cutoff an octave of exponent apart: at 0 the exponent is half the channel's.
    EXPECT_EQ(filterCoefficients(64, 0, 0, mixRate).b, filterCoefficients(32, 0, filterEnvelopeTop, mixRate).b);

    ItModule top = filterModule({{-1, -1}});
    top.instruments[0].pitch.flags = 1 | 128;
    top.instruments[0].pitch.points = {{0, 32}, {10, 32}};
    put(top, 0, 60, 1);
    Loaded open(top);
    ASSERT_NE(open.song, nullptr);
    open.playTo(1);
    EXPECT_FALSE(open.voice().filtered);
}

// A note that plays on in the background (new note action continue) keeps
// its filter, coefficients and state, and goes on filtering; the channel's
// new note starts its own from zero.
TEST(Filter, ABackgroundNoteKeepsItsFilter) {
    ItModule m = filterModule({{30, 60}, {127, 0}});
    m.instruments[0].newNoteAction = 1;
    put(m, 0, 60, 1);
    put(m, 1, 60, 2);
    Loaded l(m);
    ASSERT_NE(l.song, nullptr);
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    const auto background = [&]() -> const Voice* {
        for (const Voice& v : l.song->voices)
            if (v.sample && &v != &l.voice()) return &v;
        return nullptr;
    };
    while (l.song->row < 1) {
        PositionRecord r{};
        fillBlock(l.song, mix.data(), pcm.data(), r);
    }
    const Voice* v = background();
    ASSERT_NE(v, nullptr) << "the first note plays on";
    expectFilter(*v, 30, 60);
    EXPECT_FALSE(l.voice().filtered);
    const double before = v->filterY1;
    EXPECT_NE(before, 0.0);
    PositionRecord r{};
    fillBlock(l.song, mix.data(), pcm.data(), r);
    ASSERT_EQ(background(), v);
    expectFilter(*v, 30, 60);
    EXPECT_NE(v->filterY1, before) << "it goes on filtering";
}
