// The replay engine's numeric tables: tempo, periods, frequencies, waveforms.
#include "music/mixer.h"
#include "music/render.h"
#include "music/replay/replay.h"
#include "music/rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Tables, SamplesPerTickByTempo) {
    // The intro's single-precision tempo gives one frame less than
    // 2.5 x 44100 / bpm at 49, 63, 98 and 126 BPM; the tracker's rules take
    // the whole frames of it, as the peers play every format.
    const struct { int bpm, frames, tracker; } cases[] = {
        {32, 3445, 3445}, {49, 2249, 2250}, {63, 1749, 1750}, {98, 1124, 1125}, {120, 918, 918},
        {125, 882, 882},  {126, 874, 875},  {127, 868, 868},  {255, 432, 432},
    };
    for (auto c : cases)
        for (ModuleFormat format : {ModuleFormat::xm, ModuleFormat::mod, ModuleFormat::s3m, ModuleFormat::it}) {
            Song song{};
            songSetBpm(&song, c.bpm);
            EXPECT_EQ(song.samplesPerTick, c.frames) << c.bpm << " BPM";
            EXPECT_EQ(song.bpm, c.bpm);
            song.rules = playbackRules(RuleSet::tracker, format);
            songSetBpm(&song, c.bpm);
            EXPECT_EQ(song.samplesPerTick, c.tracker) << c.bpm << " BPM, the tracker's rules";
        }
}

TEST(Tables, BlocksAndRampsByRate) {
    // A block is 20 ms rounded up to whole groups of 4 frames: fillBlock
    // writes 884 frames and not one more.
    Song song{};
    song.tickHandler = [](Song*) {};
    songSetBpm(&song, 125);
    std::vector<float> mix(2 * 1000);
    std::vector<int16_t> pcm(2 * 1000, 0x5555);
    PositionRecord record{};
    fillBlock(&song, mix.data(), pcm.data(), record);
    EXPECT_EQ(pcm[2 * 884 - 1], 0);
    EXPECT_EQ(pcm[2 * 884], 0x5555);
    // A volume ramp lasts the same time at every rate.
    const struct { int32_t rate, frames; } ramps[] = {{8000, 23}, {22050, 64}, {44100, 128}, {48000, 139}, {96000, 278}, {192000, 557}};
    for (auto r : ramps) EXPECT_EQ(rampLengthAt(r.rate), r.frames) << r.rate;
}

TEST(Tables, LinearPeriodsAndFrequencies) {
    Song song{};
    song.flags = SONG_LINEAR_FREQUENCIES;
    const struct { int note, finetune, period, frequency; } cases[] = {
        {48, 0, 4608, 8363}, {60, 0, 3840, 16726}, {48, -128, 4672, 7893}, {48, 127, 4545, 8852},
    };
    for (auto c : cases) {
        int period = periodOfNote(&song, c.note, c.finetune);
        EXPECT_EQ(period, c.period) << c.note << "/" << c.finetune;
        Channel ch{};
        ch.period = period;
        EXPECT_EQ(channelFrequency(&song, &ch), c.frequency);
    }
}

// The tick takes 2^(n / 768) from a table; every linear frequency up to far
// past the highest rate's limit is the one pow gives, on this platform's
// library (past that both are clamped, below it both truncate to 0).
TEST(Tables, LinearFrequenciesFromTheTableAreThoseOfPow) {
    Song song{};
    song.flags = SONG_LINEAR_FREQUENCIES;
    song.rate = 192000; // the highest limit: equal below it, equal at every lower one
    const double limit = 256.0 * song.rate - 1;
    int mismatches = 0;
    for (int32_t n = -768 * 20; n <= 768 * 20; n++) {
        Channel ch{};
        ch.period = linearReferencePeriod - n;
        double f = std::trunc(double(linearReferenceFrequency) * std::pow(2.0, double(n) / 768.0));
        if (f > limit) f = limit;
        if (channelFrequency(&song, &ch) != int32_t(f) && ++mismatches < 10) ADD_FAILURE() << "n " << n;
    }
    // The period and its delta add up in 64 bits: far beyond either end.
    for (int32_t period : {-2000000000, 2000000000}) {
        Channel ch{};
        ch.period = period;
        ch.periodDelta = -period;
        EXPECT_EQ(channelFrequency(&song, &ch), period < 0 ? int32_t(limit) : 0) << period;
    }
}

