#include "scene/swarm.h"

SwarmBlock swarmBlocks[swarmCount] = {};
float blockHalfSize = 0.125f;

void drawSwarm() {}
