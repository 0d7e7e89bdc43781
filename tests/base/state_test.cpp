// The show state's initial values, and the reset that brings them back.
#include "base/state.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

TEST(State, ShowStateStartsAsTheTimelineDefinesIt) {
    resetBaseState();
    const struct {
        const char* name;
        bool value, initial;
    } switches[] = {
        {"clockworkOn", show.clockworkOn, false}, {"swarmOn", show.swarmOn, false},
        {"logoTilesOn", show.logoTilesOn, false}, {"logoStripsOn", show.logoStripsOn, false},
        {"pagesOn", show.pagesOn, false},         {"titleOn", show.titleOn, false},
        {"noiseOn", show.noiseOn, true},          {"letterboxOn", show.letterboxOn, false},
        {"backdropOn", show.backdropOn, false},   {"emblemOn", show.emblemOn, false},
        {"tickerOn", show.tickerOn, false},       {"scrollerOn", show.scrollerOn, true},
        {"shutterOn", show.shutterOn, false},     {"flashOn", show.flashOn, false},
        {"debugOverlayOn", show.debugOverlayOn, false}, {"scanlinesOn", show.scanlinesOn, true},
        {"texturesEnabled", show.texturesEnabled, true}, {"musicStarted", show.musicStarted, false},
        {"beatOn", show.beatOn, false},           {"fadeOn", show.fadeOn, false},
    };
    for (const auto& s : switches) EXPECT_EQ(s.value, s.initial) << s.name;
    EXPECT_EQ(show.musicOrder, -1);
    EXPECT_EQ(show.musicRow, -1);
    EXPECT_EQ(show.fogColor[0], 0.1f);
    EXPECT_EQ(show.fogColor[1], 0.125f);
    EXPECT_EQ(show.fogColor[2], 0.1f);
    EXPECT_EQ(show.fogColor[3], 1.0f);
    EXPECT_EQ(show.fieldOfView, 70.0f);
    EXPECT_EQ(show.globalBrightness, 0.0f);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(show.titleText)), 0u);
    EXPECT_EQ(show.pageText, nullptr);
    EXPECT_EQ(frameClock.fpsMin, 32768.0f);
    EXPECT_EQ(frameClock.fpsMax, 0.0f);
    EXPECT_EQ(screen.screenUnit, 0);
}

TEST(State, ResetBringsBackEveryInitialValue) {
    resetBaseState();
    show.noiseOn = false;
    show.fogColor[2] = 0.5f;
    show.titleCursor = 7;
    frameClock.fpsMin = 3;
    frameClock.showTime = 40;
    screen.screenUnit = 650;
    resetBaseState();
    EXPECT_TRUE(show.noiseOn);
    EXPECT_EQ(show.fogColor[2], 0.1f);
    EXPECT_EQ(show.titleCursor, 0);
    EXPECT_EQ(frameClock.fpsMin, 32768.0f);
    EXPECT_EQ(frameClock.showTime, 0.0f);
    EXPECT_EQ(screen.screenUnit, 0);
}

} // namespace
