#include "scene/scene.h"
#include "base/clock.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/display_lists.h"
#include "scene/random.h"
#include "scene/rim_text.h"
#include "scene/state.h"
#include "scene/swarm.h"
#include "scene/textures.h"

#include <cmath>

namespace {

// x mod m keeps the sign of the draw: -7 mod 50 is -7.
double drawMod(uint32_t carryIn, int32_t m) { return double(nextRandom(carryIn) % m); }

} // namespace

// Eleven draws per block: a ring of radii 10.1 to 19.9 stretched to the
// screen's shape, scattered in depth, with a spin axis, a phase and a colour.
void fillSwarmTable() {
    const double unit = double(screen.screenUnit);
    for (SwarmBlock& block : scene.swarmBlocks) {
        float radius = float(drawMod(1, 50) * double(0.1f) + 15);
        float angle = float(drawMod(0, 36000) * double(0.01f) * double(3.1415927f) / 180);
        block.x = float(std::cos(double(angle)) * (double(radius) / unit * double(screen.screenWidth)));
        block.y = float(std::sin(double(angle)) * (double(radius) / unit * double(screen.screenHeight)));
        block.z = float(-8 - drawMod(0, 160) * double(0.1f));
        block.axisX = float(drawMod(0, 200) * double(0.01f) - 1);
        block.axisY = float(drawMod(0, 200) * double(0.01f) - 1);
        block.axisZ = float(drawMod(0, 200) * double(0.01f) - 1);
        block.phase = float(drawMod(0, 1800) * double(0.1f));
        block.r = float((drawMod(0, 20) + 40) * double(0.01f));
        block.g = float((drawMod(0, 20) + 40) * double(0.01f));
        block.b = float((drawMod(0, 20) + 40) * double(0.01f));
    }
}

bool initScene() {
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, show.fogColor);
    glFogf(GL_FOG_DENSITY, 1.0f);
    glHint(GL_FOG_HINT, GL_NICEST);
    glFogf(GL_FOG_START, 2.0f);
    glFogf(GL_FOG_END, 32.0f);

    loadBitmapTexture(fontTexture, GL_REPEAT);
    loadBitmapTexture(logoTexture, GL_CLAMP);
    loadBitmapTexture(emblemTexture, GL_CLAMP);
    loadBitmapTexture(scanlineTexture, GL_REPEAT);

    compileDisplayLists();
    scene.blockHalfSize = 0.5f;
    fillSwarmTable();
    selectRimText();
    createShowClock();
    return true;
}
