// Background notes of an IT: the new note actions (the instrument's and
// S73-S76), the duplicate checks and their actions, S70-S72, the steps a
// background note takes every tick, when it is freed, the pool's limit,
// notes mapped to no sample, and muting a channel with its background notes.
#include "it_played.h"

#include "music/loader.h"
#include "music/mixer.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <escapement/player.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int C5 = 60, D5 = 62;
enum : uint8_t { IT_S = 19 };

ItSample loopedSample(int values = 200) {
    ItSample s;
    for (int i = 0; i < values; i++) s.values.push_back(i % 2 ? 100 : -100);
    s.loopEnd = uint32_t(values);
    return s;
}

// One instrument of a looped sample (sample 1) and a second sample (2) its
// table plays from D-5 up; speed 3.
ItModule nnaModule(uint8_t action, uint16_t fadeout = 32) {
    ItModule m;
    m.speed = 3;
    m.addPattern(2, 16);
    m.samples = {loopedSample(), loopedSample(300)};
    ItInstrument ins(1);
    for (int n = D5; n < 120; n++) ins.noteSample[n] = 2;
    ins.newNoteAction = action;
    ins.fadeout = fadeout;
    m.instruments = {ins};
    return m;
}

struct Played : PlayedIt {
    using PlayedIt::PlayedIt;
    // The background notes in use, of one channel or of all (-1).
    std::vector<const BackgroundNote*> background(int channel = -1) const {
        std::vector<const BackgroundNote*> notes;
        for (int k = 0; song->background && k < song->backgroundSpan; k++)
            if (song->background[k].state.voice && (channel < 0 || song->background[k].channel == channel))
                notes.push_back(&song->background[k]);
        return notes;
    }
};
} // namespace

// By the instrument's new note action the old note is cut (ramped out in
// the channel's other voice, as in the other formats), plays on, is
// released or fades out in a background voice, which the mixer mixes.
TEST(ItVoices, TheNewNoteActionDecidesWhatTheOldNoteDoes) {
    struct Case {
        uint8_t action;
        size_t background;
        uint8_t keyOff, fading;
    } cases[] = {{NNA_CUT, 0, 0, 0}, {NNA_CONTINUE, 1, 0, 0}, {NNA_OFF, 1, 1, 1}, {NNA_FADE, 1, 0, 1}}; // off: no envelope, so it fades
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.action));
        ItModule m = nnaModule(k.action);
        m.cell(0, 0, 0) = {C5, 1, -1, 0, 0};
        m.cell(0, 1, 0) = {D5, 1, -1, 0, 0};
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(3);
        const int volume = p.song->channels[0].voice->volume;
        p.ticks(2);
        const auto notes = p.background(0);
        ASSERT_EQ(notes.size(), k.background);
        EXPECT_EQ(p.song->channels[0].voice->sample->length, 300u) << "the channel plays the new note";
        if (notes.empty()) continue;
        const BackgroundNote& note = *notes[0];
        EXPECT_EQ(note.state.voice->sample->length, 200u) << "the old note plays on";
        EXPECT_EQ(note.state.keyOff, k.keyOff);
        EXPECT_EQ(note.state.impulseNote.fading, k.fading);
        EXPECT_EQ(p.song->mixedVoices, 2 * p.song->channelCount + p.song->backgroundSpan);
        if (k.fading) EXPECT_LT(note.state.voice->volume, volume) << "fading out";
        else EXPECT_EQ(note.state.voice->volume, volume);
    }
}

// S73-S76 set the playing note's action over its instrument's; S70-S72
// cut, release or fade the channel's background notes, not another's.
TEST(ItVoices, SCommandsSetTheActionAndActOnPastNotes) {
    ItModule m = nnaModule(NNA_CUT);
    m.cell(0, 0, 0) = {C5, 1, -1, IT_S, 0x74}; // continue
    m.cell(0, 0, 1) = {C5, 1, -1, IT_S, 0x74};
    m.cell(0, 1, 0) = {D5, 1, -1, 0, 0};
    m.cell(0, 1, 1) = {D5, 1, -1, 0, 0};
    m.cell(0, 2, 0) = {-1, -1, -1, IT_S, 0x71}; // off
    m.cell(0, 2, 1) = {-1, -1, -1, IT_S, 0x72}; // fade
    m.cell(0, 3, 0) = {-1, -1, -1, IT_S, 0x70}; // cut
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(4);
    ASSERT_EQ(p.background(0).size(), 1u);
    ASSERT_EQ(p.background(1).size(), 1u);
    EXPECT_EQ(p.background(0)[0]->state.keyOff, 0);
    EXPECT_EQ(p.background(1)[0]->state.impulseNote.fading, 0);
    EXPECT_EQ(p.song->channels[0].newNoteAction, NNA_CUT) << "the new note takes its instrument's";
    p.ticks(3);
    EXPECT_EQ(p.background(0)[0]->state.keyOff, 1);
    EXPECT_EQ(p.background(1)[0]->state.keyOff, 0);
    EXPECT_EQ(p.background(1)[0]->state.impulseNote.fading, 1);
    p.ticks(3);
    EXPECT_TRUE(p.background(0).empty()) << "cut (nothing mixed: no ramp to wait for)";
    EXPECT_EQ(p.background(1).size(), 1u) << "the other channel's note fades on";
}

