// The two rule sets on tiny songs: each behaviour the tracker's rules change,
// with what the intro's rules keep doing on the same rows.
#include "xm_builder.h"

#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <set>
#include <string>

namespace {
// Notes in cells count from 1. A semitone is 64 period units and a higher note has a smaller
// period: C4 is 4608, E4 (53) is 4608 - 4 x 64 = 4352, and C5 is 3840. The cases below lean on
// these numbers.
constexpr uint8_t C4 = 49;
using Rows = std::vector<std::pair<int, int>>;

// The song comes back unloaded, so that the caller can still edit its cells and module before
// load().
TinySong tinySong(RuleSet rules, int channels = 2, int patterns = 1) {
    TinySong t(channels, patterns);
    t.rules = rules;
    return t;
}
} // namespace

TEST(Rules, TheTableNamesEverySwitchOnce) {
    // Every switch the table names turned on, each once: then no byte of the
    // switches is left off, so a switch missing from the table shows here.
    PlaybackRules all;
    std::set<std::string> names;
    for (int i = 0; i < playbackRuleCount; i++) {
        const PlaybackRule& r = playbackRuleTable[i];
        // A second entry for the same switch would find it already on, even under another name.
        EXPECT_FALSE(all.*r.rule) << r.name << " twice";
        all.*r.rule = true;
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        EXPECT_NE(r.formats, 0u) << r.name << " is on for no format";
        EXPECT_NE(r.writers, 0u) << r.name << " is on for no writer";
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&all);
    // The scan starts after `set`, which holds the rule set and is no switch. It counts on `set`
    // being one byte and on the switches following it without padding.
    for (size_t at = offsetof(PlaybackRules, set) + 1; at < sizeof all; at++) EXPECT_EQ(bytes[at], 1) << "byte " << at;
}

TEST(Rules, EachSwitchIsOnUnderTrackerForItsFormatsAndWritersOnly) {
    for (ModuleFormat format : {ModuleFormat::xm, ModuleFormat::mod, ModuleFormat::s3m, ModuleFormat::it})
        for (int w = 0; w < writerCount; w++) {
            const Writer writer = Writer(w);
            const PlaybackRules intro = playbackRules(RuleSet::intro, format, writer);
            const PlaybackRules tracker = playbackRules(RuleSet::tracker, format, writer);
            EXPECT_EQ(intro.set, RuleSet::intro);
            EXPECT_EQ(tracker.set, RuleSet::tracker);
            for (int i = 0; i < playbackRuleCount; i++) {
                const PlaybackRule& r = playbackRuleTable[i];
                SCOPED_TRACE(std::string(r.name) + ", format " + std::to_string(int(format)) + ", writer " + std::to_string(w));
                EXPECT_FALSE(intro.*r.rule);
                // Both masks must have their bit: a switch for this format but not for this writer
                // stays off, and the other way round.
                EXPECT_EQ(tracker.*r.rule, (r.formats & formatBit(format)) && (r.writers & writerBit(writer)));
            }
        }
    EXPECT_STREQ(ruleSetName(RuleSet::tracker), "tracker");
    EXPECT_STREQ(ruleSetName(RuleSet::intro), "intro");
}

TEST(Rules, AfterAPatternLoopTheNextPatternStartsAtTheLoopRowUnderTracker) {
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        SCOPED_TRACE(ruleSetName(rules));
        TinySong t = tinySong(rules, 2, 2);
        t.cell(60, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x60};
        t.cell(61, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x61};
        t.load();
        // Rows 0 to 61 fill entries 0 to 61, the repeat of rows 60 and 61 takes 62 and 63, and
        // rows 62 and 63 take 64 and 65. Entry 66 is therefore the next pattern's first row.
        Rows rows = t.playRows(67);
        EXPECT_EQ(rows[62], std::make_pair(0, 60)) << "the loop repeats once";
        EXPECT_EQ(rows[65], std::make_pair(0, 63));
        EXPECT_EQ(rows[66], std::make_pair(1, rules == RuleSet::tracker ? 60 : 0));
    }
    // A break uses up the carried row: the pattern after it starts at row 0.
    TinySong t = tinySong(RuleSet::tracker, 2, 3);
    t.cell(60, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x60};
    t.cell(61, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x61};
    t.cell(62, 0) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x00};
    t.load();
    // The break on row 62 is entry 64, so pattern 1 begins at entry 65. It plays its full 64 rows,
    // which puts pattern 2's start at 65 + 64 = 129.
    Rows rows = t.playRows(130);
    EXPECT_EQ(rows[64], std::make_pair(0, 62));
    EXPECT_EQ(rows[65], std::make_pair(1, 0));
    EXPECT_EQ(rows[129], std::make_pair(2, 0));
}

