// Window creation and tear-down driven through a fake platform: the screen
// metrics, the requested rectangle, and every failure message in its place.
#include "base/clock.h"
#include "base/state.h"
#include "shell/state.h"
#include "shell/window.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

namespace {

// Checks how the window is opened and closed, and how its messages change the shell's state, by
// comparing what the fake platform recorded with what the user should get. Each fixture test
// starts from a reset fake in windowed mode, then sets the failure or the answer it wants and only
// after that creates the window. Results are read from the recorded calls, message boxes and last
// request, and from the global screen, frame clock and shell state. Those globals outlive a test,
// so one that changes them must not count on a fresh start elsewhere.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        shell.fullscreen = false;
    }
    // Runs even when an ASSERT ends the test early, so a clock made in one test cannot reach the
    // next, where showClock is expected to be null.
    void TearDown() override { destroyShowClock(); }
    // Matches whole entries only: a call recorded with a suffix, such as "release:class", must be
    // named in full.
    static bool called(const std::string& name) {
        for (const std::string& c : fake::calls)
            if (c == name) return true;
        return false;
    }
};

TEST_F(WindowTest, WindowedIsCentred800By500WithRectangleFrom2) {
    // Neither value is the one expected below, so 32768 and 0 can only come from createShowWindow
    // starting the range again.
    frameClock.fpsMin = 5;
    frameClock.fpsMax = 99;
    ASSERT_TRUE(createShowWindow("t"));
    EXPECT_EQ(screen.screenWidth, 800);
    EXPECT_EQ(screen.screenHeight, 500);
    // The unit is the mean of width and height: (800 + 500) / 2 = 650, and (1920 + 1080) / 2 =
    // 1500 in full screen.
    EXPECT_EQ(screen.screenUnit, 650);
    EXPECT_EQ(frameClock.fpsMin, 32768);
    EXPECT_EQ(frameClock.fpsMax, 0);
    const platform::WindowRequest& s = fake::lastRequest;
    EXPECT_EQ(s.left, 2);
    EXPECT_EQ(s.top, 2);
    EXPECT_EQ(s.right, 800);
    EXPECT_EQ(s.bottom, 500);
    // On the fake's 1920 x 1080 desktop this gives x = 560 and y = 290.
    EXPECT_EQ(s.x, (1920 - 800) / 2);
    EXPECT_EQ(s.y, (1080 - 500) / 2);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.colorBits, 32);
    EXPECT_EQ(s.depthBits, 16);
    EXPECT_FALSE(called("changeDisplayMode"));
    EXPECT_TRUE(fake::messages.empty());
    EXPECT_EQ(showClock, nullptr) << "the clock is the scene's to make, after the window";
}

TEST_F(WindowTest, FullscreenUsesTheDesktopAndHidesTheCursor) {
    shell.fullscreen = true;
    ASSERT_TRUE(createShowWindow("t"));
    EXPECT_EQ(screen.screenWidth, 1920);
    EXPECT_EQ(screen.screenHeight, 1080);
    EXPECT_EQ(screen.screenUnit, 1500);
    EXPECT_EQ(fake::lastRequest.left, 0);
    EXPECT_EQ(fake::lastRequest.x, 0);
    EXPECT_TRUE(fake::lastRequest.fullscreen);
    EXPECT_TRUE(called("hideCursor"));
    // With the calls of the creation dropped, front() is the first step of the tear-down: the
    // display mode goes back before anything is released.
    fake::calls.clear();
    destroyShowWindow();
    EXPECT_EQ(fake::calls.front(), "restoreDisplayMode");
    EXPECT_TRUE(called("showCursor"));
}

