// Notes, instruments and effects, in tiny songs stepped tick by tick.
#include "xm_builder.h"

#include "music/mixer.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

namespace {
// Cells hold the note plus one, as 0 means no note. In the linear table a semitone is 64 units and
// a higher note has a smaller period.
constexpr uint8_t C4 = 49; // 0-based note 48: linear period 4608
// Four semitones above C4: 4608 - 4 * 64 = 4352.
constexpr uint8_t E4 = 53;

// Period deltas seen by the voice over the ticks of one row (auto-vibrato is off).
std::vector<int> deltasOverRow(TinySong& t, int channel, int ticks) {
    std::vector<int> deltas;
    for (int i = 0; i < ticks; i++) {
        // The tick runs first, so entry 0 is the row tick's own delta.
        t.tick();
        deltas.push_back(t.song->channels[channel].periodDelta);
    }
    return deltas;
}
} // namespace

// What a tracker would show of channel 0 after each tick of its first two
// rows (speed 6; C-4 is linear period 4608, classic 1712), one effect or
// volume-column command per case. Auto-vibrato is off.
TEST(Effects, ValuesTickByTick) {
    // These readers capture nothing, which lets them convert to the plain function pointer in the
    // table.
    const auto period = [](const Channel& ch) { return int(ch.period); };
    const auto periodDelta = [](const Channel& ch) { return int(ch.periodDelta); };
    // Tremolo keeps its offset apart from the volume, so the sum is what is heard.
    const auto volume = [](const Channel& ch) { return int(ch.volume + ch.volumeDelta); };
    const auto pan = [](const Channel& ch) { return int(ch.pan); };
    const struct {
        const char* what;
        bool linear;
        NoteCell row0, row1;
        int (*field)(const Channel& ch);
        // One expected value per tick, and the size of the list sets how many ticks run. Entries 0
        // to 5 belong to row 0, and entry 6 is the row tick of row 1.
        std::vector<int> ticks;
    } cases[] = {
        {"047 arpeggio, linear: +4 and +7 semitones by tick mod 3", true, {C4, 1, 0, EFFECT_ARPEGGIO, 0x47}, {}, periodDelta,
         {0, 256, 448, 0, 256, 448, 0}},
        {"047 arpeggio, classic: the periods of E-4 and G-4 (1358, 1142)", false, {C4, 1, 0, EFFECT_ARPEGGIO, 0x47}, {}, periodDelta,
         {0, -354, -570, 0, -354, -570, 0}},
        {"110 portamento up 64 a later tick, 100 goes on from the memory", true, {C4, 1, 0, EFFECT_PORTA_UP, 0x10},
         {0, 0, 0, EFFECT_PORTA_UP, 0x00}, period, {4608, 4544, 4480, 4416, 4352, 4288, 4288, 4224, 4160, 4096, 4032, 3968}},
        {"1FF portamento up stops at period 56", true, {C4, 1, 0, EFFECT_PORTA_UP, 0xFF}, {}, period,
         {4608, 3588, 2568, 1548, 528, 56}},
        {"2FF portamento down has no limit", true, {C4, 1, 0, EFFECT_PORTA_DOWN, 0xFF}, {0, 0, 0, EFFECT_PORTA_DOWN, 0x00}, period,
         {4608, 5628, 6648, 7668, 8688, 9708, 9708, 10728}},
        {"310 tone portamento to E-4 (4352), stopping there", true, {C4, 1, 0, 0, 0}, {E4, 1, 0, EFFECT_TONE_PORTA, 0x10}, period,
         {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4544, 4480, 4416, 4352, 4352}},
        {"48F vibrato: the row tick keeps the position, later ticks move it by 8; 400 goes on", true,
         {C4, 1, 0, EFFECT_VIBRATO, 0x8F}, {0, 0, 0, EFFECT_VIBRATO, 0x00}, periodDelta,
         {0, 0, -84, -116, -84, 0, 84, 84, 116, 84, 0, -84}},
        {"volume column A4 then BF: vibrato speed 4, then depth 15 on the later ticks", true, {C4, 1, 0xA4, 0, 0},
         {0, 0, 0xBF, 0, 0}, periodDelta, {0, 0, 0, 0, 0, 0, 0, 0, -44, -84, -108, -116}},
        {"A0F volume slide down 15, stopping at 0", true, {C4, 1, 0, EFFECT_VOLUME_SLIDE, 0x0F}, {}, volume,
         {64, 49, 34, 19, 4, 0}},
        {"AF0 volume slide up 15 from 16, stopping at 64", true, {C4, 1, 0x20, EFFECT_VOLUME_SLIDE, 0xF0}, {}, volume,
         {16, 31, 46, 61, 64, 64}},
        {"volume column 64 slides down 4 on every tick, the row tick too", true, {C4, 1, 0x64, 0, 0}, {0, 0, 0x64, 0, 0}, volume,
         {60, 56, 52, 48, 44, 40, 36, 32}},
        {"volume column 85 and 94: fine slides on the row tick only", true, {C4, 1, 0x85, 0, 0}, {0, 0, 0x94, 0, 0}, volume,
         {59, 59, 59, 59, 59, 59, 63, 63}},
        {"74F tremolo from volume 32, kept inside 0..64", true, {C4, 1, 0x30, EFFECT_TREMOLO, 0x4F}, {}, volume,
         {32, 32, 54, 64, 64, 64}},
        {"P0F panning slide left 15 from the centre, stopping at 0", true, {C4, 1, 0, EFFECT_PANNING_SLIDE, 0x0F},
         {0, 0, 0, EFFECT_PANNING_SLIDE, 0x00}, pan, {128, 113, 98, 83, 68, 53, 53, 38, 23, 8, 0, 0}},
        {"volume column D5 slides the pan left 5 on every tick", true, {C4, 1, 0xD5, 0, 0}, {}, pan,
         {123, 118, 113, 108, 103, 98}},
    };
    for (const auto& c : cases) {
        // A new song for each case, so that no effect memory carries over from the one before.
        TinySong t;
        // Selects the classic period table; it has to be set before load, which builds the song
        // from the module.
        if (!c.linear) t.module.flags = 0;
        t.cell(0, 0) = c.row0;
        t.cell(1, 0) = c.row1;
        t.load();
        std::vector<int> seen;
        for (size_t i = 0; i < c.ticks.size(); i++) {
            t.tick();
            seen.push_back(c.field(t.song->channels[0]));
        }
        EXPECT_EQ(seen, c.ticks) << c.what;
    }
}

