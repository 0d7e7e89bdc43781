// The show's pseudo-random generator: one 32-bit state word, one extra input
// bit per draw. The swarm table draws from it once at start-up; the noise
// bars go on drawing from the same sequence every frame. Never reseeded.
#pragma once
#include <cstdint>

// Advances scene.randomState (scene/state.h) and returns it as a signed value; carryIn is 0 or 1.
int32_t nextRandom(uint32_t carryIn);