// One row tick after another of a note that is still sounding on channel 0.
struct RowCase {
    const char* name;
    std::function<void(TinySong&)> cells; // rows 1 and on; row 0 plays C4 with instrument 1
    int ticks;                            // ticks to run from the start
    // Reduces what the case looks at to one number; some cases pack two values into it, such as a
    // flag times 1000 plus a volume.
    std::function<int(const TinySong&)> seen;
    // The number expected under each rule set; equal values pin down a behaviour the two share.
    int intro, tracker;
};

// 1 when channel 0 plays in the partner of its first voice (a note started
// again while it sounded), 0 in the first.
int partnerVoice(const TinySong& t) { return t.song->channels[0].voice->index == 0 ? 0 : 1; }

TEST(Rules, RowBehavioursDifferOnlyUnderTracker) {
    // At speed 6, n ticks end on row (n - 1) / 6, tick (n - 1) % 6: 7 is row 1's row tick, 8 its
    // tick 1, 13 row 2's row tick and 20 row 3's tick 1. A voice's volume runs to 127 where a
    // channel's runs to 64, so 32 shows as 63.
    const RowCase cases[] = {
        {"E90 restarts the note on the row tick",
         [](TinySong& t) { t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x90}; }, 7,
         [](const TinySong& t) { return partnerVoice(t); }, 0, 1},
        {"EBx has a memory of its own",
         [](TinySong& t) {
             t.cell(0, 0).volumeColumn = 0x30; // volume 32
             // EA4 raises the volume to 36. EB0 then asks for its remembered amount: under intro
             // that is EA's 4, which brings it back to 32; under tracker EB has nothing to
             // remember yet and 36 stays.
             t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0xA4};
             t.cell(2, 0) = {0, 0, 0, EFFECT_EXTENDED, 0xB0};
         }, 13,
         [](const TinySong& t) { return t.song->channels[0].volume; }, 32, 36},
        {"Gxx reaches the channels before it on the same row",
         [](TinySong& t) { t.cell(1, 1) = {0, 0, 0, EFFECT_GLOBAL_VOLUME, 0x20}; }, 7,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 127, 63},
        {"a key-off without a volume envelope silences the note",
         [](TinySong& t) { t.cell(1, 0) = {NOTE_KEY_OFF, 0, 0, 0, 0}; }, 7,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 0, 0},
        {"after that key-off a volume brings the note back",
         [](TinySong& t) {
             t.cell(1, 0) = {NOTE_KEY_OFF, 0, 0, 0, 0};
             // Volume column 0x50 is volume 64, the full 127 on the voice.
             t.cell(2, 0) = {0, 0, 0x50, 0, 0};
         }, 13,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 0, 127},
        {"ED6 under EE1 at speed 6 never starts its note",
         [](TinySong& t) {
             // EE1 makes row 1 last twice 6 ticks, so 18 ticks end with it. Counted from 0 to 5 in
             // each pass, the ticks never come to 6; a count running through both passes does, and
             // the intro's note starts.
             t.cell(1, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0xD6};
             t.cell(1, 1) = {0, 0, 0, EFFECT_EXTENDED, 0xE1};
         }, 18,
         [](const TinySong& t) { return partnerVoice(t); }, 1, 0},
        {"EDx without an instrument keeps the channel's volume",
         [](TinySong& t) {
             t.cell(0, 0).volumeColumn = 0x10; // volume 0
             // ED1 starts the note on tick 1, the last of the 8 ticks run. Under intro the volume
             // goes back to 64 there, though the row has no instrument number.
             t.cell(1, 0) = {C4, 0, 0, EFFECT_EXTENDED, 0xD1};
         }, 8,
         [](const TinySong& t) { return t.song->channels[0].volume; }, 64, 0},
        {"ED0 plays the note at once",
         [](TinySong& t) { t.cell(0, 0).effect = EFFECT_EXTENDED, t.cell(0, 0).effectParam = 0xD0; }, 1,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 0, 127},
        {"a key-off under ED3 starts no note on tick 3",
         [](TinySong& t) { t.cell(1, 0) = {NOTE_KEY_OFF, 0, 0, EFFECT_EXTENDED, 0xD3}; }, 10,
         [](const TinySong& t) { return partnerVoice(t) * 1000 + t.song->voices[0].volume; }, 1000, 0},
        {"K03 has not released the key by tick 2",
         [](TinySong& t) { t.cell(1, 0) = {0, 0, 0, EFFECT_KEY_OFF, 3}; }, 9,
         [](const TinySong& t) { return t.song->channels[0].keyOff; }, 1, 0},
        {"K03 releases the key on tick 3",
         [](TinySong& t) { t.cell(1, 0) = {0, 0, 0, EFFECT_KEY_OFF, 3}; }, 10,
         [](const TinySong& t) { return t.song->channels[0].keyOff * 1000 + t.song->voices[0].volume; }, 1000, 1000},
        {"a key-off with an instrument number keeps the sample's volume",
         [](TinySong& t) { t.cell(1, 0) = {NOTE_KEY_OFF, 1, 0, 0, 0}; }, 7,
         [](const TinySong& t) { return t.song->channels[0].keyOff * 1000 + t.song->voices[0].volume; }, 1000, 1127},
        {"T06 keeps the row tick's volume and sounds on tick 1",
         [](TinySong& t) { t.cell(0, 0).effect = EFFECT_TREMOR, t.cell(0, 0).effectParam = 0x06; }, 2,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 0, 127},
        {"a tremor's silence lasts into the next row",
         [](TinySong& t) { t.cell(0, 0).effect = EFFECT_TREMOR, t.cell(0, 0).effectParam = 0x06; }, 7,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 127, 0},
        {"a new Txy reaches the tremor's next phase: T12 then T31 sounds again on the fourth row's tick 2",
         [](TinySong& t) {
             // Under tracker a phase lasts its digit plus one tick, row ticks not counted, and
             // takes the digit in force as it begins. Sound: row 0 ticks 1 and 2. Silence: 3 to 5.
             // Sound: row 1 ticks 1 to 4. Silence: tick 5 and row 2's tick 1. Sound: ticks 2 and
             // 3. Silence: ticks 4, 5 and row 3's tick 1. Sound again on tick 2, the 21st tick
             // run.
             t.cell(0, 0).effect = EFFECT_TREMOR, t.cell(0, 0).effectParam = 0x12;
             t.cell(1, 0) = {0, 0, 0, EFFECT_TREMOR, 0x31};
             t.cell(2, 0) = {0, 0, 0, EFFECT_TREMOR, 0x12};
             t.cell(3, 0) = {0, 0, 0, EFFECT_TREMOR, 0x31};
         }, 21,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 0, 127},
        {"a volume ends a tremor's silence",
         [](TinySong& t) {
             // Row 1 has no tremor and no volume, so under tracker the silence begun on row 0 is
             // still there when row 2 sets volume 64.
             t.cell(0, 0).effect = EFFECT_TREMOR, t.cell(0, 0).effectParam = 0x06;
             t.cell(2, 0).volumeColumn = 0x50;
         }, 13,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 127, 127},
        {"9xx beyond the sample's end plays the row's note as nothing",
         [](TinySong& t) { t.cell(1, 0) = {C4, 1, 0, EFFECT_SAMPLE_OFFSET, 0xFF}; }, 7,
         [](const TinySong& t) { return int(t.song->channels[0].voice->sample == &emptySample); }, 0, 1},
        {"E31 makes a tone portamento heard at the nearest note",
         [](TinySong& t) {
             t.cell(0, 0).effect = EFFECT_EXTENDED, t.cell(0, 0).effectParam = 0x31;
             // After one slide the period is 4604 under both. The delta is taken off the period to
             // give the pitch heard, so tracker's -4 puts it back on C4: 4604 + 4 = 4608, and the
             // number seen is 46040 - 4.
             t.cell(1, 0) = {53, 0, 0, EFFECT_TONE_PORTA, 0x01}; // toward E4, 4 units a tick
         }, 8,
         [](const TinySong& t) { return t.song->channels[0].period * 10 + t.song->channels[0].periodDelta; }, 46040, 46036},
        {"E5F on a row with a note tunes that note (by +112 under tracker)",
         [](TinySong& t) { t.cell(0, 0).effect = EFFECT_EXTENDED, t.cell(0, 0).effectParam = 0x5F; }, 1,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4608, 4608 - 56},
        {"the next note plays its sample's finetune (under intro the sample keeps E5F's)",
         [](TinySong& t) {
             // Half the finetune comes off the period. Under intro the sample is left with 15, and
             // 15 / 2 = 7 gives 4601. Under tracker F means (15 - 8) x 16 = 112, or 56 units, for
             // the first note alone; this one is back at the sample's 0.
             t.cell(0, 0).effect = EFFECT_EXTENDED, t.cell(0, 0).effectParam = 0x5F;
             t.cell(1, 0) = {C4, 0, 0, 0, 0};
         }, 7,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4601, 4608},
        {"a tone portamento's target is tuned as the channel is",
         [](TinySong& t) {
             // The target is E4's 4352 less the same tuning: 7 units under intro, 56 under
             // tracker.
             t.cell(0, 0).effect = EFFECT_EXTENDED, t.cell(0, 0).effectParam = 0x5F;
             t.cell(1, 0) = {53, 0, 0, EFFECT_TONE_PORTA, 0x01};
         }, 7,
         [](const TinySong& t) { return t.song->channels[0].portaTarget; }, 4352 - 7, 4352 - 56},
        {"a note with an instrument number takes the sample's finetune again",
         [](TinySong& t) {
             t.cell(0, 0).effect = EFFECT_EXTENDED, t.cell(0, 0).effectParam = 0x5F;
             // Even the instrument number doesn't undo E5F under intro, since it is the sample
             // itself that was changed.
             t.cell(1, 0) = {C4, 1, 0, 0, 0};
         }, 7,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4601, 4608},
        {"E5x without a note tunes nothing",
         [](TinySong& t) {
             // Under intro the sample takes the 8 although no note is there, so the next note's
             // period is 8 / 2 = 4 less: 4604.
             t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x58};
             t.cell(2, 0) = {C4, 0, 0, 0, 0};
         }, 13,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4604, 4608},
        {"F00 and the speed",
         [](TinySong& t) { t.cell(0, 1) = {0, 0, 0, EFFECT_SPEED_TEMPO, 0x00}; }, 1,
         [](const TinySong& t) { return t.song->speed; }, 0, 6},
        {"L00 on a sustain point holds there",
         [](TinySong& t) {
             XmEnvelope& e = t.module.instruments[0].volume;
             // The run ends 4 ticks after L00 has put the envelope at 0. Moving on, it has fallen
             // by 64 x 4 / 22 = 11.6, to 52; held at the sustain point it stays at 64.
             e.points = {{0, 64}, {22, 0}};
             e.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
             e.sustain = 0;
             t.cell(1, 0) = {0, 0, 0, EFFECT_ENVELOPE_POSITION, 0x00};
         }, 11,
         [](const TinySong& t) { return t.song->channels[0].volEnv.value; }, 52, 64},
        {"an instrument beside a key-off leaves the playing one",
         [](TinySong& t) {
             // Cells count instruments from 1 and the song from 0, so number 2 shows as 1. As a
             // copy of the first it differs in nothing but its place.
             t.module.instruments.push_back(t.module.instruments[0]);
             t.cell(1, 0) = {NOTE_KEY_OFF, 2, 0, 0, 0};
         }, 7,
         [](const TinySong& t) { return t.song->channels[0].instrument; }, 1, 0},
        {"and the next note takes its sample; under tracker the playing instrument stays",
         [](TinySong& t) {
             t.module.instruments.push_back(t.module.instruments[0]);
             t.cell(1, 0) = {NOTE_KEY_OFF, 2, 0, 0, 0};
             t.cell(2, 0) = {C4, 0, 0, 0, 0};
         }, 13,
         [](const TinySong& t) {
             // The tens show the channel's instrument and the ones whether the voice plays the
             // second instrument's sample. Tracker's 1 is therefore instrument 0 with the other
             // one's sample.
             return t.song->channels[0].instrument * 10 + int(t.song->channels[0].voice->sample == t.song->instruments[1].samples[0]);
         }, 11, 1},
        {"a delayed note's envelope steps on the tick it starts",
         [](TinySong& t) {
             XmEnvelope& e = t.module.instruments[0].volume;
             // The note starts on tick 1 and the run ends on tick 2. Under tracker the envelope is
             // one step along by then, 64 / 10 = 6.4, seen as 6; under intro it is still at its
             // first point.
             e.points = {{0, 0}, {10, 64}};
             e.flags = ENVELOPE_ON;
             t.cell(0, 0).effect = EFFECT_EXTENDED, t.cell(0, 0).effectParam = 0xD1;
         }, 3,
         [](const TinySong& t) { return t.song->channels[0].volEnv.value; }, 0, 6},
        {"9xx beside a portamento is not kept for the next note",
         [](TinySong& t) {
             // 902 is an offset of 2 x 256 = 512 values. The volume column's F9 makes this note a
             // slide, so no sample starts here to use it; under intro the next note begins at 512
             // instead.
             t.cell(1, 0) = {53, 0, 0xF9, EFFECT_SAMPLE_OFFSET, 0x02};
             t.cell(2, 0) = {C4, 1, 0, 0, 0};
         }, 13,
         [](const TinySong& t) { return int(t.song->channels[0].voice->position); }, 512, 0},
        {"an instrument number without a note waits for the next note",
         [](TinySong& t) {
             t.module.instruments.push_back(t.module.instruments[0]);
             t.cell(1, 0) = {0, 2, 0, 0, 0};
         }, 7,
         [](const TinySong& t) { return t.song->channels[0].instrument; }, 1, 0},
        {"A#9 after the relative note still plays",
         [](TinySong& t) {
             // 89 + 30 = 119, the highest note that plays under both rule sets.
             t.module.instruments[0].samples[0].relativeNote = 30;
             t.cell(1, 0) = {89, 1, 0, 0, 0}; // E-7
         }, 7,
         [](const TinySong& t) { return int(t.song->channels[0].voice->sample == &emptySample); }, 0, 0},
        {"B-9 after the relative note starts as silence",
         [](TinySong& t) {
             // One more than the case above: 90 + 30 = 120, which tracker plays as the empty
             // sample.
             t.module.instruments[0].samples[0].relativeNote = 30;
             t.cell(1, 0) = {90, 1, 0, 0, 0}; // F-7
         }, 7,
         [](const TinySong& t) { return int(t.song->channels[0].voice->sample == &emptySample); }, 0, 1},
        {"a volume-column slide waits for the row's later ticks",
         [](TinySong& t) { t.cell(1, 0).volumeColumn = 0x64; }, 7,
         [](const TinySong& t) { return t.song->channels[0].volume; }, 60, 64},
        {"and slides on each of them",
         [](TinySong& t) { t.cell(1, 0).volumeColumn = 0x64; }, 12,
         [](const TinySong& t) { return t.song->channels[0].volume; }, 40, 44},
        {"a volume-column pan slide waits for the row's later ticks",
         [](TinySong& t) { t.cell(1, 0).volumeColumn = 0xD4; }, 7,
         [](const TinySong& t) { return t.song->channels[0].pan; }, 124, 128},
        {"ED0's later ticks reach the voice",
         [](TinySong& t) {
             t.cell(0, 0).volumeColumn = 0x10; // volume 0
             // Volume column 0x74 slides up by 4 on ticks 1 to 5, so the channel reaches 20 and
             // the voice 20 x 127 / 64 = 39.7, seen as 39.
             t.cell(1, 0) = {0, 0, 0x74, EFFECT_EXTENDED, 0xD0};
         }, 12,
         [](const TinySong& t) { return t.song->channels[0].voice->volume; }, 0, 39},
        {"the tremolo's ramp goes the vibrato position's way",
         [](TinySong& t) {
             t.cell(0, 0).effect = EFFECT_EXTENDED, t.cell(0, 0).effectParam = 0x71;
             // The position moves 15 x 4 = 60 a tick: 0, 60, 120, then 180 on the last tick run.
             // 180 / 4 within 32 is 13, the ramp is 13 x 8 = 104, and at depth 4 that is 104 x 4 /
             // 64 = 6, taken off. Turned round by the tremolo's own position it would be 255 - 104
             // = 151, which gives the intro's 9.
             t.cell(1, 0) = {0, 0, 0, EFFECT_TREMOLO, 0xF4}; // the tremolo position is below 0 on tick 10
         }, 11,
         [](const TinySong& t) { return t.song->channels[0].volumeDelta; }, -9, -6},
        {"a row going on with a tremolo keeps its offset on the row tick",
         [](TinySong& t) {
             t.cell(0, 0).volumeColumn = 0x30; // volume 32
             // Row 1's last tick leaves the tremolo 6 below the volume. Kept on row 2's row tick
             // it gives 32 - 6 = 26, or 51 on the voice; dropped, the plain 32 gives 63.
             t.cell(1, 0) = {0, 0, 0, EFFECT_TREMOLO, 0xF4};
             t.cell(2, 0) = {0, 0, 0, EFFECT_TREMOLO, 0x00};
         }, 13,
         [](const TinySong& t) { return t.song->channels[0].voice->volume; }, 63, 51},
        {"3xx from above a target it has reached lands at once",
         [](TinySong& t) {
             t.cell(1, 0) = {53, 0, 0, EFFECT_TONE_PORTA, 0x10}; // E4 (period 4352), reached on tick 10
             t.cell(2, 0) = {0, 0, 0, EFFECT_PORTA_DOWN, 0x08};  // 160 above it
             // Row 2 leaves the period at 4352 + 5 x 32 = 4512. The remembered 310 moves 64 a
             // tick, so one tick of it gives the intro's 4448.
             t.cell(3, 0) = {0, 0, 0, EFFECT_TONE_PORTA, 0x00};
         }, 20,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4448, 4352},
        {"3xx slides on its note's way past the target, and lands there",
         [](TinySong& t) {
             t.cell(1, 0) = {53, 0, 0, EFFECT_TONE_PORTA, 0x01};
             t.cell(2, 0) = {0, 0, 0, EFFECT_PORTA_UP, 0x40}; // to 3308, far beyond the target
             // The target now lies at a larger period. Under intro the slide turns back toward it
             // by 4 a tick, 3308 + 4 = 3312; under tracker it keeps the direction its note gave
             // it, finds itself past the target and is set there.
             t.cell(3, 0) = {0, 0, 0, EFFECT_TONE_PORTA, 0x00};
         }, 20,
         [](const TinySong& t) { return t.song->channels[0].period; }, 3312, 4352},
        {"a pan envelope held at its sustain stays there after a key-off",
         [](TinySong& t) {
             XmEnvelope& e = t.module.instruments[0].panning;
             e.points = {{0, 32}, {2, 0}, {10, 32}};
             e.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
             e.sustain = 1; // held from tick 2
             // The key-off comes on the run's tick 6 and the run ends on tick 11. Released, the
             // envelope has moved 5 of the 8 ticks from 0 up to 32: 32 x 5 / 8 = 20.
             t.cell(1, 0) = {NOTE_KEY_OFF, 0, 0, 0, 0};
         }, 12,
         [](const TinySong& t) { return t.song->channels[0].panEnv.value; }, 20, 0},
        {"a key-off on the tick the sustain is reached releases it",
         [](TinySong& t) {
             XmEnvelope& e = t.module.instruments[0].panning;
             // The sustain point is at tick 6, the very tick of the key-off. Three ticks later the
             // envelope is 3 of 4 ticks up to 32, so 24 under both rule sets.
             e.points = {{0, 32}, {6, 0}, {10, 32}};
             e.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
             e.sustain = 1;
             t.cell(1, 0) = {NOTE_KEY_OFF, 0, 0, 0, 0};
         }, 10,
         [](const TinySong& t) { return t.song->channels[0].panEnv.value; }, 24, 24},
        {"a note taking a waiting instrument fades by the playing instrument's fade-out",
         [](TinySong& t) {
             t.module.instruments[0].fadeout = 100;
             t.module.instruments.push_back(t.module.instruments[0]);
             // Changed after the copy, so that the two fade-outs differ. A tick takes twice the
             // fade-out from 65536, and there are 7 such ticks from the key-off to row 2's row
             // tick. The note on row 2 has no instrument number and doesn't stop the fade.
             t.module.instruments[1].fadeout = 1000;
             t.cell(1, 0) = {NOTE_KEY_OFF, 2, 0, 0, 0};
             t.cell(2, 0) = {C4, 0, 0, 0, 0};
         }, 13,
         [](const TinySong& t) { return t.song->channels[0].fadeVolume; }, 65536 - 7 * 2000, 65536 - 7 * 200},
        {"finetune 7 is not heard in a file FastTracker 2 wrote",
         [](TinySong& t) {
             t.module.trackerName = "FastTracker v2.00";
             t.module.title = "test song           ";
             // Tracker hears such a file's finetune in whole sixteenths of a semitone, 8 finetune
             // units or 4 period units, rounded down: 7 becomes 0. Intro takes 7 / 2 = 3 off the
             // period.
             t.module.instruments[0].samples[0].finetune = 7;
         }, 1,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4605, 4608},
        {"nor -1 (the sixteenth below)",
         [](TinySong& t) {
             t.module.trackerName = "FastTracker v2.00";
             t.module.title = "test song           ";
             // Rounding down takes -1 to a whole sixteenth below, 4608 + 4 = 4612, while the
             // intro's -1 / 2 is 0.
             t.module.instruments[0].samples[0].finetune = -1;
         }, 1,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4608, 4612},
        {"nor in a file another tracker names itself in",
         [](TinySong& t) { t.module.instruments[0].samples[0].finetune = 7; }, 1,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4605, 4608},
        {"in a file ModPlug wrote (FastTracker 2's name, a chunk after the samples) it is",
         [](TinySong& t) {
             t.module.trackerName = "FastTracker v2.00";
             // The tracker name is the one used two cases above; with these bytes after the
             // samples, finetune 7 counts in full under tracker too.
             t.module.trailing = {'t', 'e', 'x', 't', 0, 0, 0, 0};
             t.module.instruments[0].samples[0].finetune = 7;
         }, 1,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4605, 4605},
        {"and in one OpenMPT names itself in",
         [](TinySong& t) {
             t.module.trackerName = "OpenMPT 1.20.00.39";
             t.module.instruments[0].samples[0].finetune = 7;
         }, 1,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4605, 4605},
        {"an arpeggio on a slid pitch counts from the note below it",
         [](TinySong& t) {
             // Five ticks of 4 units bring C4 to 4588. Tracker takes C4 as the base, so 12
             // semitones up is exactly C5: a delta of 4588 - 3840 = 748. Intro adds a plain 768 to
             // the slid pitch.
             t.cell(0, 0).effect = EFFECT_PORTA_UP, t.cell(0, 0).effectParam = 0x01; // 20 above C4's period
             t.cell(1, 0) = {0, 0, 0, EFFECT_ARPEGGIO, 0xCC};
         }, 8,
         [](const TinySong& t) { return t.song->channels[0].periodDelta; }, 768, 4588 - 3840},
        {"an arpeggio stops at note 96",
         [](TinySong& t) {
             t.module.instruments[0].samples[0].relativeNote = 48; // C4 plays note 96
             t.cell(0, 0).effect = EFFECT_ARPEGGIO, t.cell(0, 0).effectParam = 0xCC;
         }, 2,
         [](const TinySong& t) { return t.song->channels[0].periodDelta; }, 768, 0},
        {"and from a note above it goes down to 96",
         [](TinySong& t) {
             // Seen through the step, which shows the pitch reached. C4 plays 8363 values a
             // second; note 96 is four octaves up, 16 x 8363 / 44100 = 3.03. Intro goes on to note
             // 120, two octaves higher, with a step of 12.1.
             t.module.instruments[0].samples[0].relativeNote = 60; // note 108, an octave above
             t.cell(0, 0).effect = EFFECT_ARPEGGIO, t.cell(0, 0).effectParam = 0xCC;
         }, 2,
         [](const TinySong& t) { return int(t.song->channels[0].voice->stepWhole); }, 12, 3},
        {"while a delayed note waits, the playing note's envelope is heard",
         [](TinySong& t) {
             XmEnvelope& e = t.module.instruments[0].volume;
             // The run ends on the envelope's tick 8, at 64 - 51.2 = 12.8, taken as 12: 12 x 127 /
             // 64 gives 23. Under intro the voice keeps what row 0's last tick gave it, the
             // envelope's 32, or 63.
             e.points = {{0, 64}, {10, 0}};
             e.flags = ENVELOPE_ON;
             t.cell(1, 0) = {C4, 0, 0, EFFECT_EXTENDED, 0xD3};
         }, 9,
         [](const TinySong& t) { return t.song->channels[0].voice->volume; }, 63, 23},
        {"and the row's instrument number resets it only when the note starts",
         [](TinySong& t) {
             XmEnvelope& e = t.module.instruments[0].volume;
             // Under intro the row tick restarts the envelope, which is 2 ticks in at the end: 64
             // - 12.8 = 51. Under tracker the old note's envelope is 8 ticks in, at 12.
             e.points = {{0, 64}, {10, 0}};
             e.flags = ENVELOPE_ON;
             t.cell(1, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0xD3};
         }, 9,
         [](const TinySong& t) { return t.song->channels[0].volEnv.value; }, 51, 12},
        {"EDx with an instrument number and no note plays the note tuned for that sample",
         [](TinySong& t) {
             t.module.instruments.push_back(t.module.instruments[0]);
             // An octave up, so the second sample's tuning shows in the period: C4 becomes 3840
             // where the first sample gives 4608.
             t.module.instruments[1].samples[0].relativeNote = 12;
             t.cell(1, 0) = {0, 2, 0, EFFECT_EXTENDED, 0xD1};
         }, 8,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4608, 3840},
        {"a volume-column tone portamento beside a note slides there as 310 would",
         [](TinySong& t) { t.cell(1, 0) = {53, 0, 0xF1, 0, 0}; }, 8, // toward E4 (period 4352)
         [](const TinySong& t) { return t.song->channels[0].period; }, 4352, 4608 - 64},
        {"a tone portamento without a note slides on to the last target, after a plain note too",
         [](TinySong& t) {
             t.cell(1, 0) = {53, 0, 0, EFFECT_TONE_PORTA, 0xFF}; // E4 (period 4352), reached on tick 7
             t.cell(2, 0) = {C4, 0, 0, 0, 0};
             // F9 moves 9 x 64 = 576 units a tick, more than the 256 between C4 and E4, so one
             // tick is enough to land. Under intro the plain C4 on row 2 has left nothing to slide
             // to.
             t.cell(3, 0) = {0, 1, 0xF9, 0, 0};
         }, 20,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4608, 4352},
        {"and so does 3xx",
         [](TinySong& t) {
             t.cell(1, 0) = {53, 0, 0, EFFECT_TONE_PORTA, 0xFF};
             t.cell(2, 0) = {C4, 0, 0, 0, 0};
             t.cell(3, 0) = {0, 0, 0, EFFECT_TONE_PORTA, 0xFF};
         }, 20,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4608, 4352},
        {"a channel's first tone portamento without a note stays on its note",
         [](TinySong& t) { t.cell(1, 0) = {0, 0, 0xF9, 0, 0}; }, 8,
         [](const TinySong& t) { return t.song->channels[0].period; }, 4608, 4608},
        {"1xx slides up to period 1",
         [](TinySong& t) {
             // Four slides leave 4608 - 4080 = 528 and the fifth would go below 0, so both rule
             // sets have long been at their limit when row 7 ends: 56 under intro, 1 under
             // tracker.
             for (int row = 1; row < 8; row++) t.cell(row, 0) = {0, 0, 0, EFFECT_PORTA_UP, 0xFF}; // 1020 a tick
         }, 6 * 8,
         [](const TinySong& t) { return t.song->channels[0].period; }, 56, 1},
        {"K00 beside a note releases the playing note and starts none",
         [](TinySong& t) { t.cell(1, 0) = {53, 0, 0, EFFECT_KEY_OFF, 0}; }, 7,
         [](const TinySong& t) { return t.song->channels[0].period * 10 + t.song->channels[0].keyOff; }, 43521, 46081},
        {"a key-off with a volume plays at that volume",
         [](TinySong& t) { t.cell(1, 0) = {NOTE_KEY_OFF, 0, 0x30, 0, 0}; }, 7,
         [](const TinySong& t) { return t.song->voices[0].volume; }, 0, 63},
    };
    for (const RowCase& k : cases) {
        for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
            SCOPED_TRACE(std::string(k.name) + ", " + ruleSetName(rules));
            TinySong t = tinySong(rules);
            t.cell(0, 0) = {C4, 1, 0, 0, 0};
            // Called after row 0 has its note, because many cases change that cell's effect or
            // volume column, and before load(), so that the song played has the changes.
            k.cells(t);
            t.load();
            t.tick(k.ticks);
            EXPECT_EQ(k.seen(t), rules == RuleSet::tracker ? k.tracker : k.intro);
        }
    }
}

