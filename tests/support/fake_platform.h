// A platform back-end for unit tests: a counter that moves only when told,
// window steps that fail on request, and a record of every message box.
#pragma once
#include "platform/platform.h"
#include <string>
#include <vector>

namespace fake {

struct MessageRecord {
    std::string text, caption;
    platform::Buttons buttons;
    platform::Icon icon;
};

extern int64_t counter, frequency;
extern int desktopWidth, desktopHeight;
extern bool displayModeWorks;
extern bool answerYes;                      // answer to every yes/no question
extern std::vector<bool> answers;           // ...but these first, one per question
extern int failCreateStep;                  // CreateStep to fail, or -1
extern int failReleaseStep;                 // ReleaseStep to fail, or -1
extern std::vector<MessageRecord> messages;
// Window steps and releases, bitmaps and resources asked for, and the
// frequency read of a new clock ("clock"), in order.
extern std::vector<std::string> calls;
extern platform::WindowRequest lastRequest;
extern bool swapControl;                    // setSwapInterval succeeds
extern std::string detail;                  // what failureDetail() says

// Window messages for the main loop: each is taken by pollEvent once that
// many frames have been presented. With none left, the queue is empty, and
// after `quitAfterSwaps` presented frames (when not -1) a quit message comes.
struct ScheduledEvent {
    int afterSwaps;
    platform::Event event;
};
extern std::vector<ScheduledEvent> events;
extern int swaps;
extern int quitAfterSwaps;

void reset();

} // namespace fake