TEST(Effects, NoteWithInstrumentStartsTheSample) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.load();
    t.tick();
    const Channel& ch = t.song->channels[0];
    EXPECT_EQ(ch.note, 48);
    EXPECT_EQ(ch.period, 4608);
    EXPECT_EQ(ch.volume, 64);
    // The first note plays on the voice with the channel's own index. Later notes alternate with a
    // partner voice, which other tests use to detect a trigger.
    EXPECT_EQ(ch.voice, &t.song->voices[0]);
    EXPECT_EQ(t.song->voices[0].sample, t.song->instruments[0].samples[0]);
    EXPECT_EQ(t.song->voices[0].volume, 127);
    // The step is a fraction of one sample value per output frame: 8363 / 44100 is about 0.1896,
    // times 2^32.
    EXPECT_EQ(t.song->voices[0].stepFraction, 814485521u) << "8363 / 44100 with 32 fraction bits";
}

// The voice does get a sample, so the silence comes from the volume alone: only an instrument
// number would load the sample's default volume.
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
    // Volume column values from 0x10 on set the volume: 0x20 is 0x20 - 0x10 = 16, in place of the
    // sample's 64.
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
    // The voice points at the shared empty sample, not at null.
    EXPECT_EQ(t.song->voices[0].sample, &emptySample);
}

TEST(Effects, ArpeggioRunsOnThroughAPatternDelay) {
    TinySong t;
    t.module.speed = 3;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_ARPEGGIO, 0x47};
    // The delay stands on another channel but holds the whole row: E1 plays it once more, so 2 * 3
    // = 6 ticks pass before row 1.
    t.cell(0, 1) = {0, 0, 0, EFFECT_EXTENDED, 0xE1};
    t.load();
    EXPECT_EQ(deltasOverRow(t, 0, 6), (std::vector<int>{0, 256, 448, 0, 256, 448}));
    EXPECT_EQ(t.song->row, 0);
    t.tick();
    EXPECT_EQ(t.song->row, 1);
}