// Arpeggio 0C7 on one row: the semitones it adds on ticks 1 to speed - 1
// (in a file MadTracker wrote, in the intro's order under both rule sets).
TEST(Rules, ArpeggioCountsItsTicksDownUnderTracker) {
    struct Case {
        int speed;
        std::vector<int> tracker;
    };
    // While at most 15 ticks of the row are left, that number modulo 3 decides: 1 adds 12, 2 adds
    // 7, 0 nothing. At speed 6, tick 1 has 5 left and adds 7. Higher counts break the pattern: 16
    // left adds nothing, 17 and 18 left add 7, which is why the slow speeds are here.
    const Case cases[] = {
        {5, {12, 0, 7, 12}},
        {6, {7, 12, 0, 7, 12}},
        {17, {0, 0, 7, 12, 0, 7, 12, 0, 7, 12, 0, 7, 12, 0, 7, 12}},
        {18, {7, 0, 0, 7, 12, 0, 7, 12, 0, 7, 12, 0, 7, 12, 0, 7, 12}},
        {19, {7, 7, 0, 0, 7, 12, 0, 7, 12, 0, 7, 12, 0, 7, 12, 0, 7, 12}},
    };
    for (const Case& k : cases)
        for (const char* writer : {"xm builder", "MadTracker 2.0"})
        for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
            SCOPED_TRACE("speed " + std::to_string(k.speed) + ", " + writer + ", " + ruleSetName(rules));
            TinySong t = tinySong(rules);
            t.module.trackerName = writer;
            t.module.speed = k.speed;
            t.cell(0, 0) = {C4, 1, 0, EFFECT_ARPEGGIO, 0xC7};
            t.load();
            t.tick(); // the row tick
            std::vector<int> heard, introOrder;
            for (int tick = 1; tick < k.speed; tick++) {
                t.tick();
                heard.push_back(t.song->channels[0].periodDelta / 64);
                // The intro's order counts up from the row tick: 12, 7, 0 and round again,
                // whatever the speed.
                introOrder.push_back(tick % 3 == 1 ? 12 : tick % 3 == 2 ? 7 : 0);
            }
            // The rule set alone doesn't settle it: under tracker the writer's name in the file
            // must not be MadTracker's.
            const bool countsDown = rules == RuleSet::tracker && std::string(writer) != "MadTracker 2.0";
            EXPECT_EQ(heard, countsDown ? k.tracker : introOrder);
        }
}

