/*
 * Sizes the drawing area, creates the window and its GL context to match, then sets the
 * perspective and prepares the scene, stopping at the first step that fails.
 */
#include "tools/capture/show_window.h"

#include "base/screen.h"
#include "base/state.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "shell/window.h"

bool openCaptureShow(int width, int height, std::string& error) {
    error.clear();
    prepareDrawingArea(width, height);
    platform::WindowRequest request = {};
    request.title = "escapement-capture";
    request.right = width;
    request.bottom = height;
    request.colorBits = colorBits;
    request.depthBits = depthBits;
    // createWindowAndContext() returns true on failure, the reverse of createStep(), and runs only
    // after the class is registered.
    if (!platform::createStep(platform::CreateStep::ClassRegistration, request) || createWindowAndContext(request)) {
        error = std::string("no GL window (") + platform::failureDetail() + ")";
        return false;
    }
    setPerspectiveView(screen.screenWidth, screen.screenHeight);
    return initScene();
}
