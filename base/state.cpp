#include "base/state.h"
#include "platform/gl.h"

ScreenMetrics screen;
FrameClock frameClock;
ShowState show;
ShowClock* showClock = nullptr;

void resetBaseState() {
    screen = ScreenMetrics{};
    frameClock = FrameClock{};
    show = ShowState{};
}

void toggleDebugOverlay() { show.debugOverlayOn = !show.debugOverlayOn; }

void toggleTextures() {
    show.texturesEnabled = !show.texturesEnabled;
    glPolygonMode(GL_FRONT, show.texturesEnabled ? GL_FILL : GL_LINE);
}
