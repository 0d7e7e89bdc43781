// Envelopes and the hand-off from a channel to its voice.
#include "music/replay/replay.h"
#include "music/rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
// Points go in from index 0, and the rest of volumeEnvelope stays zeroed by Instrument{}. The copy
// has no bound of its own, so the caller keeps the list within that array.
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
} // namespace

// The envelope's value after each tick, the key released after `held` ticks
// (never when -1), and whether it is done at the end.
TEST(Envelope, ValuesTickByTick) {
    // values holds one expected value per tick, so its length also sets how many ticks a case
    // runs. In the looping cases point 2's own value 0 never shows: tick 7 reads 8 and tick 8
    // already reads 32, which makes the loop four ticks long.
    const struct {
        const char* what;
        std::vector<EnvelopePoint> points;
        uint8_t flags, sustain, loopStart, loopEnd;
        int held;
        std::vector<int> values;
        bool done;
    } cases[] = {
        {"rises for 10 ticks, holds at its sustain point until the key is released, then goes on to the last point",
         {{0, 0}, {10, 40}, {20, 20}}, ENVELOPE_ON | ENVELOPE_SUSTAIN, 1, 0, 0, 14,
         {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 40, 40, 40, 40, 38, 36, 34, 32, 30, 28, 26, 24, 22, 20, 20}, true},
        {"jumps back to point 1's tick and value whenever point 2 is reached",
         {{0, 64}, {4, 32}, {8, 0}, {30, 64}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 1, 2, -1,
         {64, 56, 48, 40, 32, 24, 16, 8, 32, 24, 16, 8, 32, 24, 16, 8, 32}, false},
        {"a sustain on the loop's start holds, the loop never reached",
         {{0, 64}, {4, 32}, {8, 0}}, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP, 1, 1, 2, -1,
         {64, 56, 48, 40, 32, 32, 32, 32, 32, 32, 32, 32}, false},
        {"a sustain on the loop's end never holds: the loop test comes first",
         {{0, 64}, {4, 32}, {8, 0}, {12, 16}}, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP, 2, 1, 2, -1,
         {64, 56, 48, 40, 32, 24, 16, 8, 32, 24, 16, 8, 32}, false},
        {"released inside its loop, it loops on (the release only ends a sustain)",
         {{0, 64}, {4, 32}, {8, 0}, {12, 16}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 1, 2, 6,
         {64, 56, 48, 40, 32, 24, 16, 8, 32, 24}, false},
    };
    for (const auto& c : cases) {
        Instrument ins = envelopeInstrument(c.points, c.flags, c.sustain, c.loopStart, c.loopEnd);
        Channel ch{};
        // A fresh channel gets its envelope state from this reset, so tick 0 reads the first
        // point's value.
        resetInstrumentState(&ch, &emptySample);
        std::vector<int> values;
        for (size_t tick = 0; tick < c.values.size(); tick++) {
            // The release comes before the step, so tick `held` is the first one stepped with the
            // key up. In the first case tick 14 still reads 40, the sustain point's value, and
            // tick 15 is the first to fall, by 2, to 38.
            if (int(tick) == c.held) ch.keyOff = 1;
            // A finished envelope is no longer stepped and its last value is recorded again, as
            // the closing 20, 20 of the first case needs.
            if (!ch.volEnv.done) stepEnvelope(&ch, ch.volEnv, volumeEnvelopeShape(&ins), UPDATE_VOLUME);
            values.push_back(ch.volEnv.value);
        }
        EXPECT_EQ(values, c.values) << c.what;
        EXPECT_EQ(ch.volEnv.done != 0, c.done) << c.what;
    }
}

namespace {
Song fullScaleSong() {
    Song song{};
    song.flags = SONG_LINEAR_FREQUENCIES;
    song.globalVolume = 64;
    return song;
}
} // namespace

// Channel volume 64, envelope 64, fade 65536 and global volume 64 are all at full scale and give
// 127. Half of that is 63.5 and both sides expect 63. Envelope value 32 is the panning centre, so
// pan 128 stays put, and period 4608 is 8363 Hz with linear frequencies.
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
    EXPECT_EQ(song.voices[0].stepFraction, 814485521u) << "8363 / 44100 with 32 fraction bits";
}

// The expected values fit pan + (envelope - 32) x ((128 - |pan - 128|) / 32), the inner division
// in whole numbers. For 200/40 that is 200 + 8 x (56 / 32 = 1) = 208, where dividing last would
// give 214. For 128/64 it reaches 256 and is held at 255, and at the edges 0 and 255 the envelope
// has no room to move the pan.
TEST(UpdateVoice, PanningEnvelopeByPan) {
    const struct { int pan, envelope, expected; } cases[] = {
        {128, 64, 255}, {128, 0, 0}, {0, 64, 0}, {255, 0, 255}, {64, 48, 96}, {200, 40, 208},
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

// One channel and voice go through the four cases in turn, so a step left by one is still there
// for the next. That is how the last case shows that 255 is really replaced by 0. The flag is
// assigned before each call, so no case depends on what the call before left in it.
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
    // 100 / 44100 x 2^32 is 9739154.87, cut to a whole number.
    EXPECT_EQ(song.voices[0].stepFraction, 9739154u) << "100 Hz";
    ch.period = -100000; // an endless fine slide up: the step stays below 256
    ch.updateFlags = UPDATE_FREQUENCY;
    updateVoice(&ch, &emptySample, &song);
    // The frequency is capped at 256 x rate - 1, which at 44100 makes a step of about 255.99998.
    EXPECT_EQ(song.voices[0].stepWhole, 255u);
    song.flags = 0; // the classic period table
    ch.period = -5; // classic: negative frequency plays at 100 Hz
    ch.updateFlags = UPDATE_FREQUENCY;
    updateVoice(&ch, &emptySample, &song);
    EXPECT_EQ(song.voices[0].stepWhole, 0u);
    EXPECT_EQ(song.voices[0].stepFraction, 9739154u) << "100 Hz";
}

// Under the tracker's rules a voice's step keeps the fraction of a Hz, as
// openmpt123 plays XM, MOD and S3M files (C-0 of an 8363-Hz sample at
// 522.6875 Hz, not 522); the intro's rules cut the frequency to whole Hz
// first, as do Impulse Tracker's files.
TEST(UpdateVoice, TheTrackersRulesKeepTheFrequencysFraction) {
    // exact is the frequency before any cut to whole Hz. Period 7680 lies 4 x 768 above 4608, four
    // octaves down, so 8363 / 16 = 522.6875. The MOD row holds four times the Amiga period 856.
    // The IT row is floored here already, because that format expects whole Hz under both rule
    // sets.
    const struct {
        ModuleFormat format;
        bool linear;
        int period;
        double exact; // Hz
    } cases[] = {
        {ModuleFormat::xm, true, 7680, 8363 / 16.0},                            // C-0
        {ModuleFormat::xm, true, 6912 + 5, 8363 / 8.0 * std::exp2(-5 / 768.0)}, // just below C-1
        {ModuleFormat::xm, true, 4608, 8363},                                   // C-4: whole either way
        {ModuleFormat::xm, false, 1712 * 16, 14317056.0 / (1712 * 16)},         // classic C-0
        {ModuleFormat::mod, false, 856 * 4, 3546895.0 / 856},                   // C-1
        {ModuleFormat::s3m, false, 1712 * 16, 14317056.0 / (1712 * 16)},        // C-0 at 8363 Hz
        {ModuleFormat::it, true, 7680, std::floor(8363 / 16.0)},                // C-0: whole Hz
    };
    for (RuleSet rules : {RuleSet::tracker, RuleSet::intro})
        for (auto c : cases) {
            Song song{};
            song.format = c.format;
            song.rules = playbackRules(rules, c.format);
            song.flags = c.linear ? SONG_LINEAR_FREQUENCIES : 0;
            Channel ch{};
            ch.voice = &song.voices[0];
            ch.period = c.period;
            ch.updateFlags = UPDATE_FREQUENCY;
            updateVoice(&ch, &emptySample, &song);
            // Turns the step back into Hz: whole part plus fraction over 2^32, times the output
            // rate. One unit of the fraction is about 0.00001 Hz at 44100, so the 1e-4 tolerance
            // below lets the step's own rounding pass but not a lost fraction of a Hz.
            const double f = (song.voices[0].stepWhole + song.voices[0].stepFraction / 0x1p32) * song.rate;
            const double want = rules == RuleSet::tracker ? c.exact : std::floor(c.exact);
            EXPECT_NEAR(f, want, 1e-4) << (rules == RuleSet::tracker ? "tracker " : "intro ") << int(c.format) << " "
                                       << c.period;
        }
}

// A second trigger must not cut the sounding voice off, so the channel moves to the other voice of
// its pair and the old one fades. Three triggers go 3, 35, 3, which leaves voice 35 as the one
// fading at the end.
TEST(UpdateVoice, RepeatedTriggersAlternateTheVoicePair) {
    Sample sample{};
    static int16_t data[20] = {};
    sample.data = data;
    sample.length = 10;
    sample.loopLength = 10;
    sample.loopMode = LOOP_NONE;
    Song song = fullScaleSong();
    song.channelCount = 32; // channel 3's voices are 3 and 3 + 32
    // The test tells the voices apart by index, so they are numbered before the first trigger.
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
        // A newly triggered voice starts its ramp from silence, even when it is voice 3 being used
        // again.
        EXPECT_EQ(ch.voice->currentLeft, 0);
    }
    EXPECT_EQ(used, (std::vector<int>{3, 35, 3}));
    EXPECT_EQ(song.voices[35].volumeLeft, 0) << "the left-behind voice ramps out";
    EXPECT_EQ(song.voices[35].volumeRight, 0);
    EXPECT_EQ(song.voices[35].sample, &sample) << "and keeps playing";
    EXPECT_EQ(song.voices[35].index, 35);
}

// The offset waits in the voice until a trigger takes it. 50 lies inside the 100 frames, so
// playback starts there and the stored offset goes back to 0, which keeps it from shifting a later
// note.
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
    // An offset equal to the length is already out of range, as the last frame is 99.
    song.voices[0].startOffset = 100;
    ch.updateFlags = UPDATE_TRIGGER;
    updateVoice(&ch, &sample, &song);
    EXPECT_EQ(song.voices[0].position, 0u);
}
