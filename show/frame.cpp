// The layers in their fixed order. There is no state save or restore: every
// step relies on the GL state the steps before it leave (at the start of a
// frame blending and texturing are still on from the previous frame). Every
// texture bind is skipped while texturesEnabled is off (F3), so the textured
// layers then draw with the last bound texture, normally the scanlines.
#include "show/frame.h"
#include "assets/texts.h"
#include "base/clock.h"
#include "base/screen.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/clockwork.h"
#include "scene/display_lists.h"
#include "scene/logo.h"
#include "scene/rim_text.h"
#include "scene/swarm.h"
#include "scene/textures.h"
#include "scene/title.h"
#include "scene/state.h"
#include "show/overlays.h"
#include "show/pages.h"
#include "show/state.h"
#include "show/text.h"
#include "show/ticker.h"
#include "show/timeline.h"

#include <cstring>

namespace {
void bindTexture(unsigned name) {
    if (show.texturesEnabled) glBindTexture(GL_TEXTURE_2D, name);
}

void drawLayers();
} // namespace

bool renderFrame() {
    clockStep();
    sampleStep(runPeriodicBlock);
    dispatchEvents();
    drawLayers();
    return true;
}

void warmLayers() {
    const ShowState savedShow = show;
    const SceneState savedScene = scene;
    const DirectorState savedDirector = director;
    const FrameClock savedClock = frameClock;
    // Every layer on, with something to draw: a title, a page typed out,
    // the flash at its brightest, the envelopes up.
    show.clockworkOn = show.swarmOn = show.logoTilesOn = show.logoStripsOn = show.pagesOn = show.titleOn = true;
    show.noiseOn = show.letterboxOn = show.backdropOn = show.emblemOn = show.tickerOn = show.scrollerOn = true;
    show.shutterOn = show.flashOn = show.debugOverlayOn = show.scanlinesOn = true;
    show.globalBrightness = 1;
    show.beatLevel = 1;
    show.flashStart = show.shutterStart = show.logoStart = show.stripsStart = frameClock.showTime;
    show.titleText = titleLines[0];
    show.titleLength = int32_t(std::strlen(reinterpret_cast<const char*>(show.titleText)));
    show.titleCursor = 1;
    show.pageText = pageSlots[0];
    startPage();
    director.typedCount = director.pageLength;
    drawLayers();
    glFinish();
    // What a frame leaves on and bound, back to what initScene left
    // (everything else each frame sets before it draws).
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, scanlineTexture);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    show = savedShow;
    scene = savedScene;
    director = savedDirector;
    frameClock = savedClock;
}

namespace {
void drawLayers() {
    setScreenView(screen.screenWidth, screen.screenHeight);
    glClearColor(show.fogColor[0], show.fogColor[1], show.fogColor[2], 1);
    // Only the clockwork tests and writes depth, so the depth buffer is
    // cleared only in its frames.
    glClear(show.clockworkOn ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
    glEnable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    if (show.backdropOn) glCallList(backdropList); // sets its own blend factors
    // The backdrop covers the screen. Sent before the clockwork, it is
    // filled by a renderer that rasterises on threads of its own (the
    // software one) while this thread sets up the gears; the same pixels in
    // the same order. Without the clockwork there is too little left to set
    // up for that to pay.
    if (show.backdropOn && show.clockworkOn) glFlush();

    // The clockwork alone uses the depth test; everything after it is drawn
    // in painter's order. Its field of view was set in this frame's
    // periodic block; the swarm's takes effect in the next frame.
    setPerspectiveView(screen.screenWidth, screen.screenHeight);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    if (show.clockworkOn) drawClockwork();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    if (show.swarmOn) drawSwarm();

    // Fog touches only the backdrop, the clockwork and the swarm.
    glDisable(GL_FOG);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    if (show.logoTilesOn) {
        bindTexture(logoTexture);
        drawLogoTiles();
    }
    if (show.logoStripsOn) {
        bindTexture(logoTexture);
        drawLogoStrips();
    }
    bindTexture(fontTexture);
    glBlendFunc(GL_ONE, GL_ONE);
    if (show.clockworkOn) drawRimText();
    if (show.pagesOn) drawPage();
    glDisable(GL_TEXTURE_2D);
    if (show.titleOn) drawTitle();

    setScreenView(screen.screenWidth, screen.screenHeight);
    if (show.noiseOn) drawNoiseBars();
    if (show.letterboxOn) glCallList(letterboxList);
    if (show.tickerOn) drawTickerBar();
    if (show.logoTilesOn) drawCurtain();
    if (show.shutterOn) drawShutter();
    if (show.flashOn) drawFlash();
    glEnable(GL_TEXTURE_2D);
    if (show.emblemOn) drawEmblem(); // binds the emblem itself
    if (show.debugOverlayOn) drawDebugOverlay(); // binds the font itself
    if (show.scanlinesOn) drawScanlines(); // binds the scanline pattern itself
}
} // namespace