// The duplicate check of the old note's instrument (same note, same
// sample, or only the same instrument) picks the earlier notes of the
// channel its action cuts, releases or fades; the others play on.
TEST(ItVoices, DuplicateChecksActOnTheChannelsEarlierNotes) {
    struct Case {
        const char* what;
        uint8_t check, action;
        int secondNote;
        size_t background; // notes playing on after the third note
        uint8_t keyOff, fading; // of the first note
    } cases[] = {
        {"same note, cut", DUPLICATE_NOTE, DUPLICATE_CUT, C5, 1, 0, 0},
        {"another note", DUPLICATE_NOTE, DUPLICATE_CUT, C5 + 1, 2, 0, 0},
        {"same sample, off", DUPLICATE_SAMPLE, DUPLICATE_NOTE_OFF, C5 + 1, 2, 1, 1}, // no envelope: released, it fades
        {"another sample", DUPLICATE_SAMPLE, DUPLICATE_NOTE_OFF, D5, 2, 0, 0},
        {"same instrument, fade", DUPLICATE_INSTRUMENT, DUPLICATE_FADE, D5, 2, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ItModule m = nnaModule(NNA_CONTINUE);
        m.instruments[0].duplicateCheck = k.check;
        m.instruments[0].duplicateAction = k.action;
        m.cell(0, 0, 0) = {C5, 1, -1, 0, 0};
        m.cell(0, 1, 0) = {D5 + 2, 1, -1, 0, 0}; // sample 2, a note of its own: no duplicate of the others but by instrument
        m.cell(0, 2, 0) = {k.secondNote, 1, -1, 0, 0};
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(3 * 2 + 1);
        if (k.check == DUPLICATE_NOTE && k.secondNote == C5) {
            // The first note was cut at once: it ramps out and goes.
            p.ticks(2);
            ASSERT_EQ(p.background(0).size(), k.background);
            EXPECT_EQ(p.background(0)[0]->state.voice->sample->length, 300u) << "the second note plays on";
            continue;
        }
        const auto notes = p.background(0);
        ASSERT_EQ(notes.size(), k.background);
        const BackgroundNote* first = notes[0]->started < notes[1]->started ? notes[0] : notes[1];
        EXPECT_EQ(first->state.voice->sample->length, 200u);
        EXPECT_EQ(first->state.keyOff, k.keyOff);
        EXPECT_EQ(first->state.impulseNote.fading, k.fading);
    }
}

// A delayed note (SDx) acts at its tick, on the note then playing: the
// same note under a duplicate check of notes cuts it, another one does not.
TEST(ItVoices, ADelayedNoteChecksThePlayingNoteAtItsTick) {
    for (const int second : {C5, C5 + 1}) {
        SCOPED_TRACE(second);
        ItModule m = nnaModule(NNA_CONTINUE);
        m.instruments[0].duplicateCheck = DUPLICATE_NOTE;
        m.instruments[0].duplicateAction = DUPLICATE_CUT;
        m.cell(0, 0, 0) = {C5, 1, -1, 0, 0};
        m.cell(0, 1, 0) = {second, 1, -1, IT_S, 0xD1}; // SD1
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(4);
        EXPECT_TRUE(p.background().empty()) << "not before its tick";
        p.ticks(1);
        EXPECT_EQ(p.background().size(), second == C5 ? 0u : 1u);
    }
}

// A background note goes on with its volume envelope on every tick and is
// freed once silent: its envelope ended at 0, its fade-out at 0, or its
// sample at its end.
TEST(ItVoices, BackgroundNotesStepTheirEnvelopesAndEndWhenSilent) {
    ItModule m = nnaModule(NNA_CONTINUE);
    m.instruments[0].volume.flags = 1;
    m.instruments[0].volume.points = {{0, 64}, {30, 0}};
    m.cell(0, 0, 0) = {C5, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {D5, 1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(4);
    ASSERT_EQ(p.background(0).size(), 1u);
    const Voice* v = p.background(0)[0]->state.voice;
    int last = v->volume;
    for (int t = 0; t < 10; t++) {
        p.ticks(1);
        ASSERT_EQ(p.background(0).size(), 1u);
        EXPECT_LT(v->volume, last) << "tick " << t;
        last = v->volume;
    }
    p.ticks(30);
    EXPECT_TRUE(p.background(0).empty()) << "the envelope ended at 0";
    EXPECT_EQ(v->sample, nullptr);

    ItModule once = nnaModule(NNA_FADE, 2);
    once.samples[0].loopEnd = 0;
    once.samples[0].values.resize(1000); // a short sample, no loop: about 6 ticks
    once.cell(0, 0, 0) = {C5, 1, -1, 0, 0};
    once.cell(0, 1, 0) = {D5, 1, -1, 0, 0};
    Played ends(once);
    ASSERT_NE(ends.song, nullptr) << ends.error.reason;
    ends.ticks(4);
    ASSERT_EQ(ends.background(0).size(), 1u);
    std::vector<float> mix(2 * 44100);
    for (int t = 0; t < 20 && !ends.background(0).empty(); t++) {
        mixVoices(ends.song->voices, ends.song->mixedVoices, mix.data(), ends.song->samplesPerTick, ends.song->mixerPath);
        ends.ticks(1);
    }
    EXPECT_TRUE(ends.background(0).empty()) << "the sample ended";
    EXPECT_EQ(ends.song->mixedVoices, 2 * ends.song->channelCount);
}

// When every slot of the pool plays, a new background note takes the
// quietest one's place; the pool never grows past its limit.
TEST(ItVoices, AFullPoolGivesUpItsQuietestNote) {
    ItModule m = nnaModule(NNA_CONTINUE);
    m.speed = 1;
    m.patterns.clear();
    m.addPattern(1, 200);
    for (int r = 0; r < 200; r++) m.cell(0, r, 0) = {C5, 1, r == 0 ? 8 : 64, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(2);
    ASSERT_EQ(p.background().size(), 1u);
    const Voice* quiet = p.background()[0]->state.voice;
    EXPECT_LT(quiet->volume, 20);
    p.ticks(backgroundVoiceLimit - 1);
    EXPECT_EQ(p.background().size(), size_t(backgroundVoiceLimit));
    p.ticks(1);
    EXPECT_EQ(p.background().size(), size_t(backgroundVoiceLimit));
    EXPECT_GT(quiet->volume, 100) << "the quiet note's voice plays a loud one now";
    EXPECT_LE(p.song->mixedVoices, voiceCount);
}

// The intro's rules have no background notes, and neither has an XM.
TEST(ItVoices, OnlyTheTrackersRulesKeepNotesInTheBackground) {
    ItModule m = nnaModule(NNA_CONTINUE);
    m.cell(0, 0, 0) = {C5, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {D5, 1, -1, 0, 0};
    Played p(m, RuleSet::intro);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    EXPECT_EQ(p.song->background, nullptr);
    p.ticks(6);
    EXPECT_EQ(p.song->mixedVoices, 2 * p.song->channelCount);
}

// A note its instrument's table maps to no sample is no note: the playing
// note goes on, and no new note action acts.
TEST(ItVoices, ANoteMappedToNoSampleLeavesTheOldOnePlaying) {
    ItModule m = nnaModule(NNA_CONTINUE);
    m.instruments[0].noteSample[C5 + 1] = 0;
    m.cell(0, 0, 0) = {C5, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {C5 + 1, 1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(2);
    const Voice* v = p.song->channels[0].voice;
    const uint32_t step = v->stepFraction;
    p.ticks(3);
    EXPECT_EQ(p.song->channels[0].voice, v);
    EXPECT_EQ(v->sample->length, 200u);
    EXPECT_EQ(v->stepFraction, step) << "the old note's pitch";
    EXPECT_TRUE(p.background().empty());
}

// Muting or soloing a channel silences its background notes too (a stem
// holds a channel's background notes): each channel alone adds up to the mix.
TEST(ItVoices, MutingAChannelSilencesItsBackgroundNotes) {
    ItModule m = nnaModule(NNA_CONTINUE);
    for (int c = 0; c < 2; c++) {
        m.cell(0, 0, c) = {C5 + c, 1, -1, 0, 0};
        m.cell(0, 2, c) = {D5 + c, 1, -1, 0, 0};
        m.cell(0, 4, c) = {D5 + 3 + c, 1, -1, 0, 0};
    }
    const std::vector<uint8_t> bytes = writeIt(m);
    const auto render = [&](int solo) {
        escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), ESCAPEMENT_RULES_TRACKER, nullptr);
        EXPECT_NE(player, nullptr);
        if (solo >= 0) escapement_solo(player, solo);
        std::vector<float> out(2 * 44100 / 2);
        escapement_render(player, out.data(), long(out.size() / 2), ESCAPEMENT_FLOAT, 44100);
        escapement_free(player);
        return out;
    };
    const std::vector<float> mix = render(-1), first = render(0), second = render(1);
    double energy = 0, apart = 0;
    for (size_t i = 0; i < mix.size(); i++) {
        energy += double(mix[i]) * mix[i];
        const double d = double(mix[i]) - double(first[i]) - double(second[i]);
        apart += d * d;
    }
    EXPECT_GT(energy, 0);
    EXPECT_LT(apart, energy * 1e-9);

    // A muted channel's notes still go to the background: unmuted, it sounds
    // as if it had never been muted once its voices have ramped back.
    escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), ESCAPEMENT_RULES_TRACKER, nullptr);
    ASSERT_NE(player, nullptr);
    escapement_mute(player, 0, 1);
    std::vector<float> late(mix.size());
    const long half = long(late.size() / 4);
    escapement_render(player, late.data(), half, ESCAPEMENT_FLOAT, 44100);
    escapement_mute(player, 0, 0);
    escapement_render(player, late.data() + 2 * half, half, ESCAPEMENT_FLOAT, 44100);
    escapement_free(player);
    for (size_t i = size_t(2 * half + 2 * 2048); i < late.size(); i++) ASSERT_EQ(late[i], mix[i]) << i;
}

// All 64 channels of an IT play: the last channel's notes sound, its break
// ends the song's length, and it mutes and reports its state as the first.
TEST(ItVoices, SixtyFourChannelsPlay) {
    ItModule m = nnaModule(NNA_CUT);
    m.patterns.clear();
    m.addPattern(64, 8);
    m.cell(0, 0, 63) = {C5, 1, -1, 0, 0};
    m.cell(0, 3, 63) = {-1, -1, -1, 2, 0}; // B00: back to the start after row 3
    const std::vector<uint8_t> bytes = writeIt(m);
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    EXPECT_EQ(p.song->channelCount, 64);
    p.ticks(1);
    EXPECT_EQ(p.song->channels[63].voice->sample->length, 200u);
    EXPECT_GT(p.song->channels[63].voice->volume, 0);

    escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), ESCAPEMENT_RULES_TRACKER, nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(escapement_channels(player), 64);
    const double rowSeconds = 3 * 2.5 / 125;
    EXPECT_NEAR(escapement_length(player, 60), 4 * rowSeconds, 0.001) << "the break in channel 64 ends it";
    ASSERT_EQ(escapement_keep_state(player, 1), ESCAPEMENT_OK);
    std::vector<float> out(2 * 2000);
    escapement_render(player, out.data(), 2000, ESCAPEMENT_FLOAT, 44100);
    float loud = 0;
    for (float v : out) loud = std::max(loud, std::fabs(v));
    EXPECT_GT(loud, 0.01f);
    std::vector<escapement_channel_state> states(64);
    ASSERT_EQ(escapement_state_at(player, 1000, nullptr, states.data(), 64), 64);
    EXPECT_EQ(states[63].instrument, 1);
    EXPECT_GT(states[63].level, 0.0f);
    EXPECT_EQ(escapement_mute(player, 63, 1), ESCAPEMENT_OK);
    escapement_render(player, out.data(), 2000, ESCAPEMENT_FLOAT, 44100);
    EXPECT_EQ(out[2 * 1999], 0.0f) << "muted";
    ASSERT_EQ(escapement_state_at(player, 3999, nullptr, states.data(), 64), 64);
    EXPECT_EQ(states[63].muted, 1);
    escapement_free(player);
}
