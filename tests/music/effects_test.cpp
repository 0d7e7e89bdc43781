// Notes, instruments and effects, in tiny songs stepped tick by tick.
#include "xm_builder.h"

#include "music/mixer.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

namespace {
constexpr uint8_t C4 = 49; // 0-based note 48: linear period 4608
constexpr uint8_t E4 = 53;

// Period deltas seen by the voice over the ticks of one row (auto-vibrato is off).
std::vector<int> deltasOverRow(TinySong& t, int channel, int ticks) {
    std::vector<int> deltas;
    for (int i = 0; i < ticks; i++) {
        t.tick();
        deltas.push_back(t.song->channels[channel].periodDelta);
    }
    return deltas;
}
} // namespace

TEST(Effects, NoteWithInstrumentStartsTheSample) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.load();
    t.tick();
    const Channel& ch = t.song->channels[0];
    EXPECT_EQ(ch.note, 48);
    EXPECT_EQ(ch.period, 4608);
    EXPECT_EQ(ch.volume, 64);
    EXPECT_EQ(ch.voice, &t.song->voices[0]);
    EXPECT_EQ(t.song->voices[0].sample, t.song->instruments[0].samples[0]);
    EXPECT_EQ(t.song->voices[0].volume, 127);
    EXPECT_EQ(t.song->voices[0].stepFraction, uint32_t((uint64_t(8363) << 32) / 44100));
}

TEST(Effects, NoteWithoutInstrumentOnAFreshChannelStaysSilent) {
    TinySong t;
    t.cell(0, 0) = {C4, 0, 0, 0, 0};
    t.load();
    t.tick();
    EXPECT_NE(t.song->voices[0].sample, nullptr);
    EXPECT_EQ(t.song->voices[0].volume, 0) << "volume and fade are still 0 from the start";
}

TEST(Effects, VolumeColumnOverridesTheSampleVolume) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0x20, 0, 0};
    t.load();
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 16);
}

TEST(Effects, InstrumentBeyondTheCountPlaysTheEmptyStandIns) {
    TinySong t;
    t.cell(0, 0) = {C4, 5, 0, 0, 0};
    t.load();
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 0);
    EXPECT_EQ(t.song->channels[0].pan, 0);
    EXPECT_EQ(t.song->voices[0].sample, &emptySample);
}

TEST(Effects, ArpeggioCyclesByTickModThree) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_ARPEGGIO, 0x47};
    t.load();
    EXPECT_EQ(deltasOverRow(t, 0, 6), (std::vector<int>{0, 256, 448, 0, 256, 448}));
    t.module.flags = 0; // classic periods: the difference of two table periods
    t.load();
    std::vector<int> classic = deltasOverRow(t, 0, 3);
    EXPECT_EQ(classic[1], classicPeriod(52, 0) - classicPeriod(48, 0));
    EXPECT_EQ(classic[2], classicPeriod(55, 0) - classicPeriod(48, 0));
}

TEST(Effects, ArpeggioRunsOnThroughAPatternDelay) {
    TinySong t;
    t.module.speed = 3;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_ARPEGGIO, 0x47};
    t.cell(0, 1) = {0, 0, 0, EFFECT_EXTENDED, 0xE1};
    t.load();
    EXPECT_EQ(deltasOverRow(t, 0, 6), (std::vector<int>{0, 256, 448, 0, 256, 448}));
    EXPECT_EQ(t.song->row, 0);
    t.tick();
    EXPECT_EQ(t.song->row, 1);
}

TEST(Effects, PortamentoUpStopsAt56AndDownHasNoLimit) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_PORTA_UP, 0x10};
    t.cell(0, 1) = {C4, 1, 0, EFFECT_PORTA_DOWN, 0xFF};
    t.cell(1, 0) = {0, 0, 0, EFFECT_PORTA_UP, 0x00}; // the memory goes on
    t.cell(1, 1) = {0, 0, 0, EFFECT_PORTA_DOWN, 0x00};
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].period, 4608 - 5 * 64);
    EXPECT_EQ(t.song->channels[1].period, 4608 + 5 * 1020);
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].period, 4608 - 10 * 64);
    EXPECT_EQ(t.song->channels[1].period, 4608 + 10 * 1020);
    t.cell(2, 0) = {0, 0, 0, EFFECT_PORTA_UP, 0xFF};
    t.load();
    t.tick(18);
    EXPECT_EQ(t.song->channels[0].period, 56);
}

