/*
 * Stands in for the platform layer with plain variables in place of windows, clocks and queues.
 * Tests set the variables in `fake` before the code under test runs, then read back what it did
 * from `calls`, `messages` and `lastRequest`. The window steps share `handles`: creation sets a
 * slot, release clears it, and hasHandle reads it. Presented frames are the time base of the event
 * queue, since swapBuffers counts them and pollEvent compares that count. State outlives a test,
 * so reset() has to run between tests.
 */
#include "fake_platform.h"

#include <string>

namespace fake {
// At 1000 counts a second, one step of the counter is one millisecond.
int64_t counter = 0, frequency = 1000;
int desktopWidth = 1920, desktopHeight = 1080;
bool displayModeWorks = true;
bool answerYes = false;
std::vector<bool> answers;
int failCreateStep = -1, failReleaseStep = -1;
std::vector<MessageRecord> messages;
std::vector<std::string> calls;
platform::WindowRequest lastRequest = {};
std::string detail;
std::vector<ScheduledEvent> events;
int swaps = 0;
int quitAfterSwaps = -1;
bool quitPosted = false;
bool swapControl = true;
// Indexed by ReleaseStep, not CreateStep. The MakeCurrentNone slot stays false, as that step
// answers from the context's slot.
bool handles[5] = {};

// Repeats the initial values above, so a variable added there needs its line here too.
void reset() {
    counter = 0;
    frequency = 1000;
    desktopWidth = 1920;
    desktopHeight = 1080;
    displayModeWorks = true;
    answerYes = false;
    answers.clear();
    failCreateStep = failReleaseStep = -1;
    messages.clear();
    calls.clear();
    lastRequest = {};
    detail.clear();
    events.clear();
    swaps = 0;
    quitAfterSwaps = -1;
    quitPosted = false;
    swapControl = true;
    for (bool& h : handles) h = false;
}
} // namespace fake

namespace platform {
using namespace fake;

// An Ok box returns before the answers are looked at, so it uses none of them up; a question takes
// the oldest queued answer, then falls back to answerYes.
bool messageBox(const char* text, const char* caption, Buttons buttons, Icon icon) {
    messages.push_back({text, caption, buttons, icon});
    if (buttons == Buttons::Ok) return true;
    if (!answers.empty()) {
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    return answerYes;
}
void desktopSize(int& width, int& height) {
    width = desktopWidth;
    height = desktopHeight;
}
bool changeDisplayMode(int, int, int) {
    calls.push_back("changeDisplayMode");
    return displayModeWorks;
}
void restoreDisplayMode() { calls.push_back("restoreDisplayMode"); }

bool createStep(CreateStep step, const WindowRequest& request) {
    static const char* names[] = {"registerClass", "createWindow", "getDC",  "choosePixelFormat",
                                  "setPixelFormat", "createContext", "makeCurrent", "show"};
    // Recorded before the failure check, so a step told to fail still shows in `calls` and
    // `lastRequest`, but it makes no handle.
    calls.push_back(names[int(step)]);
    lastRequest = request;
    if (int(step) == failCreateStep) return false;
    // Which release step's handle this creation step makes.
    switch (step) {
    case CreateStep::ClassRegistration: handles[int(ReleaseStep::ClassRemoval)] = true; break;
    case CreateStep::WindowCreation: handles[int(ReleaseStep::DestroyWindow)] = true; break;
    case CreateStep::GetDeviceContext: handles[int(ReleaseStep::ReleaseDeviceContext)] = true; break;
    case CreateStep::CreateContext: handles[int(ReleaseStep::DeleteContext)] = true; break;
    default: break;
    }
    return true;
}
bool hasHandle(ReleaseStep step) {
    if (step == ReleaseStep::MakeCurrentNone) return handles[int(ReleaseStep::DeleteContext)];
    return handles[int(step)];
}
bool releaseStep(ReleaseStep step) {
    static const char* names[] = {"release:makeCurrentNone", "release:deleteContext", "release:DC",
                                  "release:window", "release:class"};
    calls.push_back(names[int(step)]);
    // Unbinding leaves the context's handle set, because the context is still to be deleted. Other
    // handles are cleared even when the release is told to fail.
    if (step != ReleaseStep::MakeCurrentNone) handles[int(step)] = false;
    return int(step) != failReleaseStep;
}

const char* failureDetail() { return detail.c_str(); }

// A posted quit comes first and once. Then the front event is due when its afterSwaps is reached:
// with 2, from the second swap on. Later events wait behind it. The quitAfterSwaps quit needs an
// empty queue and repeats at each poll.
bool pollEvent(Event& event) {
    if (quitPosted) {
        quitPosted = false;
        event = {EventType::Quit, 0, false};
        return true;
    }
    if (!events.empty() && events.front().afterSwaps <= swaps) {
        event = events.front().event;
        events.erase(events.begin());
        return true;
    }
    if (events.empty() && quitAfterSwaps >= 0 && swaps >= quitAfterSwaps) {
        event = {EventType::Quit, 0, false};
        return true;
    }
    return false;
}
void postQuit() { quitPosted = true; }
void swapBuffers() { ++swaps; }
bool setSwapInterval(int interval) {
    calls.push_back("swapInterval:" + std::to_string(interval));
    return swapControl;
}
void showCursor(bool visible) { calls.push_back(visible ? "showCursor" : "hideCursor"); }
int64_t performanceCounter() { return counter; }
int64_t performanceFrequency() {
    calls.push_back("clock"); // only a new ShowClock asks
    return frequency;
}
void sleepMs(int) {}
// The thread function is not run.
bool startThread(void (*)(void*), void*, bool) { return false; }

namespace {
bool noOpen(int) { return false; }
void noPlay(const void*, uint32_t) {}
uint32_t noBytes() { return 0; }
void noAction() {}
const AudioDevice silent = {noOpen, noPlay, noBytes, noAction, noAction};
} // namespace
const AudioDevice& audioDevice() { return silent; }

const unsigned char* resourceData(int id, uint32_t& size) {
    calls.push_back("resource:" + std::to_string(id));
    size = 0;
    return nullptr;
}
bool loadBitmap(int id, Bitmap&) {
    calls.push_back("loadBitmap:" + std::to_string(id));
    return false;
}
void releaseBitmap(Bitmap&) {}

} // namespace platform
