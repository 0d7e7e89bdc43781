// One call puts every folder's state back to its initial values: the
// intro's start, a capture run's and the tests' set-ups rely on it.
#include "base/state.h"
#include "scene/state.h"
#include "shell/intro.h"
#include "shell/state.h"
#include "show/state.h"

#include <gtest/gtest.h>

namespace {

TEST(State, TheIntrosResetBringsBackEveryFoldersInitialValues) {
    resetIntroState();
    show.noiseOn = false;
    frameClock.fpsMin = 3;
    scene.randomState = 1;
    scene.swarmBlocks[255].z = -9;
    scene.rimTextSlot = 2;
    director.scrollIndex = 12;
    director.creditLengths[15] = 4;
    shell.fullscreen = true;
    shell.windowActive = false;
    shell.keyPressed[0x70] = true;
    resetIntroState();
    EXPECT_TRUE(show.noiseOn); // base's reset: every field is in tests/base/state_test.cpp
    EXPECT_EQ(frameClock.fpsMin, 32768.0f);
    EXPECT_EQ(scene.randomState, 0xD000D49Du);
    EXPECT_EQ(scene.swarmBlocks[255].z, 0.0f);
    EXPECT_EQ(scene.rimTextSlot, 1);
    EXPECT_EQ(scene.blockHalfSize, 0.125f);
    EXPECT_EQ(director.scrollIndex, -1000);
    EXPECT_EQ(director.scrollLength, -1);
    EXPECT_EQ(director.creditIndex, 1);
    EXPECT_EQ(director.creditLengths[15], 0);
    EXPECT_FALSE(shell.fullscreen);
    EXPECT_TRUE(shell.windowActive);
    EXPECT_FALSE(shell.keyPressed[0x70]);
}

} // namespace