TEST(Effects, TonePortamentoSlidesToTheNewNoteWithoutRetrigger) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.cell(1, 0) = {E4, 1, 0, EFFECT_TONE_PORTA, 0x10};
    t.load();
    t.tick(6);
    Voice* before = t.song->channels[0].voice;
    t.tick();
    EXPECT_EQ(t.song->channels[0].note, 48) << "the note stays the old one";
    EXPECT_EQ(t.song->channels[0].portaTarget, 4608 - 4 * 64);
    EXPECT_EQ(t.song->channels[0].period, 4608);
    t.tick();
    EXPECT_EQ(t.song->channels[0].period, 4608 - 64);
    t.tick(4);
    EXPECT_EQ(t.song->channels[0].period, 4608 - 256) << "stops at the target";
    EXPECT_EQ(t.song->channels[0].voice, before) << "no new note";
}

TEST(Effects, VolumeColumnTonePortamentoJumpsToTheNoteWithoutRetrigger) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.cell(1, 0) = {E4, 0, 0xF5, 0, 0};
    t.load();
    t.tick(6);
    Voice* before = t.song->channels[0].voice;
    t.tick();
    EXPECT_EQ(t.song->channels[0].period, 4608 - 256);
    EXPECT_EQ(t.song->channels[0].voice, before);
    EXPECT_EQ(t.song->channels[0].portaSpeed, 0x50);
}

TEST(Effects, VibratoSetsTheOffsetOnTheRowTickAndMovesLater) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_VIBRATO, 0x8F};
    t.load();
    std::vector<int> deltas = deltasOverRow(t, 0, 4);
    // position 0, then 0 (the row tick does not move it), 8, 16
    EXPECT_EQ(deltas, (std::vector<int>{0, 0, -((181 * 15) >> 7) * 4, -((255 * 15) >> 7) * 4}));
    EXPECT_EQ(t.song->channels[0].vibrato.position, 24);
}

TEST(Effects, VolumeSlidesAndTheirLimits) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_SET_VOLUME, 0x50}; // C50: 80 stays
    t.cell(1, 0) = {0, 0, 0, EFFECT_VOLUME_SLIDE, 0x10};  // A10
    t.cell(0, 1) = {C4, 1, 0x64, 0, 0};    // volume column slide down 4 on every tick
    t.load();
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 80);
    t.tick(5);
    EXPECT_EQ(t.song->channels[1].volume, 64 - 24);
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 80);
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 64) << "A10 clamps at 64 on the first later tick";
}

TEST(Effects, TremoloOffsetStaysInTheVolumeWhenItEnds) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0x30, EFFECT_TREMOLO, 0x4F};
    t.cell(1, 0) = {0, 0, 0, EFFECT_VOLUME_SLIDE, 0x00};
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].volumeDelta, 32) << "sine at position 16, limited to 64 - 32";
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 64);
}

TEST(Effects, NoteDelayStartsOnItsTickAndHoldsVolumeBefore) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0x20, 0, 0};
    t.cell(1, 0) = {E4, 1, 0x30, EFFECT_EXTENDED, 0xD2};
    t.load();
    t.tick(6);
    Voice* first = t.song->channels[0].voice;
    int volumeBefore = first->volume;
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 16) << "volume restored on the row tick";
    EXPECT_EQ(t.song->channels[0].period, 4608);
    t.tick();
    EXPECT_EQ(t.song->channels[0].voice, first);
    EXPECT_EQ(first->volume, volumeBefore);
    t.tick(); // tick 2: the note starts, on the partner voice
    EXPECT_EQ(t.song->channels[0].voice, &t.song->voices[32]);
    EXPECT_EQ(t.song->channels[0].period, 4608 - 256);
    EXPECT_EQ(t.song->channels[0].volume, 32);
    int started = t.song->voices[32].volume;
    t.song->channels[0].volume = 10; // later ticks pass no volume change
    t.tick();
    EXPECT_EQ(t.song->voices[32].volume, started);
}

TEST(Effects, NoteDelayZeroSuppressesTheNote) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0xD0};
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->voices[0].sample, nullptr);
    EXPECT_EQ(t.song->channels[0].note, 48);
}

TEST(Effects, NoteCutOnlyOnALaterTick) {
    const struct { uint8_t param; int speed; bool cut; } cases[] = {{0xC3, 6, true}, {0xC0, 6, false}, {0xC3, 3, false}};
    for (auto c : cases) {
        TinySong t;
        t.module.speed = c.speed;
        t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, c.param};
        t.load();
        t.tick(c.speed);
        EXPECT_EQ(t.song->channels[0].volume == 0, c.cut) << int(c.param) << " at speed " << c.speed;
    }
}

