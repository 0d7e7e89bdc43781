#include "scene/random.h"
#include "scene/state.h"

int32_t nextRandom(uint32_t carryIn) {
    uint32_t s = scene.randomState;
    // The 33-bit value carryIn:s rotated right by 11, cut back to 32 bits;
    // bit 10 of s is the bit the rotation moves into the carry.
    uint32_t r = (s >> 11) | ((carryIn & 1u) << 21) | (s << 22);
    uint32_t c = (s >> 10) & 1u;
    uint32_t t = s + 17u + c;
    t = (t & 0xFFFF0000u) | ((t ^ r) & 0xFFFFu);
    scene.randomState = (t * r) ^ r;
    return int32_t(scene.randomState);
}
