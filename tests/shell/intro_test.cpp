// The intro's entry and main loop against the fake platform: the options,
// the exit status with its one line on standard error, and key presses that
// come and go between two frames.
#include "base/state.h"
#include "shell/intro.h"
#include "shell/options.h"
#include "shell/state.h"
#include "shell/window.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct IntroRun {
    int status;
    std::string out, err;
};

IntroRun runIntro(std::vector<std::string> args) {
    args.insert(args.begin(), "escapement");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = introMain(int(args.size()), argv.data());
    IntroRun run{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return run;
}

class IntroTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        fake::quitAfterSwaps = 40; // a run that nothing ends stops here
        resetIntroState();
    }
    static platform::Event key(platform::EventType type, int code) { return {type, code, false}; }
};

// A start with a display-mode option (a script, an unattended machine) shows
// no box at all; without one the question and the error boxes stay.
TEST_F(IntroTest, ExitStatusTheOneLineOnStandardErrorAndTheBoxes) {
    const int none = -1;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int failStep;
        bool modeWorks;
        std::vector<bool> answers;
        const char* detail;
        int status;
        const char* err;
        std::vector<std::string> boxes; // the texts of the boxes shown, in order
    } cases[] = {
        {"normal quit", {}, none, true, {false}, "", 0, "", {"fullscreen mode?"}},
        {"no display", {}, int(platform::CreateStep::ClassRegistration), true, {false}, "no display: x11 not available",
         1, "escapement: no display could be opened (no display: x11 not available)\n",
         {"fullscreen mode?", "Failed To Register The Window Class."}},
        {"no GL context", {}, int(platform::CreateStep::CreateContext), true, {false}, "", 1,
         "escapement: Can't Create A GL Rendering Context.\n",
         {"fullscreen mode?", "Can't Create A GL Rendering Context."}},
        {"declined fall-back", {}, none, false, {true, false}, "no display mode of 1920x1080", 1,
         "escapement: we are closing. (no display mode of 1920x1080; windowed mode declined)\n",
         {"fullscreen mode?", "your video card sucks.\nuse windowed mode instead?", "we are closing."}},
        {"accepted fall-back", {}, none, false, {true, true}, "no display mode of 1920x1080", 0, "",
         {"fullscreen mode?", "your video card sucks.\nuse windowed mode instead?"}},
        {"no GL visual, unattended", {"--windowed"}, int(platform::CreateStep::WindowCreation), true, {}, 
         "SDL_CreateWindow: Couldn't find matching GLX visual", 1,
         "escapement: Window Creation Error. (SDL_CreateWindow: Couldn't find matching GLX visual)\n", {}},
        {"no display, unattended", {"--fullscreen"}, int(platform::CreateStep::ClassRegistration), true, {}, "no display",
         1, "escapement: no display could be opened (no display)\n", {}},
        {"no display mode, unattended", {"--fullscreen"}, none, false, {false}, "no display mode of 1920x1080", 0,
         "escapement: full screen mode could not be set; using a window instead (no display mode of 1920x1080)\n", {}},
    };
    for (const Case& c : cases) {
        SetUp();
        fake::failCreateStep = c.failStep;
        fake::displayModeWorks = c.modeWorks;
        fake::answers = c.answers;
        fake::detail = c.detail;
        const IntroRun run = runIntro(c.args);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        std::vector<std::string> boxes;
        for (const fake::MessageRecord& m : fake::messages) boxes.push_back(m.text);
        EXPECT_EQ(boxes, c.boxes) << c.name;
        // A start that failed never presented a frame.
        if (c.status != 0) {
            EXPECT_EQ(fake::swaps, 0) << c.name;
        }
    }
    // The unattended fall-back: a normal window, as large as the desktop.
    EXPECT_FALSE(fake::lastRequest.fullscreen);
    EXPECT_EQ(fake::lastRequest.right, 1920);
    EXPECT_EQ(fake::lastRequest.bottom, 1080);
}

TEST_F(IntroTest, BadUsageIsOneLineThatPointsToHelp) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--bogus"}, "escapement: unknown option --bogus (see --help)\n"},
        {{"--windowed", "--fullscreen"}, "escapement: --windowed and --fullscreen exclude each other (see --help)\n"},
        {{"song.xm"}, "escapement: unexpected argument song.xm (see --help)\n"},
        {{"-w"}, "escapement: unknown option -w (see --help)\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        const IntroRun run = runIntro(c.args);
        EXPECT_EQ(run.status, 2) << c.line;
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(fake::calls.empty()) << "no window for bad usage: " << c.line;
        EXPECT_TRUE(fake::messages.empty()) << c.line;
    }
}