TEST(Effects, TonePortamentoSlidesToTheNewNoteWithoutRetrigger) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.cell(1, 0) = {E4, 1, 0, EFFECT_TONE_PORTA, 0x10};
    t.load();
    t.tick(6);
    // A triggered note moves to the partner voice, so an unchanged pointer later shows that
    // nothing was started again.
    Voice* before = t.song->channels[0].voice;
    t.tick();
    EXPECT_EQ(t.song->channels[0].note, 48) << "the note stays the old one";
    EXPECT_EQ(t.song->channels[0].portaTarget, 4608 - 4 * 64);
    // The row tick only sets the target; the sliding starts on the next tick.
    EXPECT_EQ(t.song->channels[0].period, 4608);
    t.tick();
    EXPECT_EQ(t.song->channels[0].period, 4608 - 64);
    // At 64 a tick these four would end at 4608 - 5 * 64 = 4288, beyond the target of 4352, so the
    // check shows that the slide is limited.
    t.tick(4);
    EXPECT_EQ(t.song->channels[0].period, 4608 - 256) << "stops at the target";
    EXPECT_EQ(t.song->channels[0].voice, before) << "no new note";
}

// Unlike the effect above, this one reaches the note's period at once, on the row tick. The speed
// is still stored, as the low digit times 16: F5 gives 0x50.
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

TEST(Effects, VolumeSlidesAndTheirLimits) {
    TinySong t;
    // The effect does not limit the volume to 64; the slide in the next row does.
    t.cell(0, 0) = {C4, 1, 0, EFFECT_SET_VOLUME, 0x50}; // C50: 80 stays
    t.cell(1, 0) = {0, 0, 0, EFFECT_VOLUME_SLIDE, 0x10};  // A10
    t.cell(0, 1) = {C4, 1, 0x64, 0, 0};    // volume column slide down 4 on every tick
    t.load();
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 80);
    t.tick(5);
    // The volume column slides on the row tick too, so it is six steps of 4, not five.
    EXPECT_EQ(t.song->channels[1].volume, 64 - 24);
    t.tick();
    // The row tick of A10 does not slide, so the volume above 64 is still there.
    EXPECT_EQ(t.song->channels[0].volume, 80);
    t.tick();
    EXPECT_EQ(t.song->channels[0].volume, 64) << "A10 clamps at 64 on the first later tick";
}

// When a row without tremolo follows, the last offset is added to the volume for good: 32 + 32 =
// 64. A00 has no memory to use here, so the slide itself changes nothing.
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
    // ED2 holds this row's note back until tick 2.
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
    // The old note sounds on at its old loudness until the delay is over.
    EXPECT_EQ(first->volume, volumeBefore);
    t.tick(); // tick 2: the note starts, on the partner voice
    // The partner of voice 0 lies channelCount further on in the array.
    EXPECT_EQ(t.song->channels[0].voice, &t.song->voices[t.song->channelCount]);
    EXPECT_EQ(t.song->channels[0].period, 4608 - 256);
    EXPECT_EQ(t.song->channels[0].volume, 32);
    int started = t.song->voices[t.song->channelCount].volume;
    // Changed behind the engine's back: if the next tick passed the channel's volume on, the
    // voice's volume would differ from the one it started with.
    t.song->channels[0].volume = 10; // later ticks pass no volume change
    t.tick();
    EXPECT_EQ(t.song->voices[t.song->channelCount].volume, started);
}

// The start is looked for only on later ticks, so a delay of 0 never comes due. The channel still
// takes over the note number, though its voice stays empty.
TEST(Effects, NoteDelayZeroSuppressesTheNote) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0xD0};
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->voices[0].sample, nullptr);
    EXPECT_EQ(t.song->channels[0].note, 48);
}

