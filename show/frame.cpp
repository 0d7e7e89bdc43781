// The layers in their fixed order. There is no state save or restore: every
// step relies on the GL state the steps before it leave (at the start of a
// frame blending and texturing are still on from the previous frame). Every
// texture bind is skipped while texturesEnabled is off (F3), so the textured
// layers then draw with the last bound texture, normally the scanlines.
#include "show/frame.h"
#include "platform/gl.h"
#include "scene/clockwork.h"
#include "scene/display_lists.h"
#include "scene/logo.h"
#include "scene/swarm.h"
#include "scene/textures.h"
#include "scene/title.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "show/overlays.h"
#include "show/pages.h"
#include "show/state.h"
#include "show/text.h"
#include "show/ticker.h"
#include "show/timeline.h"

namespace {
void bindTexture(unsigned name) {
    if (texturesEnabled) glBindTexture(GL_TEXTURE_2D, name);
}
} // namespace

bool renderFrame() {
    clockStep();
    sampleStep(runPeriodicBlock);
    dispatchEvents();

    setScreenView(screenWidth, screenHeight);
    glClearColor(fogColor[0], fogColor[1], fogColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    if (backdropOn) glCallList(backdropList); // sets its own blend factors

    // The clockwork alone uses the depth test; everything after it is drawn
    // in painter's order. Its field of view was set in this frame's
    // periodic block; the swarm's takes effect in the next frame.
    setPerspectiveView(screenWidth, screenHeight);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    if (clockworkOn) drawClockwork();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    if (swarmOn) drawSwarm();

    // Fog touches only the backdrop, the clockwork and the swarm.
    glDisable(GL_FOG);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    if (logoTilesOn) {
        bindTexture(logoTexture);
        drawLogoTiles();
    }
    if (logoStripsOn) {
        bindTexture(logoTexture);
        drawLogoStrips();
    }
    bindTexture(fontTexture);
    glBlendFunc(GL_ONE, GL_ONE);
    if (clockworkOn) drawRimText();
    if (pagesOn) drawPage();
    glDisable(GL_TEXTURE_2D);
    if (titleOn) drawTitle();

    setScreenView(screenWidth, screenHeight);
    if (noiseOn) drawNoiseBars();
    if (letterboxOn) glCallList(letterboxList);
    if (tickerOn) drawTickerBar();
    if (logoTilesOn) drawCurtain();
    if (shutterOn) drawShutter();
    if (flashOn) drawFlash();
    glEnable(GL_TEXTURE_2D);
    if (emblemOn) drawEmblem(); // binds the emblem itself
    if (debugOverlayOn) drawDebugOverlay(); // binds the font itself
    if (scanlinesOn) drawScanlines(); // binds the scanline pattern itself
    return true;
}