TEST(Tables, ClassicPeriods) {
    const struct { int note, finetune, period; } cases[] = {
        {0, 0, 27392}, {12, 0, 13696}, {48, 0, 1712}, {60, 0, 856}, {96, 0, 107}, {120, 0, 26},
        {48, -128, 1813}, {48, -32, 1737}, {48, 64, 1664}, {48, 127, 1616},
        {0, -64, 28161}, // note 0 never looks below itself
    };
    for (auto c : cases) EXPECT_EQ(classicPeriod(c.note, c.finetune), c.period) << c.note << "/" << c.finetune;
    Song song{};
    EXPECT_EQ(periodOfNote(&song, 48, 0), 1712);
    Channel ch{};
    ch.period = 1712;
    EXPECT_EQ(channelFrequency(&song, &ch), 8362);
    ch.periodDelta = 100; // a positive offset lowers the pitch with classic periods
    EXPECT_EQ(channelFrequency(&song, &ch), 14317056 / 1812);
    // A MOD's periods are the Amiga's (a quarter of these) on its PAL clock.
    song.format = ModuleFormat::mod;
    ch.periodDelta = 0;
    EXPECT_EQ(channelFrequency(&song, &ch), 8287);
    ch.period = 1712 / 2;
    EXPECT_EQ(channelFrequency(&song, &ch), 3546895 * 4 / 856);
}

// FastTracker 2's Amiga table under the tracker's rules (XM files): eight
// finetunes a semitone weighed in between, cut down per octave as a whole
// number; the intro keeps the formula. Measured against openmpt123 on a
// sine at 32 finetunes of each semitone and at every octave.
TEST(Tables, FastTracker2AmigaPeriods) {
    const struct { int note, finetune, tracker; } cases[] = {
        {48, 0, 1712},   // C-4
        {59, 48, 886},   // B-4 at +3/8: FastTracker 2's 443, ProTracker's 444
        {65, -40, 653},  // F-5, between two of the table's finetunes
        {90, -72, 156},  // F#-7: the octave cut drops the fraction
        {59, 127, 862},  // the top of B's row
        {60, -128, 907}, // C-5 at -1 semitone: the row's first value
    };
    Song song{};
    for (auto c : cases) {
        song.rules = playbackRules(RuleSet::tracker, ModuleFormat::xm);
        EXPECT_EQ(periodOfNote(&song, c.note, c.finetune), c.tracker) << c.note << "/" << c.finetune;
        song.rules = playbackRules(RuleSet::intro, ModuleFormat::xm);
        EXPECT_EQ(periodOfNote(&song, c.note, c.finetune), classicPeriod(c.note, c.finetune)) << c.note << "/" << c.finetune;
    }
    EXPECT_NE(classicPeriod(59, 48), 886);
    EXPECT_NE(classicPeriod(65, -40), 653);
}

TEST(Tables, VibratoSineMatchesItsFormula) {
    for (int p = 0; p < 32; p++)
        EXPECT_EQ(vibratoSine[p], int(std::trunc(std::fabs(std::sin(2 * 3.141592 * p / 64)) * 256))) << p;
    EXPECT_EQ(vibratoSine[16], 255);
}

TEST(Tables, VibratoOffsets) {
    // Depth 15 at full wave: (255 x 15 >> 7) x 4 = 116; the offset lowers
    // the period (raises the pitch) in the first half of the cycle.
    const struct { uint8_t waveform; int position, depth, delta; } cases[] = {
        {0, 0, 15, 0},   {0, 8, 15, -84},  {0, 16, 15, -116}, {0, -16, 15, 116}, {0, -8, 15, 84},
        {0, 16, 1, -4},  {0, 16, 0, 0},
        {1, 8, 15, -28}, {1, 31, 15, -116}, {1, -8, 15, 28},  {1, -32, 15, 116}, // ramp
        {2, 1, 15, -116}, {2, -1, 15, 116},                                      // square
        {3, 5, 15, -116}, {3, -5, 15, 116},                                      // 3 is the square too
        {4, 16, 15, -116}, {5, -8, 15, 28},                                      // 4..7 keep their position, same waves
    };
    for (auto c : cases) {
        Channel ch{};
        ch.vibrato.waveform = c.waveform;
        ch.vibrato.position = c.position;
        ch.vibrato.depth = uint8_t(c.depth);
        ch.vibrato.speed = 4;
        applyVibrato(&ch);
        EXPECT_EQ(ch.periodDelta, c.delta) << "waveform " << int(c.waveform) << " position " << c.position << " depth " << c.depth;
        EXPECT_EQ(ch.vibrato.position, c.position) << "applying does not move it";
        EXPECT_TRUE(ch.updateFlags & UPDATE_FREQUENCY);
    }
    // The sine comes from a table: every position is its formula's value.
    for (int q = 0; q < 256; q++) {
        Instrument ins{};
        ins.vibratoDepth = 64;
        Channel ch{};
        ch.autoVibrato.position = q;
        applyAutoVibrato(&ch, &ins);
        EXPECT_EQ(ch.periodDelta, int(std::trunc(std::sin(2.0 * double(3.141592f) * q / 256.0) * 64.0))) << q;
    }
}

