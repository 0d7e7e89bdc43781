#include "scene/swarm.h"
#include "base/angle.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/batch.h"
#include "scene/geometry.h"
#include "scene/logo.h"
#include "scene/random.h"
#include "scene/state.h"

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
        float angle = float(degreesToRadians(drawMod(0, 36000) * double(0.01f)));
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

void updateSwarmMotion() {
    const float t = frameClock.showTime - show.logoStart;
    scene.swarmDrift = logoTravel * std::cos(t * 0.2f);
    // 70 + 30 sin(t / 4) with the base setting; takes effect in the next frame,
    // whose projection is set before the swarm is drawn.
    show.fieldOfView = baseFieldOfView - 30.0f * std::cos(t * 0.25f + quarterTurn);
}

void drawSwarm() {
    const float t = frameClock.showTime;
    updateSwarmMotion();
    // All cubes in one batch; additive blending makes the order irrelevant.
    beginBatch(GL_QUADS);
    for (int32_t j = 0; j < swarmCount; ++j) {
        const SwarmBlock& block = scene.swarmBlocks[j];
        Affine m;
        m.translate(block.x, block.y, scene.swarmDrift * 5.0f + block.z);
        m.rotate(t * 20.0f + block.phase, block.axisX, block.axisY, block.axisZ);
        setBatchTransform(m);
        // Near faces in the block's colour, far faces with the channels rotated.
        drawBlock(scene.blockHalfSize, block.r, block.g, block.b, 0.2f, true);
        drawBlock(scene.blockHalfSize, block.b, block.r, block.g, 0.2f, false);
    }
    endBatch();
}