TEST(Effects, NoteCutOnlyOnALaterTick) {
    // EC3 needs a tick 3, which a row of speed 3 (ticks 0 to 2) does not have, and EC0 would fall
    // on the row tick, where no cut is made.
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
        // The row tick starts the note itself, so it is run before the counting begins.
        t.tick();
        std::vector<int> triggers;
        for (int tick = 1; tick < 6; tick++) {
            Voice* before = t.song->channels[0].voice;
            t.tick();
            // Each trigger swaps the channel to its other voice, so comparing the pointer before
            // and after a tick is enough to see one.
            if (t.song->channels[0].voice != before) triggers.push_back(tick);
        }
        EXPECT_EQ(triggers, c.triggers) << int(c.param);
    }
}

TEST(Effects, MultiRetriggerKeepsItsMemories) {
    TinySong t;
    t.module.speed = 7;
    // The high digit 4 takes 8 off the volume at each trigger, and the low digit 3 is the
    // interval. Speed 7 gives the row a tick 6, so it triggers twice.
    t.cell(0, 0) = {C4, 1, 0, EFFECT_MULTI_RETRIGGER, 0x43};
    t.cell(1, 0) = {0, 0, 0, EFFECT_MULTI_RETRIGGER, 0x00};
    t.load();
    t.tick(7);
    EXPECT_EQ(t.song->channels[0].volume, 64 - 16) << "ticks 3 and 6: -8 each";
    // Parameter 00 uses both remembered digits, so another 16 comes off.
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
    // The offset counts in 256s: 02 is 512. The playing note is not moved; the value waits in the
    // voice.
    EXPECT_EQ(t.song->channels[0].voice->startOffset, 512u);
    t.tick();
    // Ticks alone don't mix, so the position is still exactly where the note started.
    EXPECT_EQ(t.song->channels[0].voice->position, 512u);
    t.tick(5);
    Voice* playing = t.song->channels[0].voice;
    t.tick();
    // The same voice at position 0: the note was rewound in place, not triggered.
    EXPECT_EQ(t.song->channels[0].voice, playing);
    EXPECT_EQ(playing->position, 0u);
}

// The rewind of an offset beyond the loop plays the sample from its start,
// forward, also on a voice that was moving backward in a ping-pong loop.
TEST(Effects, SampleOffsetRewindOfABackwardPingPongVoicePlaysForward) {
    TinySong t;
    std::vector<int> ramp(100);
    for (int i = 0; i < 100; i++) ramp[size_t(i)] = i * 100;
    // Added after the instruments already in the module and played as number 2. The ramp is just
    // long enough to hold the loop.
    t.module.instruments.push_back(simpleInstrument(ramp, LOOP_PINGPONG, 50, 40)); // ping-pong over 50..89
    t.cell(0, 0) = {C4 + 24, 2, 0, 0, 0};        // 4 x 8363 Hz: about 0.76 values per frame
    t.cell(1, 0) = {0, 0, 0, EFFECT_SAMPLE_OFFSET, 0x01};        // offset 256, beyond the loop end: rewind
    t.load();
    std::vector<float> out(2 * 4096);
    Voice* v = nullptr;
    for (int tick = 0; tick < 6; tick++) {
        t.tick();
        v = t.song->channels[0].voice;
        // Mixes only a quarter of each tick. The loop stops as soon as the voice is seen moving
        // backward, since more mixing could turn it round again.
        mixVoices(t.song->voices, t.song->mixedVoices, out.data(), t.song->samplesPerTick / 4, t.song->mixerPath);
        if (v->direction == DIRECTION_BACKWARD) break;
    }
    // Without this the rewind might be tested on a voice that moves forward, and the test would
    // prove nothing.
    ASSERT_EQ(v->direction, DIRECTION_BACKWARD) << "moving backward before the rewind";
    while (t.song->tick != 0) t.tick();
    t.tick(); // row 1
    EXPECT_EQ(t.song->channels[0].voice, v);
    EXPECT_EQ(v->position, 0u);
    EXPECT_EQ(v->direction, DIRECTION_FORWARD);
    // 20 frames at 0.76 values each are about 15, hence the range of 14 to 16 below.
    mixVoices(t.song->voices, t.song->mixedVoices, out.data(), 20, t.song->mixerPath);
    EXPECT_EQ(v->direction, DIRECTION_FORWARD);
    EXPECT_GE(v->position, 14u) << "20 frames forward from the start";
    EXPECT_LE(v->position, 16u);
}

