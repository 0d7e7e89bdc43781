// The keys between two frames, as the main loop and the capture tool take
// them: each toggle acts once per press, through its owner.
#include "base/state.h"
#include "scene/state.h"
#include "shell/intro.h"
#include "platform/platform.h"
#include "shell/keys.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(Keys, EachToggleKeyFlipsItsStateAndBack) {
    resetIntroState();
    EXPECT_EQ(std::vector<int>(toggleKeys, toggleKeys + 4),
              (std::vector<int>{platform::KEY_F1, platform::KEY_F2, platform::KEY_F3, platform::KEY_RETURN}));

    toggleKey(platform::KEY_F1);
    EXPECT_TRUE(show.debugOverlayOn);
    toggleKey(platform::KEY_F3);
    EXPECT_FALSE(show.texturesEnabled);
    // F2 brings in the hidden text at once, white, easing to its own colour.
    scene.rimTextSlot = 0;
    toggleKey(platform::KEY_F2);
    EXPECT_TRUE(scene.hiddenTextOn);
    EXPECT_EQ(scene.rimTextSlot, 2);
    EXPECT_EQ(scene.rimColor[0], 1.0f);
    EXPECT_GT(scene.rimTextLength, 0);

    toggleKey(platform::KEY_F1);
    toggleKey(platform::KEY_F3);
    toggleKey(platform::KEY_F2);
    EXPECT_FALSE(show.debugOverlayOn);
    EXPECT_TRUE(show.texturesEnabled);
    EXPECT_FALSE(scene.hiddenTextOn);
    EXPECT_EQ(scene.rimTextSlot, 0) << "out of the hidden text, back to the first of the pair";
}

TEST(Keys, ReturnStartsTheStatisticsAgainAndOtherKeysDoNothing) {
    resetIntroState();
    frameClock.statFrames = 9;
    frameClock.fpsSum = 500;
    frameClock.fpsMin = 20;
    frameClock.fpsMax = 80;
    frameClock.fps = 55;
    frameClock.fpsAverage = 50;
    for (int key : {int(platform::KEY_ESCAPE), 0x41, 0})
        toggleKey(key);
    EXPECT_EQ(frameClock.statFrames, 9);
    EXPECT_FALSE(show.debugOverlayOn);
    toggleKey(platform::KEY_RETURN);
    EXPECT_EQ(frameClock.statFrames, 0);
    EXPECT_EQ(frameClock.fpsSum, 0);
    EXPECT_EQ(frameClock.fpsMin, 32768);
    EXPECT_EQ(frameClock.fpsMax, 0);
    // The rate of the last frame and its average are left for the next frame.
    EXPECT_EQ(frameClock.fps, 55);
    EXPECT_EQ(frameClock.fpsAverage, 50);
}

} // namespace
