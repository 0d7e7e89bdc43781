// Envelopes and the hand-off from a channel to its voice.
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
Instrument envelopeInstrument(std::vector<EnvelopePoint> points, uint8_t flags, uint8_t sustain = 0, uint8_t loopStart = 0, uint8_t loopEnd = 0) {
    Instrument ins{};
    for (size_t i = 0; i < points.size(); i++) ins.volumeEnvelope[i] = points[i];
    ins.volumePointCount = uint8_t(points.size());
    ins.volumeEnvelopeFlags = flags;
    ins.volumeSustainPoint = sustain;
    ins.volumeLoopStart = loopStart;
    ins.volumeLoopEnd = loopEnd;
    return ins;
}

// Steps the volume envelope `ticks` times (as the engine does: not once done).
std::vector<int> run(Channel& ch, const Instrument& ins, int ticks) {
    std::vector<int> values;
    for (int i = 0; i < ticks; i++) {
        if (!ch.volEnv.done) stepEnvelope(&ch, ch.volEnv, volumeEnvelopeShape(&ins), UPDATE_VOLUME);
        values.push_back(ch.volEnv.value);
    }
    return values;
}
} // namespace

TEST(Envelope, SustainHoldsUntilKeyOffThenGoesOn) {
    Instrument ins = envelopeInstrument({{0, 0}, {10, 40}, {20, 20}}, ENVELOPE_ON | ENVELOPE_SUSTAIN, 1);
    Channel ch{};
    resetInstrumentState(&ch, &emptySample);
    std::vector<int> values = run(ch, ins, 14);
    for (int t = 0; t <= 10; t++) EXPECT_EQ(values[size_t(t)], t * 4) << t;
    for (int t = 11; t < 14; t++) EXPECT_EQ(values[size_t(t)], 40) << "held at the sustain point";
    ch.keyOff = 1;
    values = run(ch, ins, 12);
    // (20 - 40) x 65536 / 10 per tick from 40: 38, 36, ... then the last point
    EXPECT_EQ(values[0], 40);
    EXPECT_EQ(values[1], 38);
    EXPECT_EQ(values[5], 30);
    EXPECT_EQ(values[10], 20);
    EXPECT_EQ(ch.volEnv.done, 1);
    EXPECT_EQ(values[11], 20);
}