TEST(Effects, KeyOffCutsWithoutAnEnvelope) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    // A note of 255 is a key-off in the cell, as 97 is elsewhere; channel 1 does the same through
    // its effect.
    t.cell(1, 0) = {255, 0, 0, 0, 0};
    t.cell(0, 1) = {C4, 1, 0, 0, 0};
    t.cell(1, 1) = {0, 0, 0, EFFECT_KEY_OFF, 0x00}; // K00
    t.load();
    // Six ticks of row 0 and the row tick of row 1, so the cut must act at once.
    t.tick(7);
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(t.song->channels[c].keyOff, 1);
        EXPECT_EQ(t.song->channels[c].volEnv.value, 0);
        EXPECT_EQ(t.song->channels[c].voice->volume, 0);
        // The key-off does not replace the channel's note number.
        EXPECT_EQ(t.song->channels[c].note, 48);
    }
}

TEST(Effects, KeyOffLeavesTheSustainPoint) {
    TinySong t;
    XmEnvelope& env = t.module.instruments[0].volume;
    env.points = {{0, 64}, {2, 32}, {4, 0}};
    env.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
    // Holds the envelope at point 1, tick 2, with the value 32, for as long as the key is down.
    env.sustain = 1;
    t.module.instruments[0].fadeout = 0x100;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    t.cell(1, 0) = {255, 0, 0, 0, 0};
    t.load();
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].volEnv.value, 32);
    t.tick(3);
    EXPECT_EQ(t.song->channels[0].volEnv.value, 0);
    // Each tick takes off twice the instrument's fadeout, 2 * 0x100, from a full 65536. The row
    // tick of the key-off already counts, so there are three steps.
    EXPECT_EQ(t.song->channels[0].fadeVolume, 65536 - 3 * 0x200);
}

// An envelope of one point that is on: the tracker's rules hold its value,
// through a key-off too (the fade-out alone takes the note down), as the
// peers play it; the intro's engine turns it off, and the key-off silences.
TEST(Effects, AnEnvelopeOfOnePointHoldsItsValue) {
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        SCOPED_TRACE(ruleSetName(rules));
        TinySong t;
        t.rules = rules;
        XmEnvelope& env = t.module.instruments[0].volume;
        env.points = {{0, 32}};
        env.flags = ENVELOPE_ON;
        t.cell(0, 0) = {C4, 1, 0, 0, 0};
        t.cell(1, 0) = {97, 0, 0, 0, 0}; // key-off
        t.load();
        const bool holds = rules == RuleSet::tracker;
        // The difference is made at load time: the intro's rules clear the envelope's flag, and
        // the later checks follow from that.
        EXPECT_EQ(bool(t.song->instruments[0].volumeEnvelopeFlags & ENVELOPE_ON), holds);
        t.tick(3);
        // With the envelope off, its value stands at the full 64.
        EXPECT_EQ(t.song->channels[0].volEnv.value, holds ? 32 : 64);
        // Nine ticks in all: the key-off comes on the seventh, and two more follow it.
        t.tick(6);
        EXPECT_EQ(t.song->channels[0].volEnv.value, holds ? 32 : 0) << "after the key-off";
        EXPECT_EQ(t.song->channels[0].fadeVolume, 65536) << "no fade-out";
    }
}