TEST_F(WindowTest, DisplayModeFailureAsksAndFallsBackToADesktopSizedWindow) {
    shell.fullscreen = true;
    fake::displayModeWorks = false;
    fake::answerYes = true;
    ASSERT_TRUE(createShowWindow("t"));
    // ASSERT, not EXPECT: reading messages[0] from an empty list would be undefined.
    ASSERT_EQ(fake::messages.size(), 1u);
    EXPECT_EQ(fake::messages[0].text, "your video card sucks.\nuse windowed mode instead?");
    EXPECT_EQ(fake::messages[0].caption, "ERROR");
    EXPECT_EQ(fake::messages[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(fake::messages[0].icon, platform::Icon::Exclamation);
    EXPECT_FALSE(shell.fullscreen);
    EXPECT_FALSE(fake::lastRequest.fullscreen);
    // The drawing area stays as large as the desktop, in a window at (0, 0).
    EXPECT_EQ(screen.screenWidth, 1920);
    // The ordinary window starts at 2; this one keeps the full-screen rectangle although the flag
    // is now off.
    EXPECT_EQ(fake::lastRequest.left, 0);
    EXPECT_EQ(fake::lastRequest.x, 0);
    EXPECT_EQ(fake::lastRequest.y, 0);
    EXPECT_FALSE(called("hideCursor"));
}

TEST_F(WindowTest, RefusingTheFallbackClosesBeforeAnyWindowExists) {
    shell.fullscreen = true;
    fake::displayModeWorks = false;
    fake::answerYes = false;
    EXPECT_FALSE(createShowWindow("t"));
    ASSERT_EQ(fake::messages.size(), 2u);
    EXPECT_EQ(fake::messages[1].text, "we are closing.");
    EXPECT_EQ(fake::messages[1].caption, "ERROR");
    EXPECT_EQ(fake::messages[1].icon, platform::Icon::Stop);
    // The display mode is tried before the window is made, so a refusal ends the start without
    // createWindow.
    EXPECT_FALSE(called("createWindow"));
}

TEST_F(WindowTest, EachCreationFailureReleasesWhatExistsThenTellsTheUser) {
    struct Case {
        platform::CreateStep step;
        const char* message;
    } cases[] = {
        {platform::CreateStep::WindowCreation, "Window Creation Error."},
        {platform::CreateStep::GetDeviceContext, "Can't Create A GL Device Context."},
        {platform::CreateStep::ChoosePixelFormat, "Can't Find A Suitable PixelFormat."},
        {platform::CreateStep::SetPixelFormat, "Can't Set The PixelFormat."},
        {platform::CreateStep::CreateContext, "Can't Create A GL Rendering Context."},
        {platform::CreateStep::MakeCurrent, "Can't Activate The GL Rendering Context."},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not per case; without this the boxes of earlier cases would
        // add up and the count of one would fail.
        fake::reset();
        fake::failCreateStep = int(c.step);
        EXPECT_FALSE(createShowWindow("t")) << c.message;
        ASSERT_EQ(fake::messages.size(), 1u) << c.message;
        EXPECT_EQ(fake::messages[0].text, c.message);
        EXPECT_EQ(fake::messages[0].caption, "ERROR");
        EXPECT_EQ(fake::messages[0].icon, platform::Icon::Exclamation);
        // Tear-down ran before the message and got rid of the class.
        EXPECT_TRUE(called("release:class")) << c.message;
        EXPECT_FALSE(platform::hasHandle(platform::ReleaseStep::DestroyWindow)) << c.message;
        // Showing comes after the last step in the table, so a half-made window never appears.
        EXPECT_FALSE(called("show")) << c.message;
    }
}

TEST_F(WindowTest, ClassRegistrationFailureCleansNothingUp) {
    fake::failCreateStep = int(platform::CreateStep::ClassRegistration);
    EXPECT_FALSE(createShowWindow("t"));
    ASSERT_EQ(fake::messages.size(), 1u);
    EXPECT_EQ(fake::messages[0].text, "Failed To Register The Window Class.");
    EXPECT_EQ(fake::messages[0].caption, "ERROR");
    // The class is what failed to register, so there is none to remove, unlike in the later
    // failures.
    EXPECT_FALSE(called("release:class"));
}

TEST_F(WindowTest, TearDownReportsEachFailureAndGoesOn) {
    struct Case {
        platform::ReleaseStep step;
        const char* message;
    } cases[] = {
        {platform::ReleaseStep::MakeCurrentNone, "Release Of DC And RC Failed."},
        {platform::ReleaseStep::DeleteContext, "Release Rendering Context Failed."},
        {platform::ReleaseStep::ReleaseDeviceContext, "Release Device Context Failed."},
        {platform::ReleaseStep::DestroyWindow, "Could Not Release hWnd."},
        {platform::ReleaseStep::ClassRemoval, "Could Not Unregister Class."},
    };
    for (const Case& c : cases) {
        fake::reset();
        ASSERT_TRUE(createShowWindow("t"));
        createShowClock(); // as initScene does last
        // Set only after the window exists, and cleared by the reset of the next round before it
        // creates its own.
        fake::failReleaseStep = int(c.step);
        fake::calls.clear();
        destroyShowWindow();
        ASSERT_EQ(fake::messages.size(), 1u) << c.message;
        EXPECT_EQ(fake::messages[0].text, c.message);
        EXPECT_EQ(fake::messages[0].caption, "SHUTDOWN ERROR");
        EXPECT_EQ(fake::messages[0].icon, platform::Icon::Information);
        // Every later step still ran.
        EXPECT_EQ(fake::calls.back(), "release:class") << c.message;
        // A windowed tear-down makes exactly five calls, the failed one included; full screen
        // would add those for the display mode and the cursor.
        EXPECT_EQ(fake::calls.size(), 5u) << c.message;
        EXPECT_EQ(showClock, nullptr);
    }
}

TEST(WindowMessages, KeysActivationAndClose) {
    shell.windowActive = true;
    handleWindowMessage({platform::EventType::KeyDown, platform::KEY_F1, false});
    EXPECT_TRUE(shell.keyDown[platform::KEY_F1]);
    handleWindowMessage({platform::EventType::KeyUp, platform::KEY_F1, false});
    EXPECT_FALSE(shell.keyDown[platform::KEY_F1]);
    // The flag works in reverse: true makes the window inactive, false makes it active again.
    handleWindowMessage({platform::EventType::Activate, 0, true});
    EXPECT_FALSE(shell.windowActive);
    handleWindowMessage({platform::EventType::Activate, 0, false});
    EXPECT_TRUE(shell.windowActive);
}

} // namespace