TEST_F(IntroTest, HelpListsTheOptionsAndTheKeysAndVersionPrintsTheVersion) {
    const IntroRun help = runIntro({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, introUsage);
    for (const char* word : {"--windowed", "--fullscreen", "--no-sound", "--no-vsync", "--help", "--version", "Escape",
                             "F1", "F2", "F3", "Return"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_TRUE(fake::calls.empty());

    const IntroRun version = runIntro({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("escapement ") + ESCAPEMENT_VERSION + "\n");
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(IntroTest, ModeOptionsAnswerTheQuestionWithoutShowingIt) {
    struct Case {
        std::vector<std::string> args;
        bool answerYes;
        bool asked;
        int width, height;
    } cases[] = {
        {{}, false, true, 800, 500},
        {{}, true, true, 1920, 1080},
        {{"--windowed"}, true, false, 800, 500},
        {{"--fullscreen"}, false, false, 1920, 1080},
        {{"--fullscreen", "--fullscreen"}, false, false, 1920, 1080},
    };
    for (const Case& c : cases) {
        SetUp();
        fake::answerYes = c.answerYes;
        fake::quitAfterSwaps = 1;
        const IntroRun run = runIntro(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(!fake::messages.empty(), c.asked) << c.args.size();
        if (c.asked) {
            EXPECT_EQ(fake::messages[0].text, "fullscreen mode?");
        }
        EXPECT_EQ(screen.screenWidth, c.width);
        EXPECT_EQ(screen.screenHeight, c.height);
    }
}

// The start-up in its order: the window and its context, shown; the scene,
// whose textures come from the four bitmaps and whose last step makes the
// clock; then the song from resource 244. The clock is gone again at the end.
TEST_F(IntroTest, StartUpRunsWindowSceneClockAndSongInThatOrder) {
    fake::quitAfterSwaps = 1;
    ASSERT_EQ(runIntro({"--windowed"}).status, 0);
    const std::vector<std::string> startUp = {
        "registerClass", "createWindow",   "getDC",          "choosePixelFormat", "setPixelFormat",
        "createContext", "makeCurrent",    "show",           "swapInterval:1",    "loadBitmap:213",
        "loadBitmap:249", "loadBitmap:226", "loadBitmap:214", "clock",             "resource:244",
    };
    ASSERT_GE(fake::calls.size(), startUp.size());
    EXPECT_EQ(std::vector<std::string>(fake::calls.begin(), fake::calls.begin() + long(startUp.size())), startUp);
    EXPECT_EQ(showClock, nullptr);
}

// Vsync is asked for unless --no-vsync; what is in force is what the
// driver took, or its own choice when it took no request.
TEST_F(IntroTest, SwapIntervalFollowsTheOptionAndTheDriver) {
    struct Case {
        std::vector<std::string> args;
        bool driverTakesIt;
        const char* call;
        int32_t inForce;
    } cases[] = {
        {{"--windowed"}, true, "swapInterval:1", 1},
        {{"--windowed", "--no-vsync"}, true, "swapInterval:0", 0},
        {{"--no-vsync", "--fullscreen"}, true, "swapInterval:0", 0},
        {{"--windowed"}, false, "swapInterval:1", -1},
        {{"--windowed", "--no-vsync"}, false, "swapInterval:0", -1},
    };
    for (const Case& c : cases) {
        SetUp();
        fake::quitAfterSwaps = 1;
        fake::swapControl = c.driverTakesIt;
        ASSERT_EQ(runIntro(c.args).status, 0) << c.call;
        int asked = 0;
        for (const std::string& call : fake::calls) asked += call.rfind("swapInterval:", 0) == 0;
        EXPECT_EQ(asked, 1) << c.call;
        EXPECT_NE(std::find(fake::calls.begin(), fake::calls.end(), c.call), fake::calls.end()) << c.call;
        EXPECT_EQ(frameClock.swapInterval, c.inForce) << c.call;
    }
}

TEST_F(IntroTest, APressBetweenTwoFramesActsOnce) {
    using platform::EventType;
    // Escape goes down and up while the first frame is drawn: the loop ends
    // in the next idle iteration, whose frame is drawn but not presented.
    fake::events = {{1, key(EventType::KeyDown, platform::KEY_ESCAPE)}, {1, key(EventType::KeyUp, platform::KEY_ESCAPE)}};
    IntroRun run = runIntro({"--windowed"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fake::swaps, 1);

    // F1 tapped twice within one frame toggles once; held across frames
    // (no repeat), it toggles once as well; tapped again later, once more.
    SetUp();
    fake::events = {{1, key(EventType::KeyDown, platform::KEY_F1)}, {1, key(EventType::KeyUp, platform::KEY_F1)},
                    {1, key(EventType::KeyDown, platform::KEY_F1)}, {1, key(EventType::KeyUp, platform::KEY_F1)}};
    fake::quitAfterSwaps = 5;
    runIntro({"--windowed"});
    EXPECT_TRUE(show.debugOverlayOn);

    SetUp();
    fake::events = {{2, key(EventType::KeyDown, platform::KEY_F1)}, {6, key(EventType::KeyUp, platform::KEY_F1)},
                    {8, key(EventType::KeyDown, platform::KEY_F1)}, {8, key(EventType::KeyUp, platform::KEY_F1)}};
    fake::quitAfterSwaps = 10;
    runIntro({"--windowed"});
    EXPECT_FALSE(show.debugOverlayOn);
    EXPECT_EQ(fake::swaps, 10);
}

} // namespace