TEST(Effects, PanningSlidesAndTheVoiceClamp) {
    TinySong t;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_PANNING_SLIDE, 0x0F}; // P0F from 128
    t.cell(1, 0) = {0, 0, 0, EFFECT_PANNING_SLIDE, 0x00};  // the memory goes on down, and stops at 0
    t.cell(0, 1) = {C4, 1, 0xC0, 0, 0};    // pan 0, then D5 slides below 0
    t.cell(1, 1) = {0, 0, 0xD5, 0, 0};
    t.load();
    t.tick(6);
    // Only the five later ticks slide: 5 * 15 = 75.
    EXPECT_EQ(t.song->channels[0].pan, 128 - 75);
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].pan, 0);
    // The column slides on all six ticks and does not stop at 0, so the channel goes to -30. Only
    // the value handed to the voice is limited.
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
    // 0x50 is 80, limited to 64.
    EXPECT_EQ(t.song->globalVolume, 64);
    t.tick(6);
    // Five later ticks of 10 each: 64 - 50 = 14. The next row would reach -36 and stops at 0.
    EXPECT_EQ(t.song->globalVolume, 14);
    t.tick(6);
    EXPECT_EQ(t.song->globalVolume, 0);
}

TEST(Effects, TremorOnAndOffAcrossRows) {
    TinySong t;
    t.module.speed = 4;
    // Each digit means one tick more than it says: 2 is three ticks of sound, 1 is two of silence.
    t.cell(0, 0) = {C4, 1, 0, EFFECT_TREMOR, 0x21};
    t.cell(1, 0) = {0, 0, 0, EFFECT_TREMOR, 0x00};
    t.load();
    std::vector<int> silent;
    for (int i = 0; i < 8; i++) {
        t.tick();
        silent.push_back(t.song->channels[0].voice->volume == 0);
    }
    // The silence starts on the last tick of row 0 and goes on into row 1, so the count is not
    // restarted by a new row.
    EXPECT_EQ(silent, (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0}));
}

TEST(Effects, EnvelopePositionSetsTickAndValue) {
    TinySong t;
    XmEnvelope& env = t.module.instruments[0].volume;
    env.points = {{0, 0}, {10, 40}, {20, 60}};
    env.flags = ENVELOPE_ON;
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    // Tick 5 is halfway between the points (0, 0) and (10, 40), so the value is 20, and point
    // names the one being approached.
    t.cell(1, 0) = {0, 0, 0, EFFECT_ENVELOPE_POSITION, 5};
    // Beyond the last point at tick 20: the envelope counts as done and keeps the last value, 60.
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
    // The classic table is used because the expected periods, 1712 and 1706, come from it.
    t.module.flags = 0;
    t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0x58};
    t.cell(1, 0) = {C4, 1, 0, 0, 0};
    t.load();
    t.tick(6);
    // The note in the effect's own row has its period already, so only the next row shows the new
    // finetune.
    EXPECT_EQ(t.song->channels[0].notePeriod, 1712);
    t.tick();
    EXPECT_EQ(t.song->channels[0].notePeriod, 1706) << "1712 and a sixteenth of the way to 1615, the next note's";
}

TEST(Effects, SetFinetuneInAModIsTheModsFinetune) {
    // E5x of a MOD: x is -8..7, in the MOD samples' unit (x 16)
    const struct { uint8_t x; int finetune; } cases[] = {{0x3, 48}, {0xF, -16}, {0x8, -128}, {0x0, 0}};
    for (auto c : cases) {
        TinySong t;
        t.module.flags = 0;
        t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, uint8_t(0x50 | c.x)};
        t.load();
        // TinySong loads an XM, so the format is changed by hand after load, and before the first
        // tick runs the effect.
        t.song->format = ModuleFormat::mod;
        t.tick();
        // The effect writes to the loaded sample, so later notes with it are tuned the same way.
        EXPECT_EQ(t.song->instruments[0].samples[0]->finetune, c.finetune) << int(c.x);
    }
}

TEST(Effects, FineSlidesOnTheRowTick) {
    TinySong t;
    // The fine slide moves four units per step, 2 * 4 = 8, while the extra fine one on channel 1
    // moves single units.
    t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0x12}; // E12: up 8
    t.cell(0, 1) = {C4, 1, 0, EFFECT_EXTRA_FINE_PORTA, 0x23}; // X23: down 3
    t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0xB4};  // EB4: volume - 4
    t.load();
    t.tick();
    EXPECT_EQ(t.song->channels[0].period, 4608 - 8);
    EXPECT_EQ(t.song->channels[1].period, 4608 + 3);
    // Ends on the row tick of row 1, where EB4 has taken its one step from 64.
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].volume, 60);
}
