// The timeline against a scripted song position: each frame runs the
// periodic block and the event dispatch at a given time with a given heard
// (order, row).
#include "assets/texts.h"
#include "base/angle.h"
#include "base/state.h"
#include "scene/rim_text.h"
#include "scene/state.h"
#include "show/pages.h"
#include "show/state.h"
#include "show/timeline.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Script {
    static inline int32_t order = 0, row = 0;
    static inline int plays = 0, rowReads = 0, orderReads = 0;
    static void play() { ++plays; }
    static int32_t readRow() {
        ++rowReads;
        return row;
    }
    static int32_t readOrder() {
        ++orderReads;
        return order;
    }
};
const SongPositionSource scripted = {Script::play, Script::readRow, Script::readOrder};

const float radiansPerSecond = float(degreesToRadians(100.0)); // showTime per second

class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        resetBaseState();
        resetDirectorState();
        resetSceneState();
        selectRimText(); // slot 0, as at start-up
        Script::order = Script::row = 0;
        Script::plays = Script::rowReads = Script::orderReads = 0;
        setSongPositionSource(&scripted);
        seconds = 0;
    }
    void TearDown() override { setSongPositionSource(nullptr); }

    // One frame, `step` seconds after the last, hearing (order, row).
    void frame(int32_t order, int32_t row) { frameAt(seconds + step, order, row); }
    void frameAt(double at, int32_t order, int32_t row) {
        seconds = at;
        frameClock.secondsNow = float(at);
        frameClock.showTime = float(degreesToRadians(100.0 * double(frameClock.secondsNow))); // as the clock step
        Script::order = order;
        Script::row = row;
        runPeriodicBlock();
        dispatchEvents();
    }
    // Starts the song and hears (0, 0): event 0.
    void startSong() {
        frameAt(0.76, 0, 0);
        ASSERT_TRUE(show.musicStarted);
    }
    // Plays every row of the positions given, one row per frame.
    void playPositions(int32_t from, int32_t to) {
        for (int32_t order = from; order <= to; ++order)
            for (int32_t row = 0; row < 64; ++row) frame(order, row);
    }
    double seconds = 0;
    double step = 1.0 / 60;
};

// The scene event of each order position, as the show is cut to the song:
// 12 is no event; positions 7, 11, ... 27 fade the page out.
TEST(TimelineTable, EventOfEveryOrderPosition) {
    const uint8_t expected[29] = {0, 1, 2,  3,  4, 12, 12, 5,  6, 12, 12, 5, 7, 12, 12,
                                  5, 8, 12, 12, 5, 9,  12, 12, 5, 10, 12, 12, 5, 11};
    ASSERT_EQ(sizeof orderEventTable, sizeof expected);
    for (int order = 0; order < 29; ++order) EXPECT_EQ(orderEventTable[order], expected[order]) << order;
}

TEST_F(Timeline, SongStartsOnceAtTheFirstBlockAfterTheDelay) {
    frameAt(0.5, 0, 0);
    frameAt(0.75, 0, 0); // not strictly later
    EXPECT_FALSE(show.musicStarted);
    EXPECT_EQ(Script::plays, 0);
    EXPECT_EQ(Script::rowReads, 0); // nothing is heard before the start
    EXPECT_EQ(show.musicRow, -1);
    EXPECT_TRUE(show.noiseOn);
    frameAt(0.76, 0, 0);
    EXPECT_TRUE(show.musicStarted);
    EXPECT_EQ(Script::plays, 1);
    frame(0, 1);
    EXPECT_EQ(Script::plays, 1);
}

