// The inner loops in plain C++, for processors without SSE2 and as a third
// opinion in the tests: one frame at a time, the same operations as the
// vector loops.
#include "music/mix_kernels.h"

#include <cmath>

namespace {

uint64_t mixConstant(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                     float gainRight) {
    for (int j = 0; j < frames; j++, out += 2, position += delta) {
        float s = interpolateFrame(data, position);
        out[0] += s * gainLeft;
        out[1] += s * gainRight;
    }
    return position;
}

uint64_t mixRamped(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, const float* gains) {
    for (int j = 0; j < frames; j++, out += 2, gains += 2, position += delta) {
        float s = interpolateFrame(data, position);
        out[0] += s * gains[0];
        out[1] += s * gains[1];
    }
    return position;
}

// Rounding to the nearest integer, ties to even, without a library call: a
// value of -32768..32767 plus 1.5 x 2^23 lies where a float's spacing is 1,
// so the sum is rounded as lrint rounds (the default rounding mode), and the
// difference is exact.
constexpr float roundingBias = 12582912.0f; // 1.5 x 2^23

void convert(int16_t* destination, const float* source, int count) {
    for (int i = 0; i < count; i++) {
        float x = source[i];
        x = std::isnan(x) ? 0.0f : x >= 32767.0f ? 32767.0f : x <= -32768.0f ? -32768.0f : x;
        destination[i] = int16_t(int32_t((x + roundingBias) - roundingBias));
    }
}
} // namespace

const MixKernels portableKernels = {"portable", mixConstant, mixRamped, convert};
