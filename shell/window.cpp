#include "shell/window.h"
#include "base/clock.h"
#include "base/screen.h"
#include "base/state.h"
#include "shell/keys.h"
#include "shell/state.h"

#include <cstdio>
#include <string>

using platform::Buttons;
using platform::CreateStep;
using platform::Icon;
using platform::ReleaseStep;

namespace {
// Every failure is also one line on standard error, with what the platform
// said about it, so that it is not lost where no box can be shown.
void reportLine(const char* text, const std::string& detail) {
    if (detail.empty())
        std::fprintf(stderr, "escapement: %s\n", text);
    else
        std::fprintf(stderr, "escapement: %s (%s)\n", text, detail.c_str());
}
// An unattended start (a display-mode option) shows no box: nobody is
// there to click it away.
void creationError(const char* text, const std::string& detail) {
    reportLine(text, detail);
    if (!shell.unattended) platform::messageBox(text, "ERROR", Buttons::Ok, Icon::Exclamation);
}
void shutdownError(const char* text) {
    reportLine((std::string("SHUTDOWN ERROR: ") + text).c_str(), platform::failureDetail());
    if (!shell.unattended) platform::messageBox(text, "SHUTDOWN ERROR", Buttons::Ok, Icon::Information);
}

// A failed creation step first releases what exists, then tells the user.
bool failCreation(const char* text) {
    const std::string detail = platform::failureDetail(); // before the releases change it
    // The release comes before the box, so the user reads the message with the display mode
    // restored and the cursor visible. It may report shutdown errors of its own first.
    destroyShowWindow();
    creationError(text, detail);
    return false;
}

} // namespace

// Restarting the statistics here keeps frames from an earlier drawing area out of the average and
// the extremes.
void prepareDrawingArea(int32_t width, int32_t height) {
    setScreenMetrics(width, height);
    resetStatistics();
}

const char* createWindowAndContext(const platform::WindowRequest& request) {
    struct Step {
        CreateStep step;
        const char* failure;
    };
    static const Step steps[] = {
        {CreateStep::WindowCreation, "Window Creation Error."},
        {CreateStep::GetDeviceContext, "Can't Create A GL Device Context."},
        {CreateStep::ChoosePixelFormat, "Can't Find A Suitable PixelFormat."},
        {CreateStep::SetPixelFormat, "Can't Set The PixelFormat."},
        {CreateStep::CreateContext, "Can't Create A GL Rendering Context."},
        {CreateStep::MakeCurrent, "Can't Activate The GL Rendering Context."},
    };
    for (const Step& s : steps)
        if (!platform::createStep(s.step, request)) return s.failure;
    return nullptr;
}

bool createShowWindow(const char* title) {
    bool& fullscreen = shell.fullscreen;
    int desktopWidth = 0, desktopHeight = 0;
    platform::desktopSize(desktopWidth, desktopHeight);
    prepareDrawingArea(fullscreen ? desktopWidth : windowedWidth, fullscreen ? desktopHeight : windowedHeight);

    // The requested client rectangle starts at 2, 2 in a window; it is fixed
    // now, so a fall-back to a window keeps the full-screen rectangle.
    int32_t left = fullscreen ? 0 : 2, top = fullscreen ? 0 : 2;
    platform::WindowRequest request = {};
    request.title = title;
    request.left = left;
    request.top = top;
    request.right = screen.screenWidth;
    request.bottom = screen.screenHeight;
    request.colorBits = colorBits;
    request.depthBits = depthBits;

    // The first step is the first contact with the window system (the
    // class registration on Windows, the display's connection elsewhere);
    // the box keeps its text, the line says what it means.
    if (!platform::createStep(CreateStep::ClassRegistration, request)) {
        reportLine("no display could be opened", platform::failureDetail());
        if (!shell.unattended)
            platform::messageBox("Failed To Register The Window Class.", "ERROR", Buttons::Ok, Icon::Exclamation);
        return false;
    }
    if (fullscreen && !platform::changeDisplayMode(screen.screenWidth, screen.screenHeight, colorBits)) {
        const std::string detail = platform::failureDetail();
        if (shell.unattended) {
            reportLine("full screen mode could not be set; using a window instead", detail);
            fullscreen = false;
        } else if (platform::messageBox("your video card sucks.\nuse windowed mode instead?", "ERROR", Buttons::YesNo,
                                 Icon::Exclamation)) {
            fullscreen = false;
        } else {
            reportLine("we are closing.", (detail.empty() ? "" : detail + "; ") + "windowed mode declined");
            platform::messageBox("we are closing.", "ERROR", Buttons::Ok, Icon::Stop);
            return false;
        }
    }
    if (fullscreen) platform::showCursor(false);
    request.fullscreen = fullscreen;
    request.x = (desktopWidth - screen.screenWidth) / 2;
    request.y = (desktopHeight - screen.screenHeight) / 2;
    if (const char* failure = createWindowAndContext(request)) return failCreation(failure);
    platform::createStep(CreateStep::Show, request);
    const int32_t interval = shell.vsyncWanted ? 1 : 0;
    frameClock.swapInterval = platform::setSwapInterval(interval) ? interval : -1;
    setPerspectiveView(screen.screenWidth, screen.screenHeight);
    return true;
}

// For callers with no result to pass on, so the constant false of failCreation is dropped.
void abandonShowWindow(const char* message) { failCreation(message); }

// Goes from the context back to the window class, the reverse of creation, because each object
// depends on the one made before it. A failed step is reported and the next is still tried.
void destroyShowWindow() {
    if (shell.fullscreen) {
        platform::restoreDisplayMode();
        platform::showCursor(true);
    }
    // This one handle guards both calls: without a context there is nothing to make non-current.
    // The context is detached from the thread before it is deleted.
    if (platform::hasHandle(ReleaseStep::DeleteContext)) {
        if (!platform::releaseStep(ReleaseStep::MakeCurrentNone)) shutdownError("Release Of DC And RC Failed.");
        if (!platform::releaseStep(ReleaseStep::DeleteContext)) shutdownError("Release Rendering Context Failed.");
    }
    if (platform::hasHandle(ReleaseStep::ReleaseDeviceContext) &&
        !platform::releaseStep(ReleaseStep::ReleaseDeviceContext))
        shutdownError("Release Device Context Failed.");
    if (platform::hasHandle(ReleaseStep::DestroyWindow) && !platform::releaseStep(ReleaseStep::DestroyWindow))
        shutdownError("Could Not Release hWnd.");
    // Attempted without a handle check, unlike the steps above, and after the window, since a
    // class cannot be removed while a window of it exists.
    if (!platform::releaseStep(ReleaseStep::ClassRemoval)) shutdownError("Could Not Unregister Class.");
    // Works when no clock was made, as deleting null does nothing; it leaves showClock null, which
    // clockStep accepts.
    destroyShowClock();
}

void handleWindowMessage(const platform::Event& event) {
    switch (event.type) {
    // introStep skips renderFrame while this is false but goes on handling messages, so the window
    // can become active again.
    case platform::EventType::Activate: shell.windowActive = !event.minimised; break;
    // Nothing is released here: introStep returns false on the Quit event, and introFinish then
    // frees the song and the window.
    case platform::EventType::Close: platform::postQuit(); break;
    case platform::EventType::KeyDown: latchKeyDown(event.key); break;
    case platform::EventType::KeyUp: latchKeyUp(event.key); break;
    default: break;
    }
}