TEST(Effects, RetriggerOnTicksDivisibleByItsInterval) {
    const struct { uint8_t param; std::vector<int> triggers; } cases[] = {
        {0x93, {3}}, {0x91, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        TinySong t;
        t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, c.param};
        t.load();
        t.tick();
        std::vector<int> triggers;
        for (int tick = 1; tick < 6; tick++) {
            Voice* before = t.song->channels[0].voice;
            t.tick();
            if (t.song->channels[0].voice != before) triggers.push_back(tick);
        }
        EXPECT_EQ(triggers, c.triggers) << int(c.param);
    }
}

TEST(Effects, MultiRetriggerKeepsItsMemories) {
    TinySong t;
    t.module.speed = 7;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_MULTI_RETRIGGER, 0x43};
    t.cell(1, 0) = {0, 0, 0, EFFECT_MULTI_RETRIGGER, 0x00};
    t.load();
    t.tick(7);
    EXPECT_EQ(t.song->channels[0].volume, 64 - 16) << "ticks 3 and 6: -8 each";
    t.tick(7);
    EXPECT_EQ(t.song->channels[0].volume, 64 - 32);
}

TEST(Effects, SampleOffsetWaitsForTheNextNoteOrRewinds) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.cell(1, 0) = {0, 0, 0, EFFECT_SAMPLE_OFFSET, 0x02};  // no note: stored in the voice
    t.cell(2, 0) = {C4, 1, 0, 0, 0};       // starts at 512
    t.cell(3, 0) = {C4, 1, 0, EFFECT_SAMPLE_OFFSET, 0x04}; // 1024 is beyond the sample: rewind, no trigger
    t.load();
    t.tick(6);
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].voice->startOffset, 512u);
    t.tick();
    EXPECT_EQ(t.song->channels[0].voice->position, 512u);
    t.tick(5);
    Voice* playing = t.song->channels[0].voice;
    t.tick();
    EXPECT_EQ(t.song->channels[0].voice, playing);
    EXPECT_EQ(playing->position, 0u);
}

// The rewind of an offset beyond the loop plays the sample from its start,
// forward, also on a voice that was moving backward in a ping-pong loop.
TEST(Effects, SampleOffsetRewindOfABackwardPingPongVoicePlaysForward) {
    TinySong t;
    std::vector<int> ramp(100);
    for (int i = 0; i < 100; i++) ramp[size_t(i)] = i * 100;
    t.module.instruments.push_back(simpleInstrument(ramp, LOOP_PINGPONG, 50, 40)); // ping-pong over 50..89
    t.cell(0, 0) = {C4 + 24, 2, 0, 0, 0};        // 4 x 8363 Hz: about 0.76 values per frame
    t.cell(1, 0) = {0, 0, 0, EFFECT_SAMPLE_OFFSET, 0x01};        // offset 256, beyond the loop end: rewind
    t.load();
    std::vector<float> out(2 * 4096);
    Voice* v = nullptr;
    for (int tick = 0; tick < 6; tick++) {
        t.tick();
        v = t.song->channels[0].voice;
        mixVoices(t.song->voices, out.data(), t.song->samplesPerTick / 4, t.song->mixerPath);
        if (v->direction == DIRECTION_BACKWARD) break;
    }
    ASSERT_EQ(v->direction, DIRECTION_BACKWARD) << "moving backward before the rewind";
    while (t.song->tick != 0) t.tick();
    t.tick(); // row 1
    EXPECT_EQ(t.song->channels[0].voice, v);
    EXPECT_EQ(v->position, 0u);
    EXPECT_EQ(v->direction, DIRECTION_FORWARD);
    mixVoices(t.song->voices, out.data(), 20, t.song->mixerPath);
    EXPECT_EQ(v->direction, DIRECTION_FORWARD);
    EXPECT_GE(v->position, 14u) << "20 frames forward from the start";
    EXPECT_LE(v->position, 16u);
}

TEST(Effects, KeyOffCutsWithoutAnEnvelope) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.cell(1, 0) = {255, 0, 0, 0, 0};
    t.cell(0, 1) = {C4, 1, 0, 0, 0};
    t.cell(1, 1) = {0, 0, 0, EFFECT_KEY_OFF, 0x00}; // K00
    t.load();
    t.tick(7);
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(t.song->channels[c].keyOff, 1);
        EXPECT_EQ(t.song->channels[c].volEnv.value, 0);
        EXPECT_EQ(t.song->channels[c].voice->volume, 0);
        EXPECT_EQ(t.song->channels[c].note, 48);
    }
}

