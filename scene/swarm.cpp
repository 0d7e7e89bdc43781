#include "scene/swarm.h"
#include "platform/gl.h"
#include "scene/batch.h"
#include "scene/geometry.h"
#include "scene/logo.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "show/state.h"

#include <cmath>

SwarmBlock swarmBlocks[swarmCount] = {};
float blockHalfSize = 0.125f;
float swarmDrift = 0;

void updateSwarmMotion() {
    const float t = showTime - logoStart;
    swarmDrift = logoTravel * std::cos(t * 0.2f);
    // 70 + 30 sin(t / 4) with the base setting; takes effect in the next frame,
    // whose projection is set before the swarm is drawn.
    fieldOfView = baseFieldOfView - 30.0f * std::cos(t * 0.25f + 1.5707964f);
}

void drawSwarm() {
    const float t = showTime;
    updateSwarmMotion();
    // All cubes in one batch; additive blending makes the order irrelevant.
    beginBatch(GL_QUADS);
    for (int32_t j = 0; j < swarmCount; ++j) {
        const SwarmBlock& block = swarmBlocks[j];
        Affine m;
        m.translate(block.x, block.y, swarmDrift * 5.0f + block.z);
        m.rotate(t * 20.0f + block.phase, block.axisX, block.axisY, block.axisZ);
        setBatchTransform(m);
        // Near faces in the block's colour, far faces with the channels rotated.
        drawBlock(blockHalfSize, block.r, block.g, block.b, 0.2f, true);
        drawBlock(blockHalfSize, block.b, block.r, block.g, 0.2f, false);
    }
    endBatch();
}
