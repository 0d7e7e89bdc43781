// The block swarm of the logo section: 256 spinning cubes on a ring stretched
// to the screen's shape, drawn additively as near and far faces.
#pragma once
#include <cstdint>

struct SwarmBlock {
    float x, y, z;          // centre in eye coordinates before the drift
    float axisX, axisY, axisZ; // spin axis, not normalised
    float phase;            // spin angle in degrees at showTime 0
    float r, g, b;          // base colour
};

const int32_t swarmCount = 256;
extern SwarmBlock swarmBlocks[swarmCount]; // filled once by initScene
extern float blockHalfSize;                // 0.125 in the settings; initScene makes it 0.5
extern float swarmDrift;                   // z offset / 5 of the whole swarm in this frame

// The drift along z (period 10 pi of showTime from logoStart) and the
// breathing field of view, 40 to 100 degrees.
void updateSwarmMotion();
// Perspective view with fog, untextured, blend (source colour, one).
void drawSwarm();