TEST(Envelope, LoopJumpsBackToItsStartPoint) {
    Instrument ins = envelopeInstrument({{0, 64}, {4, 32}, {8, 0}, {30, 64}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 1, 2);
    Channel ch{};
    resetInstrumentState(&ch, &emptySample);
    std::vector<int> values = run(ch, ins, 17);
    // 64 falling to 32 over 4 ticks, to 0 over 4 more, then back to point 1 (32) each time point 2 is reached
    EXPECT_EQ(values[4], 32);
    EXPECT_EQ(values[7], 8);
    EXPECT_EQ(values[8], 32) << "point 2 reached: back to point 1's value";
    EXPECT_EQ(values[12], 32);
    EXPECT_EQ(values[16], 32);
    EXPECT_EQ(ch.volEnv.done, 0);
}

TEST(Envelope, SustainOnALoopedPointHoldsAfterTheJump) {
    Instrument ins = envelopeInstrument({{0, 64}, {4, 32}, {8, 0}}, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP, 1, 1, 2);
    Channel ch{};
    resetInstrumentState(&ch, &emptySample);
    std::vector<int> values = run(ch, ins, 12);
    EXPECT_EQ(values[4], 32);
    EXPECT_EQ(values[11], 32);
    EXPECT_EQ(ch.volEnv.tick, 4);
}

namespace {
Song fullScaleSong() {
    Song song{};
    song.flags = SONG_LINEAR_FREQUENCIES;
    song.globalVolume = 64;
    return song;
}
} // namespace

TEST(UpdateVoice, FullScaleVolumeAndCentrePan) {
    Song song = fullScaleSong();
    Channel ch{};
    ch.voice = &song.voices[0];
    ch.volume = 64;
    ch.volEnv.value = 64;
    ch.fadeVolume = 65536;
    ch.pan = 128;
    ch.panEnv.value = 32;
    ch.period = 4608;
    ch.updateFlags = UPDATE_VOLUME | UPDATE_PAN | UPDATE_FREQUENCY;
    updateVoice(&ch, &emptySample, &song);
    EXPECT_EQ(song.voices[0].volume, 127);
    EXPECT_EQ(song.voices[0].pan, 128);
    EXPECT_EQ(song.voices[0].volumeLeft, 63);
    EXPECT_EQ(song.voices[0].volumeRight, 63);
    EXPECT_EQ(song.voices[0].stepWhole, 0u);
    EXPECT_EQ(song.voices[0].stepFraction, uint32_t((uint64_t(8363) << 32) / 44100));
}

TEST(UpdateVoice, PanningEnvelopeByPan) {
    const struct { int pan, envelope, expected; } cases[] = {
        {128, 64, 255}, {128, 0, 0}, {0, 64, 0}, {255, 0, 255}, {64, 48, 64 + 16 * 2}, {200, 40, 200 + 8 * 1},
    };
    for (auto c : cases) {
        Song song = fullScaleSong();
        Channel ch{};
        ch.voice = &song.voices[0];
        ch.pan = c.pan;
        ch.panEnv.value = c.envelope;
        ch.updateFlags = UPDATE_PAN;
        updateVoice(&ch, &emptySample, &song);
        EXPECT_EQ(song.voices[0].pan, c.expected) << c.pan << "/" << c.envelope;
    }
}

TEST(UpdateVoice, FrequencyClampsAndZeroPeriodKeepsTheStep) {
    Song song{};
    song.flags = SONG_LINEAR_FREQUENCIES;
    Channel ch{};
    ch.voice = &song.voices[0];
    song.voices[0].stepWhole = 7;
    ch.period = 0;
    ch.updateFlags = UPDATE_FREQUENCY;
    updateVoice(&ch, &emptySample, &song);
    EXPECT_EQ(song.voices[0].stepWhole, 7u) << "period + delta = 0 leaves the step";
    ch.period = 20000; // far below 100 Hz
    ch.updateFlags = UPDATE_FREQUENCY;
    updateVoice(&ch, &emptySample, &song);
    EXPECT_EQ(song.voices[0].stepFraction, uint32_t((uint64_t(100) << 32) / 44100));
    ch.period = -100000; // an endless fine slide up: the step stays below 256
    ch.updateFlags = UPDATE_FREQUENCY;
    updateVoice(&ch, &emptySample, &song);
    EXPECT_EQ(song.voices[0].stepWhole, 255u);
    song.flags = 0; // the classic period table
    ch.period = -5; // classic: negative frequency plays at 100 Hz
    ch.updateFlags = UPDATE_FREQUENCY;
    updateVoice(&ch, &emptySample, &song);
    EXPECT_EQ(song.voices[0].stepWhole, 0u);
    EXPECT_EQ(song.voices[0].stepFraction, uint32_t((uint64_t(100) << 32) / 44100));
}

TEST(UpdateVoice, RepeatedTriggersAlternateTheVoicePair) {
    Sample sample{};
    static int16_t data[20] = {};
    sample.data = data;
    sample.length = 10;
    sample.loopLength = 10;
    sample.loopMode = LOOP_NONE;
    Song song = fullScaleSong();
    for (int i = 0; i < 256; i++) song.voices[i].index = i;
    Channel ch{};
    ch.voice = &song.voices[3];
    ch.volume = 64;
    ch.volEnv.value = 64;
    ch.fadeVolume = 65536;
    std::vector<int> used;
    for (int n = 0; n < 3; n++) {
        ch.updateFlags = UPDATE_TRIGGER | UPDATE_VOLUME;
        updateVoice(&ch, &sample, &song);
        used.push_back(ch.voice->index);
        EXPECT_EQ(ch.voice->sample, &sample);
        EXPECT_EQ(ch.voice->currentLeft, 0);
    }
    EXPECT_EQ(used, (std::vector<int>{3, 35, 3}));
    EXPECT_EQ(song.voices[35].volumeLeft, 0) << "the left-behind voice ramps out";
    EXPECT_EQ(song.voices[35].volumeRight, 0);
    EXPECT_EQ(song.voices[35].sample, &sample) << "and keeps playing";
    EXPECT_EQ(song.voices[35].index, 35);
}

TEST(UpdateVoice, StartOffsetBeyondTheLoopEndStartsAtZero) {
    Sample sample{};
    static int16_t data[108] = {};
    sample.data = data;
    sample.length = 100;
    sample.loopLength = 100;
    sample.loopMode = LOOP_NONE;
    Song song = fullScaleSong();
    Channel ch{};
    ch.voice = &song.voices[0];
    song.voices[0].startOffset = 50;
    ch.updateFlags = UPDATE_TRIGGER;
    updateVoice(&ch, &sample, &song);
    EXPECT_EQ(song.voices[0].position, 50u);
    EXPECT_EQ(song.voices[0].startOffset, 0u);
    song.voices[0].sample = nullptr;
    song.voices[0].startOffset = 100;
    ch.updateFlags = UPDATE_TRIGGER;
    updateVoice(&ch, &sample, &song);
    EXPECT_EQ(song.voices[0].position, 0u);
}
