// The two rule sets on tiny songs: each behaviour the tracker's rules change,
// with what the intro's rules keep doing on the same rows.
#include "xm_builder.h"

#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
constexpr uint8_t C4 = 49;
using Rows = std::vector<std::pair<int, int>>;

TinySong tinySong(RuleSet rules, int channels = 2, int patterns = 1) {
    TinySong t(channels, patterns);
    t.rules = rules;
    return t;
}
} // namespace

TEST(Rules, XmFilesGetTheTrackersSwitchesOnlyUnderTracker) {
    const PlaybackRules intro = playbackRules(RuleSet::intro, ModuleFormat::xm);
    const PlaybackRules tracker = playbackRules(RuleSet::tracker, ModuleFormat::xm);
    const bool PlaybackRules::*xmSwitches[] = {
        &PlaybackRules::loopRowCarriesOver, &PlaybackRules::retriggerZeroOnRowTick,
        &PlaybackRules::separateFineVolumeMemories, &PlaybackRules::globalVolumeAtOnce,
        &PlaybackRules::keyOffZeroesVolume, &PlaybackRules::noteDelayPerRowRepeat,
        &PlaybackRules::noteDelayKeepsInstrumentState,
    };
    for (auto rule : xmSwitches) {
        EXPECT_FALSE(intro.*rule);
        EXPECT_TRUE(tracker.*rule);
        EXPECT_FALSE(playbackRules(RuleSet::intro, ModuleFormat::mod).*rule);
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
    std::function<int(const TinySong&)> seen;
    int intro, tracker;
};

TEST(Rules, RowBehavioursDifferOnlyUnderTracker) {
    const RowCase cases[] = {
        {"E90 restarts the note on the row tick",
         [](TinySong& t) { t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x90}; }, 7,
         [](const TinySong&) { return channels[0].voice->index; }, 0, 32},
        {"EBx has a memory of its own",
         [](TinySong& t) {
             t.cell(0, 0).volumeColumn = 0x30; // volume 32
             t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0xA4};
             t.cell(2, 0) = {0, 0, 0, EFFECT_EXTENDED, 0xB0};
         }, 13,
         [](const TinySong&) { return channels[0].volume; }, 32, 36},
        {"Gxx reaches the channels before it on the same row",
         [](TinySong& t) { t.cell(1, 1) = {0, 0, 0, EFFECT_GLOBAL_VOLUME, 0x20}; }, 7,
         [](const TinySong&) { return voices[0].volume; }, 127, 63},
        {"a key-off without a volume envelope silences the note",
         [](TinySong& t) { t.cell(1, 0) = {NOTE_KEY_OFF, 0, 0, 0, 0}; }, 7,
         [](const TinySong&) { return voices[0].volume; }, 0, 0},
        {"after that key-off a volume brings the note back",
         [](TinySong& t) {
             t.cell(1, 0) = {NOTE_KEY_OFF, 0, 0, 0, 0};
             t.cell(2, 0) = {0, 0, 0x50, 0, 0};
         }, 13,
         [](const TinySong&) { return voices[0].volume; }, 0, 127},
        {"ED6 under EE1 at speed 6 never starts its note",
         [](TinySong& t) {
             t.cell(1, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0xD6};
             t.cell(1, 1) = {0, 0, 0, EFFECT_EXTENDED, 0xE1};
         }, 18,
         [](const TinySong&) { return channels[0].voice->index; }, 32, 0},
        {"EDx without an instrument keeps the channel's volume",
         [](TinySong& t) {
             t.cell(0, 0).volumeColumn = 0x10; // volume 0
             t.cell(1, 0) = {C4, 0, 0, EFFECT_EXTENDED, 0xD1};
         }, 8,
         [](const TinySong&) { return channels[0].volume; }, 64, 0},
    };
    for (const RowCase& k : cases) {
        for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
            SCOPED_TRACE(std::string(k.name) + ", " + ruleSetName(rules));
            TinySong t = tinySong(rules);
            t.cell(0, 0) = {C4, 1, 0, 0, 0};
            k.cells(t);
            t.load();
            t.tick(k.ticks);
            EXPECT_EQ(k.seen(t), rules == RuleSet::tracker ? k.tracker : k.intro);
        }
    }
}
