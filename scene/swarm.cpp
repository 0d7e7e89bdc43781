#include "scene/swarm.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/batch.h"
#include "scene/geometry.h"
#include "scene/logo.h"
#include "scene/state.h"

#include <cmath>

void updateSwarmMotion() {
    const float t = frameClock.showTime - show.logoStart;
    scene.swarmDrift = logoTravel * std::cos(t * 0.2f);
    // 70 + 30 sin(t / 4) with the base setting; takes effect in the next frame,
    // whose projection is set before the swarm is drawn.
    show.fieldOfView = baseFieldOfView - 30.0f * std::cos(t * 0.25f + 1.5707964f);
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
