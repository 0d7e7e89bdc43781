#include "show/frame.h"
#include "platform/gl.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "show/state.h"
#include "show/text.h"
#include "show/timeline.h"

bool renderFrame() {
    clockStep();
    sampleStep(runPeriodicBlock);
    dispatchEvents();

    setScreenView(screenWidth, screenHeight);
    glClearColor(fogColor[0], fogColor[1], fogColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    if (debugOverlayOn) drawDebugOverlay();
    return true;
}