TEST_F(Timeline, OpeningEventsSetSwitchesTextsFogAndTimes) {
    startSong();
    EXPECT_FALSE(show.noiseOn);
    EXPECT_TRUE(show.letterboxOn && show.titleOn && show.flashOn);
    EXPECT_EQ(show.titleText, titleLines[0]);
    EXPECT_EQ(show.titleLength, int32_t(std::strlen(reinterpret_cast<const char*>(titleLines[0]))));
    EXPECT_EQ(show.fogColor[0], 0.0f);
    EXPECT_EQ(show.fogColor[1], 0.0f);
    EXPECT_EQ(show.fogColor[2], 0.0f);
    EXPECT_EQ(show.fogColor[3], 1.0f);
    EXPECT_EQ(show.flashStart, frameClock.showTime);
    EXPECT_EQ(show.musicOrder, 0);

    playPositions(0, 0);
    frame(1, 0);
    EXPECT_EQ(show.titleText, titleLines[1]);
    EXPECT_EQ(show.flashStart, frameClock.showTime);
    for (int32_t row = 1; row <= 48; ++row) frame(1, row);
    EXPECT_EQ(show.titleCollapseStart, frameClock.showTime);
    for (int32_t row = 49; row < 64; ++row) frame(1, row);

    frame(2, 0);
    const float logoTime = frameClock.showTime;
    EXPECT_FALSE(show.titleOn);
    EXPECT_TRUE(show.logoTilesOn && show.swarmOn && show.letterboxOn);
    EXPECT_EQ(show.fogColor[0], 0.125f);
    EXPECT_EQ(show.fogColor[1], 0.05f);
    EXPECT_EQ(show.fogColor[2], 0.075f);
    EXPECT_EQ(show.logoStart, logoTime);
    EXPECT_EQ(show.curtainStepTime, logoTime);
    for (int32_t row = 1; row < 64; ++row) frame(2, row);

    for (int32_t row = 0; row <= 48; ++row) frame(3, row);
    EXPECT_FALSE(show.logoTilesOn);
    EXPECT_TRUE(show.logoStripsOn);
    EXPECT_EQ(show.stripsStart, frameClock.showTime);
    EXPECT_FALSE(show.shutterOn);
    for (int32_t row = 49; row <= 58; ++row) frame(3, row);
    EXPECT_TRUE(show.shutterOn);
    EXPECT_EQ(show.shutterStart, frameClock.showTime);
    for (int32_t row = 59; row < 64; ++row) frame(3, row);

    const int32_t rimSlot = scene.rimTextSlot;
    frame(4, 0);
    EXPECT_FALSE(show.logoStripsOn || show.shutterOn || show.swarmOn);
    EXPECT_TRUE(show.letterboxOn && show.backdropOn && show.tickerOn && show.emblemOn && show.clockworkOn &&
                show.pagesOn && show.flashOn);
    EXPECT_EQ(show.pageText, pageSlots[0]);
    EXPECT_EQ(show.globalBrightness, 1.0f); // the first page starts in the same frame
    EXPECT_EQ(show.flashStart, frameClock.showTime);
    EXPECT_EQ(scene.rimTextSlot, rimSlot); // event 4 keeps the rim text
}

TEST_F(Timeline, PagesFadeAtRow48AndFollowTheSlotOrderWithTheRimText) {
    step = 0.125; // one frame per row, about the song's pace
    startSong();
    playPositions(0, 6);
    const int32_t expectedSlots[6] = {1, 5, 2, 3, 4, 0};
    for (int n = 0; n < 6; ++n) {
        const int32_t fadeOrder = 7 + 4 * n, pageOrder = 8 + 4 * n;
        for (int32_t row = 0; row <= 48; ++row) frame(fadeOrder, row);
        EXPECT_TRUE(show.fadeOn) << fadeOrder;
        EXPECT_EQ(show.fadeStart, frameClock.showTime) << fadeOrder;
        for (int32_t row = 49; row < 64; ++row) frame(fadeOrder, row);
        EXPECT_LT(show.globalBrightness, 0.01f) << fadeOrder; // faded out over 0.72 s

        const int32_t rimBefore = scene.rimTextSlot;
        frame(pageOrder, 0);
        EXPECT_EQ(show.pageText, pageSlots[expectedSlots[n]]) << pageOrder;
        EXPECT_EQ(show.globalBrightness, 1.0f) << pageOrder;
        EXPECT_EQ(scene.rimTextSlot, 1 - rimBefore) << pageOrder;
        EXPECT_EQ(scene.rimColor[0], 1.0f); // restarts white
        for (int32_t row = 1; row < 64; ++row) frame(pageOrder, row);
        if (pageOrder < 28) playPositions(pageOrder + 1, pageOrder + 2);
    }
}

TEST_F(Timeline, MissedRowZeroKeepsThePreviousPositionsEvents) {
    startSong();
    playPositions(0, 7); // position 7 faded its page at row 48
    // Position 8's row 0 is never heard: its page does not start, and its
    // row 48 runs position 7's fade again.
    const unsigned char* page = show.pageText;
    frame(8, 1);
    EXPECT_EQ(show.musicOrder, 7);
    EXPECT_EQ(show.pageText, page);
    for (int32_t row = 2; row <= 48; ++row) frame(8, row);
    EXPECT_EQ(show.fadeStart, frameClock.showTime);
    EXPECT_EQ(Script::orderReads, 8); // sampled at row 0 only
}

