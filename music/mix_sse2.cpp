// The baseline inner loops: SSE2, four frames of one voice per iteration.
// Both builds have SSE2 (32-bit x86 with -msse2 -mfpmath=sse), so the scalar
// tails are SSE arithmetic too and round exactly as the vector lanes do.
#include "music/mix_kernels.h"

#if defined(ESCAPEMENT_X86_KERNELS)
#include <emmintrin.h>

namespace {

// The fraction bits of four consecutive positions, advanced four frames at a
// time: the low halves of 64-bit sums are the 32-bit sums of the low halves.
struct Fractions {
    __m128i low, step;
    Fractions(uint64_t p, uint64_t d)
        : low(_mm_setr_epi32(int32_t(uint32_t(p)), int32_t(uint32_t(p + d)), int32_t(uint32_t(p + 2 * d)), int32_t(uint32_t(p + 3 * d)))),
          step(_mm_set1_epi32(int32_t(uint32_t(4 * d)))) {}
    void advance() { low = _mm_add_epi32(low, step); }
};

// Four interpolated values for the positions p, p + d, p + 2d, p + 3d.
inline __m128 interpolate4(const int16_t* data, uint64_t p, uint64_t d, const Fractions& fractions) {
    const uint64_t p1 = p + d, p2 = p1 + d, p3 = p2 + d;
    const __m128i pairs = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(pairAt(data, uint32_t(p >> 32))), _mm_cvtsi32_si128(pairAt(data, uint32_t(p1 >> 32)))),
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(pairAt(data, uint32_t(p2 >> 32))), _mm_cvtsi32_si128(pairAt(data, uint32_t(p3 >> 32)))));
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions.low, 1)), _mm_set1_ps(fractionScale));
    const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
    const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
}

uint64_t mixConstant(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                     float gainRight) {
    const __m128 gains = _mm_setr_ps(gainLeft, gainRight, gainLeft, gainRight);
    const uint64_t delta4 = 4 * delta;
    Fractions fractions(position, delta);
    int j = 0;
    for (; j + 4 <= frames; j += 4, out += 8, position += delta4, fractions.advance()) {
        const __m128 s = interpolate4(data, position, delta, fractions);
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(_mm_unpacklo_ps(s, s), gains)));
        _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_mul_ps(_mm_unpackhi_ps(s, s), gains)));
    }
    for (; j < frames; j++, out += 2, position += delta) {
        const float s = interpolateFrame(data, position);
        out[0] += s * gainLeft;
        out[1] += s * gainRight;
    }
    return position;
}

uint64_t mixRamped(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, const float* gains) {
    const uint64_t delta4 = 4 * delta;
    Fractions fractions(position, delta);
    int j = 0;
    for (; j + 4 <= frames; j += 4, out += 8, gains += 8, position += delta4, fractions.advance()) {
        const __m128 s = interpolate4(data, position, delta, fractions);
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(_mm_unpacklo_ps(s, s), _mm_loadu_ps(gains))));
        _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_mul_ps(_mm_unpackhi_ps(s, s), _mm_loadu_ps(gains + 4))));
    }
    for (; j < frames; j++, out += 2, gains += 2, position += delta) {
        const float s = interpolateFrame(data, position);
        out[0] += s * gains[0];
        out[1] += s * gains[1];
    }
    return position;
}

// NaN becomes 0 (masked before the clamp), then min/max clamp and the
// processor's round-to-nearest-even conversion; the pack cannot saturate.
inline __m128i toPcm4(__m128 x) {
    x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(x);
}

} // namespace

void convertToPcm16Sse2(int16_t* destination, const float* source, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i low = toPcm4(_mm_loadu_ps(source + i)), high = toPcm4(_mm_loadu_ps(source + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packs_epi32(low, high));
    }
    for (; i < count; i++) destination[i] = int16_t(_mm_cvtsi128_si32(toPcm4(_mm_set_ss(source[i]))));
}

const MixKernels sse2Kernels = {"sse2", mixConstant, mixRamped, convertToPcm16Sse2};
#endif
