/*
 * Runs once with a GL context current and the screen size already set, since the swarm table is
 * scaled by it; loading is finished before the clock is created.
 */
#include "scene/scene.h"
#include "base/clock.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/display_lists.h"
#include "scene/rim_text.h"
#include "scene/state.h"
#include "scene/swarm.h"
#include "scene/textures.h"

bool initScene(void (*beforeClock)()) {
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, show.fogColor);
    glFogf(GL_FOG_DENSITY, 1.0f);
    glHint(GL_FOG_HINT, GL_NICEST);
    // Linear fog keeps (32 - d) / 30 of a fragment's colour: all at distance 2, half at 17, none
    // from 32.
    glFogf(GL_FOG_START, 2.0f);
    glFogf(GL_FOG_END, 32.0f);

    loadBitmapTexture(fontTexture, GL_REPEAT);
    loadBitmapTexture(logoTexture, GL_CLAMP);
    loadBitmapTexture(emblemTexture, GL_CLAMP);
    loadBitmapTexture(scanlineTexture, GL_REPEAT);

    compileDisplayLists();
    scene.blockHalfSize = 0.5f;
    fillSwarmTable();
    // rimTextSlot starts at 1, so this first call selects slot 0.
    selectRimText();
    if (beforeClock) beforeClock();
    createShowClock();
    return true;
}
