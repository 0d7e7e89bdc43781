// One call puts every folder's state back to its initial values: the
// intro's start, a capture run's and the tests' set-ups rely on it.
#include "base/state.h"
#include "scene/state.h"
#include "shell/intro.h"
#include "shell/state.h"
#include "show/state.h"
#include "tests/support/scribble.h"

#include <gtest/gtest.h>

namespace {

TEST(State, TheIntrosResetBringsBackEveryFoldersInitialValues) {
    scribble(screen);
    scribble(frameClock);
    scribble(show);
    scribble(scene);
    scribble(director);
    scribble(shell);
    resetIntroState();
    EXPECT_TRUE(screen == ScreenMetrics{});
    EXPECT_TRUE(frameClock == FrameClock{});
    EXPECT_TRUE(show == ShowState{});
    EXPECT_TRUE(scene == SceneState{});
    EXPECT_TRUE(director == DirectorState{});
    EXPECT_TRUE(shell == ShellState{});
}

} // namespace
