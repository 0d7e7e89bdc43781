/*
 * Brings up the capture's window and GL context, then sets the view and prepares the scene.
 */
#include "tools/capture/show_window.h"

#include "base/screen.h"
#include "base/state.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "shell/window.h"

bool openCaptureShow(int width, int height, std::string& error) {
    // Cleared first, so that a false from initScene leaves it empty and the caller can tell the
    // two failures apart.
    error.clear();
    prepareDrawingArea(width, height);
    platform::WindowSpec spec = {};
    spec.title = "escapement-capture";
    spec.right = width;
    spec.bottom = height;
    spec.colorBits = colorBits;
    spec.depthBits = depthBits;
    // The two calls report in opposite senses: false from createStep is a failure, as is true from
    // createWindowAndContext.
    if (!platform::createStep(platform::CreateStep::ClassRegistration, spec) || createWindowAndContext(spec)) {
        error = std::string("no GL window (") + platform::failureDetail() + ")";
        return false;
    }
    setPerspectiveView(screen.screenWidth, screen.screenHeight);
    return initScene();
}