// A note at volume v against one at 64 under tracker: 20 log10(v / 64) dB,
// as the trackers played it; the intro's engine cuts volume 1 to silence.
TEST(Rules, VolumesPlayInProportionUnderTracker) {
    const auto sides = [](RuleSet rules, int volume) {
        TinySong t = tinySong(rules);
        t.cell(0, 0) = {C4, 1, uint8_t(volumeColumnZeroVolume + volume), 0, 0};
        t.load();
        t.tick();
        // The sum of both sides, so that the pan's split between them matters less to the level.
        return t.song->voices[0].volumeLeft + t.song->voices[0].volumeRight;
    };
    const double full = sides(RuleSet::tracker, 64);
    for (int volume : {1, 2, 3, 4, 8, 16, 32}) {
        SCOPED_TRACE(volume);
        // For volume 32 this should be near 20 log10(1 / 2) = -6.02 dB. The tolerance leaves room
        // for the voice's whole-number volumes; a silent voice would give minus infinity and fail.
        const double level = 20 * std::log10(sides(RuleSet::tracker, volume) / full);
        EXPECT_NEAR(level, 20 * std::log10(volume / 64.0), 0.3);
    }
    EXPECT_EQ(sides(RuleSet::intro, 1), 0);
    EXPECT_EQ(sides(RuleSet::intro, 64), 126);
}