TEST_F(Timeline, BeatsOnRows8Of16WhateverThePositionAndOnlyOnAChange) {
    startSong();
    playPositions(0, 4);
    // Position 5 has no scene event; its beats still fire.
    for (int32_t row = 0; row < 64; ++row) {
        const float before = show.beatStart;
        frame(5, row);
        if (row % 16 == 8) {
            EXPECT_EQ(show.beatStart, frameClock.showTime) << row;
            EXPECT_TRUE(show.beatOn) << row;
        } else {
            EXPECT_EQ(show.beatStart, before) << row;
        }
        if (row == 8) {
            // The same row heard again is not a change.
            const float beat = show.beatStart;
            show.titleCursor = 5;
            frame(5, 8);
            EXPECT_EQ(show.beatStart, beat);
            EXPECT_EQ(show.titleCursor, 5);
        }
    }
    // A beat restarts the title cursor.
    show.titleCursor = 9;
    frame(6, 0);
    frame(6, 8);
    EXPECT_EQ(show.titleCursor, 0);
}

TEST_F(Timeline, PositionsAbove28FireNoEvents) {
    startSong();
    playPositions(0, 28);
    const unsigned char* page = show.pageText;
    const int32_t rim = scene.rimTextSlot;
    const float fade = show.fadeStart;
    for (int32_t order : {29, 40, 255})
        for (int32_t row = 0; row < 64; ++row) frame(order, row);
    EXPECT_EQ(show.pageText, page);
    EXPECT_EQ(scene.rimTextSlot, rim);
    EXPECT_EQ(show.fadeStart, fade);
    EXPECT_EQ(show.musicOrder, 255);
}

TEST_F(Timeline, WithoutASongEventZeroRunsOnceAndNothingFollows) {
    // No song: the getters report 0 for ever.
    startSong();
    EXPECT_TRUE(show.titleOn && show.flashOn);
    const float flashTime = show.flashStart;
    for (int n = 0; n < 600; ++n) frame(0, 0);
    EXPECT_EQ(show.flashStart, flashTime);
    EXPECT_EQ(Script::orderReads, 1);
    EXPECT_TRUE(show.titleOn);
    EXPECT_FALSE(show.logoTilesOn || show.clockworkOn);
}

TEST_F(Timeline, TitleCursorAdvancesOncePerBlockUpToTheLength) {
    startSong();
    show.titleCursor = 0;
    for (int n = 0; n < 200; ++n) frame(0, 1);
    EXPECT_EQ(show.titleCursor, show.titleLength);
}

TEST_F(Timeline, BeatPulseLasts0_6SecondsAndFadeLasts0_72) {
    startSong();
    frame(0, 8);
    const double beatAt = seconds;
    frameAt(beatAt + 0.5, 0, 8);
    EXPECT_TRUE(show.beatOn);
    EXPECT_NEAR(show.beatLevel, 0.0340742, 1e-5); // 1 - sin(50 degrees x 1.5)
    frameAt(beatAt + 0.61, 0, 8);
    EXPECT_FALSE(show.beatOn);
    const float last = show.beatLevel; // just past a quarter turn; it stays
    EXPECT_LT(last, 0.01f);
    frameAt(beatAt + 2, 0, 8);
    EXPECT_EQ(show.beatLevel, last);

    show.globalBrightness = 1;
    triggerFade();
    const double fadeAt = seconds;
    frameAt(fadeAt + 0.71, 0, 8);
    EXPECT_TRUE(show.fadeOn);
    frameAt(fadeAt + 0.73, 0, 8);
    EXPECT_FALSE(show.fadeOn);
    EXPECT_LT(show.globalBrightness, 0.001f);
}

TEST_F(Timeline, ClockworkDriftsFieldOfViewFogAndRimColour) {
    startSong();
    show.clockworkOn = true;
    // showTime x 0.25 = pi/2 at showTime 2 pi: the widest view; the fog
    // drift is 0.1 x cos(pi/4) on red and blue.
    const double at = 2 * double(3.1415927f) / double(radiansPerSecond);
    frameAt(at, 0, 1);
    EXPECT_FLOAT_EQ(show.fieldOfView, 85.0f);
    EXPECT_NEAR(show.fogColor[0], 0.1707107f, 1e-6); // 0.1 + 0.1 cos(pi / 4)
    EXPECT_FLOAT_EQ(show.fogColor[1], 0.125f);
    EXPECT_NEAR(show.fogColor[2], 0.1707107f, 1e-6);
    EXPECT_EQ(show.fogColor[3], 1.0f);
    // Slot 0 eases from white towards (0.625, 0.25, 0.25), 0.01 per block.
    EXPECT_FLOAT_EQ(scene.rimColor[0], 0.99f);
    for (int n = 0; n < 100; ++n) frame(0, 1);
    EXPECT_EQ(scene.rimColor[0], 0.625f);
    EXPECT_EQ(scene.rimColor[1], 0.25f);
    EXPECT_EQ(scene.rimColor[2], 0.25f);
}

} // namespace
