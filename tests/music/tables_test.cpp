// The replay engine's numeric tables: tempo, periods, frequencies, waveforms.
#include "music/mixer.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Tables, SamplesPerTickByTempo) {
    // The single-precision tempo gives one frame less than 2.5 x 44100 / bpm
    // at 49, 63, 98 and 126 BPM.
    const struct { int bpm, frames; } cases[] = {
        {32, 3445}, {49, 2249}, {63, 1749}, {98, 1124}, {120, 918}, {125, 882}, {126, 874}, {255, 432},
    };
    for (auto c : cases) {
        Song song{};
        songSetBpm(&song, c.bpm);
        EXPECT_EQ(song.samplesPerTick, c.frames) << c.bpm << " BPM";
        EXPECT_EQ(song.bpm, c.bpm);
    }
}

TEST(Tables, DerivedPlaybackValues) {
    EXPECT_EQ(blockFrames, 884);
    EXPECT_EQ(ringFrames, 88400);
    EXPECT_EQ(blockCount, 100);
    EXPECT_EQ(rampLength, 128);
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

TEST(Tables, VibratoSineMatchesItsFormula) {
    for (int p = 0; p < 32; p++)
        EXPECT_EQ(vibratoSine[p], int(std::trunc(std::fabs(std::sin(2 * 3.141592 * p / 64)) * 256))) << p;
    EXPECT_EQ(vibratoSine[16], 255);
}

TEST(Tables, VibratoAndTremoloOffsets) {
    Channel ch{};
    ch.vibPos = 16;
    ch.vibDepth = 15;
    applyVibrato(&ch);
    EXPECT_EQ(ch.periodDelta, -116);
    ch.vibPos = -16;
    applyVibrato(&ch);
    EXPECT_EQ(ch.periodDelta, 116);
    ch.waveControl = 1; // ramp
    ch.vibPos = -8;
    applyVibrato(&ch);
    EXPECT_EQ(ch.periodDelta, ((255 - 24 * 8) * 15 >> 7) * 4);
    ch.waveControl = 3; // vibrato 3 is square
    applyVibrato(&ch);
    EXPECT_EQ(ch.periodDelta, ((255 * 15) >> 7) * 4);

    Channel t{};
    t.tremPos = 16;
    t.tremDepth = 15;
    t.tremSpeed = 4;
    t.volume = 40;
    applyTremolo(&t);
    EXPECT_EQ(t.volumeDelta, 24); // 59, limited to 64 - 40
    EXPECT_EQ(t.tremPos, 20);
    t.tremPos = 30;
    applyTremolo(&t);
    EXPECT_EQ(t.tremPos, -30); // 34 wraps by 64
    t.waveControl = 0x30;      // tremolo 3 is the sine
    t.tremPos = 8;
    t.volume = 10;
    applyTremolo(&t);
    EXPECT_EQ(t.volumeDelta, (181 * 15) >> 6);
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
        ch.autoVibPos = c.q;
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
    ch.autoVibPos = 100;
    applyAutoVibrato(&ch, &ins);
    EXPECT_EQ(ch.autoVibPos, 44);
}