TEST(Tables, TremoloOffsets) {
    // Depth 15 at full wave: 255 x 15 >> 6 = 59, kept inside 0..64 of the volume.
    const struct { uint8_t waveform; int position, volume, delta; } cases[] = {
        {0, 16, 0, 59},   {0, 16, 40, 24},  {0, -16, 64, -59}, {0, -16, 40, -40}, {0, 0, 30, 0},
        {3, 8, 10, 42},   {3, -8, 50, -42},                      // 3 is the sine for the tremolo
        {1, 8, 10, 15},   {1, -8, 30, -14},  {1, 31, 0, 58},     // ramp
        {2, 1, 0, 59},    {2, -1, 64, -59},                      // square
    };
    for (auto c : cases) {
        Channel ch{};
        ch.tremolo.waveform = c.waveform;
        ch.tremolo.position = c.position;
        ch.tremolo.depth = 15;
        ch.volume = c.volume;
        applyTremolo(&ch);
        EXPECT_EQ(ch.volumeDelta, c.delta) << "waveform " << int(c.waveform) << " position " << c.position << " volume " << c.volume;
        EXPECT_TRUE(ch.updateFlags & UPDATE_VOLUME);
    }
}

TEST(Tables, WavePositionsWrapIntoTheirCycle) {
    // The tremolo moves its position as it applies; the vibrato's moves on
    // its own, after the offset of the tick.
    const struct { int position, speed, next; } cases[] = {
        {16, 4, 20}, {27, 4, 31}, {28, 4, -32}, {30, 4, -30}, {31, 1, -32}, {-32, 15, -17}, {-1, 15, 14}, {31, 15, -18},
    };
    for (auto c : cases) {
        Channel ch{};
        ch.tremolo.position = c.position;
        ch.tremolo.speed = uint8_t(c.speed);
        applyTremolo(&ch);
        EXPECT_EQ(ch.tremolo.position, c.next) << c.position << " + " << c.speed;
        Oscillator vibrato{};
        vibrato.position = c.position;
        vibrato.speed = uint8_t(c.speed);
        advanceOscillator(vibrato, waveCycle);
        EXPECT_EQ(vibrato.position, c.next) << c.position << " + " << c.speed;
    }
}

TEST(Tables, TremorCountsOnAndOff) {
    Channel ch{};
    ch.volume = 50;
    ch.tremorOn = 3; // T21: 3 ticks on, 2 off
    ch.tremorOff = 2;
    std::vector<int> deltas;
    for (int i = 0; i < 10; i++) {
        ch.volumeDelta = 0;
        applyTremor(&ch);
        deltas.push_back(ch.volumeDelta);
    }
    EXPECT_EQ(deltas, (std::vector<int>{0, 0, 0, -50, -50, 0, 0, 0, -50, -50}));
}

TEST(Tables, AutoVibratoWaveforms) {
    const struct { int type, q, v; } cases[] = {
        {0, 64, 63}, {0, 32, 45}, {0, 0, 0}, {0, 192, -63},
        {1, 0, 64}, {1, 127, 64}, {1, 128, -64},
        {2, 0, 0}, {2, 1, -1}, {2, 127, -64}, {2, 128, 64}, {2, 255, 0},
        {3, 0, 0}, {3, 2, 1}, {3, 128, 64}, {3, 129, -64}, {3, 255, -1},
        {4, 64, 0},
    };
    for (auto c : cases) {
        Instrument ins{};
        ins.vibratoType = uint8_t(c.type);
        ins.vibratoDepth = 64; // v x 64 >> 6 = v
        Channel ch{};
        ch.autoVibrato.position = c.q;
        applyAutoVibrato(&ch, &ins);
        EXPECT_EQ(ch.periodDelta, c.v) << "type " << c.type << " q " << c.q;
        EXPECT_TRUE(ch.updateFlags & UPDATE_FREQUENCY);
    }
}

TEST(Tables, AutoVibratoSweepGrowsOverItsTicks) {
    Instrument ins{};
    ins.vibratoType = 1; // square: +64
    ins.vibratoDepth = 8;
    ins.vibratoSweep = 4;
    ins.vibratoRate = 0;
    Channel ch{};
    std::vector<int> offsets;
    for (int i = 0; i < 6; i++) {
        ch.periodDelta = 0;
        applyAutoVibrato(&ch, &ins);
        offsets.push_back(ch.periodDelta);
    }
    // 64 x 8 = 512, times 0/4, 1/4, 2/4, 3/4, 4/4, then >> 6
    EXPECT_EQ(offsets, (std::vector<int>{0, 2, 4, 6, 8, 8}));
}

TEST(Tables, AutoVibratoPositionWraps) {
    Instrument ins{};
    ins.vibratoRate = 200;
    Channel ch{};
    ch.autoVibrato.position = 100;
    applyAutoVibrato(&ch, &ins);
    EXPECT_EQ(ch.autoVibrato.position, 44);
    applyAutoVibrato(&ch, &ins);
    EXPECT_EQ(ch.autoVibrato.position, 244);
}