TEST(Effects, KeyOffLeavesTheSustainPoint) {
    TinySong t;
    XmEnvelope& env = t.module.instruments[0].volume;
    env.points = {{0, 64}, {2, 32}, {4, 0}};
    env.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
    env.sustain = 1;
    t.module.instruments[0].fadeout = 0x100;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.cell(1, 0) = {255, 0, 0, 0, 0};
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].volEnv.value, 32);
    t.tick(3);
    EXPECT_EQ(t.song->channels[0].volEnv.value, 0);
    EXPECT_EQ(t.song->channels[0].fadeVolume, 65536 - 3 * 0x200);
}

TEST(Effects, PanningSlidesAndTheVoiceClamp) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_PANNING_SLIDE, 0x0F}; // P0F from 128
    t.cell(1, 0) = {0, 0, 0, EFFECT_PANNING_SLIDE, 0x00};  // the memory goes on down, and stops at 0
    t.cell(0, 1) = {C4, 1, 0xC0, 0, 0};    // pan 0, then D5 slides below 0
    t.cell(1, 1) = {0, 0, 0xD5, 0, 0};
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].pan, 128 - 75);
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].pan, 0);
    EXPECT_EQ(t.song->channels[1].pan, -30);
    EXPECT_EQ(t.song->channels[1].voice->pan, 0);
}

TEST(Effects, GlobalVolumeAndItsSlide) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_GLOBAL_VOLUME, 0x50}; // G50: at most 64
    t.cell(1, 0) = {0, 0, 0, EFFECT_GLOBAL_VOLUME_SLIDE, 0x0A};  // H0A: down 10 per later tick
    t.cell(2, 0) = {0, 0, 0, EFFECT_GLOBAL_VOLUME_SLIDE, 0x00};  // from the memory, to 0
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->globalVolume, 64);
    t.tick(6);
    EXPECT_EQ(t.song->globalVolume, 14);
    t.tick(6);
    EXPECT_EQ(t.song->globalVolume, 0);
}

TEST(Effects, TremorOnAndOffAcrossRows) {
    TinySong t;
    t.module.speed = 4;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_TREMOR, 0x21};
    t.cell(1, 0) = {0, 0, 0, EFFECT_TREMOR, 0x00};
    t.load();
    std::vector<int> silent;
    for (int i = 0; i < 8; i++) {
        t.tick();
        silent.push_back(t.song->channels[0].voice->volume == 0);
    }
    EXPECT_EQ(silent, (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0}));
}

TEST(Effects, EnvelopePositionSetsTickAndValue) {
    TinySong t;
    XmEnvelope& env = t.module.instruments[0].volume;
    env.points = {{0, 0}, {10, 40}, {20, 60}};
    env.flags = ENVELOPE_ON;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.cell(1, 0) = {0, 0, 0, EFFECT_ENVELOPE_POSITION, 5};
    t.cell(2, 0) = {0, 0, 0, EFFECT_ENVELOPE_POSITION, 30};
    t.load();
    t.tick(7);
    EXPECT_EQ(t.song->channels[0].volEnv.point, 1);
    EXPECT_EQ(t.song->channels[0].volEnv.value, 20);
    EXPECT_EQ(t.song->channels[0].volEnv.tick, 5);
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].volEnv.done, 1);
    EXPECT_EQ(t.song->channels[0].volEnv.value, 60);
}

TEST(Effects, SetFinetuneOnlyTouchesLaterNotes) {
    TinySong t;
    t.module.flags = 0;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0x58};
    t.cell(1, 0) = {C4, 1, 0, 0, 0};
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].notePeriod, 1712);
    t.tick();
    EXPECT_EQ(t.song->channels[0].notePeriod, classicPeriod(48, 8));
}

TEST(Effects, SetFinetuneInAModIsTheModsFinetune) {
    // E5x of a MOD: x is -8..7, in the MOD samples' unit (x 16)
    const struct { uint8_t x; int finetune; } cases[] = {{0x3, 48}, {0xF, -16}, {0x8, -128}, {0x0, 0}};
    for (auto c : cases) {
        TinySong t;
        t.module.flags = 0;
        t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, uint8_t(0x50 | c.x)};
        t.load();
        t.song->format = ModuleFormat::mod;
        t.tick();
        EXPECT_EQ(t.song->instruments[0].samples[0]->finetune, c.finetune) << int(c.x);
    }
}

TEST(Effects, FineSlidesOnTheRowTick) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0x12}; // E12: up 8
    t.cell(0, 1) = {C4, 1, 0, EFFECT_EXTRA_FINE_PORTA, 0x23}; // X23: down 3
    t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0xB4};  // EB4: volume - 4
    t.load();
    t.tick();
    EXPECT_EQ(t.song->channels[0].period, 4608 - 8);
    EXPECT_EQ(t.song->channels[1].period, 4608 + 3);
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].volume, 60);
}
