// The inner loops with AVX2, eight frames of one voice per iteration; chosen
// at run time where the processor has AVX2 (the test for it lives in a file
// built without AVX2). Built with -mavx2, and each function marked for AVX2
// as well, but never with FMA: the products and sums round exactly as in the
// baseline loops. The only inline code taken from a header is static
// (interpolateFrame), so its copy here stays private to this file: nothing
// built for AVX2 can stand in for code that runs on processors without it.
#include "music/mix_kernels.h"

#if defined(ESCAPEMENT_X86_KERNELS)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))

namespace {

// Positions of frames 0..3 and 4..7 as 64-bit lanes.
struct Positions {
    __m256i low, high;
};

AVX2 inline Positions positionsOf(uint64_t p, uint64_t d) {
    const __m256i first = _mm256_setr_epi64x(int64_t(p), int64_t(p + d), int64_t(p + 2 * d), int64_t(p + 3 * d));
    return {first, _mm256_add_epi64(first, _mm256_set1_epi64x(int64_t(4 * d)))};
}

// How the eight frames of a group find their values. Where the step is at
// most one value a frame, the group's frames lie within 8 values of the
// lowest one (`base`): two loads of 8 values and a permute stand in for the
// gather. The data's 8 values behind the last (the guard and zeros) keep
// those loads inside it. Where the step is above one and at most two values,
// the frames' integer parts lie 7 to 14 values past the lowest one: one load
// of 16 values (to 15 past base, at most 8 past the highest frame's) and two
// permutes of their pairs stand in for it (`forward2`, `backward2`).
enum class Reach { forward, backward, forward2, backward2, far };

inline Reach reachFor(uint64_t delta) {
    constexpr uint64_t one = uint64_t(1) << 32, two = uint64_t(2) << 32;
    if (delta <= one) return Reach::forward;
    if (uint64_t(0) - delta <= one) return Reach::backward;
    if (delta <= two) return Reach::forward2;
    if (uint64_t(0) - delta <= two) return Reach::backward2;
    return Reach::far;
}

// Eight interpolated values, in the lane order 0 1 4 5 | 2 3 6 7, which the
// in-lane unpacks turn into frames 0..3 and 4..7 of interleaved output.
// The gather reads one 32-bit pair per frame (data[i], data[i + 1]) at an
// offset from the first frame's index, so that large sample indices never
// meet the gather's signed 32-bit index.
template <Reach reach> AVX2 inline __m256 interpolate8(const int16_t* data, uint64_t p, uint64_t d, const Positions& at) {
    const __m256 low = _mm256_castsi256_ps(at.low), high = _mm256_castsi256_ps(at.high);
    const __m256i fractions = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i wholes = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fractions, 1)), _mm256_set1_ps(fractionScale));
    __m256 a, b;
    if constexpr (reach == Reach::forward2 || reach == Reach::backward2) {
        // pairs[k] holds values 2k and 2k + 1 past base. A frame at an even
        // offset o takes both from pairs[o / 2]; at an odd one, the high half
        // of pairs[o / 2] and the low half of pairs[o / 2 + 1] (o <= 13 then).
        const uint32_t base = uint32_t((reach == Reach::forward2 ? p : p + 7 * d) >> 32);
        const __m256i offsets = _mm256_sub_epi32(wholes, _mm256_set1_epi32(int32_t(base)));
        const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + base));
        const __m256i half = _mm256_srli_epi32(offsets, 1);
        const __m256i odd = _mm256_and_si256(offsets, _mm256_set1_epi32(1));
        const __m256i here = _mm256_permutevar8x32_epi32(pairs, half);
        const __m256i after = _mm256_permutevar8x32_epi32(pairs, _mm256_add_epi32(half, _mm256_set1_epi32(1)));
        const __m256i shift = _mm256_slli_epi32(odd, 4); // 16 where odd
        const __m256i first = _mm256_srai_epi32(_mm256_sllv_epi32(here, _mm256_sub_epi32(_mm256_set1_epi32(16), shift)), 16);
        const __m256i second = _mm256_srai_epi32(_mm256_sllv_epi32(_mm256_blendv_epi8(here, after, _mm256_cmpeq_epi32(odd, _mm256_set1_epi32(1))), shift), 16);
        a = _mm256_cvtepi32_ps(first);
        b = _mm256_cvtepi32_ps(second);
    } else if constexpr (reach == Reach::far) {
        const uint32_t first = uint32_t(p >> 32);
        const __m256i offsets = _mm256_sub_epi32(wholes, _mm256_set1_epi32(int32_t(first)));
        const __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(data + first), offsets, 2);
        a = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16));
        b = _mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16));
    } else {
        const uint32_t base = uint32_t((reach == Reach::forward ? p : p + 7 * d) >> 32);
        const __m256i offsets = _mm256_sub_epi32(wholes, _mm256_set1_epi32(int32_t(base)));
        const int16_t* window = data + base;
        const __m256 values = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window))));
        const __m256 next = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 1))));
        a = _mm256_permutevar8x32_ps(values, offsets);
        b = _mm256_permutevar8x32_ps(next, offsets);
    }
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), f));
}

template <Reach reach>
AVX2 uint64_t mixConstantWith(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                              float gainRight) {
    int j = 0;
    if (frames >= 8) {
        const __m256 gains = _mm256_setr_ps(gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight);
        const __m256i delta8 = _mm256_set1_epi64x(int64_t(8 * delta));
        Positions at = positionsOf(position, delta);
        for (; j + 8 <= frames; j += 8, out += 16, position += 8 * delta) {
            const __m256 s = interpolate8<reach>(data, position, delta, at);
            _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(_mm256_unpacklo_ps(s, s), gains)));
            _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), _mm256_mul_ps(_mm256_unpackhi_ps(s, s), gains)));
            at.low = _mm256_add_epi64(at.low, delta8);
            at.high = _mm256_add_epi64(at.high, delta8);
        }
    }
    for (; j < frames; j++, out += 2, position += delta) {
        const float s = interpolateFrame(data, position);
        out[0] += s * gainLeft;
        out[1] += s * gainRight;
    }
    return position;
}

template <Reach reach>
AVX2 uint64_t mixRampedWith(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, const float* gains) {
    int j = 0;
    if (frames >= 8) {
        const __m256i delta8 = _mm256_set1_epi64x(int64_t(8 * delta));
        Positions at = positionsOf(position, delta);
        for (; j + 8 <= frames; j += 8, out += 16, gains += 16, position += 8 * delta) {
            const __m256 s = interpolate8<reach>(data, position, delta, at);
            _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(_mm256_unpacklo_ps(s, s), _mm256_loadu_ps(gains))));
            _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), _mm256_mul_ps(_mm256_unpackhi_ps(s, s), _mm256_loadu_ps(gains + 8))));
            at.low = _mm256_add_epi64(at.low, delta8);
            at.high = _mm256_add_epi64(at.high, delta8);
        }
    }
    for (; j < frames; j++, out += 2, gains += 2, position += delta) {
        const float s = interpolateFrame(data, position);
        out[0] += s * gains[0];
        out[1] += s * gains[1];
    }
    return position;
}

AVX2 uint64_t mixConstant(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                          float gainRight) {
    switch (reachFor(delta)) {
    case Reach::forward: return mixConstantWith<Reach::forward>(data, position, delta, out, frames, gainLeft, gainRight);
    case Reach::backward: return mixConstantWith<Reach::backward>(data, position, delta, out, frames, gainLeft, gainRight);
    case Reach::forward2: return mixConstantWith<Reach::forward2>(data, position, delta, out, frames, gainLeft, gainRight);
    case Reach::backward2: return mixConstantWith<Reach::backward2>(data, position, delta, out, frames, gainLeft, gainRight);
    case Reach::far: break;
    }
    return mixConstantWith<Reach::far>(data, position, delta, out, frames, gainLeft, gainRight);
}

AVX2 uint64_t mixRamped(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, const float* gains) {
    switch (reachFor(delta)) {
    case Reach::forward: return mixRampedWith<Reach::forward>(data, position, delta, out, frames, gains);
    case Reach::backward: return mixRampedWith<Reach::backward>(data, position, delta, out, frames, gains);
    case Reach::forward2: return mixRampedWith<Reach::forward2>(data, position, delta, out, frames, gains);
    case Reach::backward2: return mixRampedWith<Reach::backward2>(data, position, delta, out, frames, gains);
    case Reach::far: break;
    }
    return mixRampedWith<Reach::far>(data, position, delta, out, frames, gains);
}
// The baseline's conversion, eight values at a time: NaN to 0, the clamp,
// round to nearest even; the in-lane pack is put back in order.
AVX2 inline __m256i toPcm8(__m256 x) {
    x = _mm256_and_ps(x, _mm256_cmp_ps(x, x, _CMP_ORD_Q));
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    return _mm256_cvtps_epi32(x);
}

AVX2 void convert(int16_t* destination, const float* source, int count) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i packed = _mm256_packs_epi32(toPcm8(_mm256_loadu_ps(source + i)), toPcm8(_mm256_loadu_ps(source + i + 8)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    convertToPcm16Sse2(destination + i, source + i, count - i);
}
} // namespace

const MixKernels avx2Kernels = {"avx2", mixConstant, mixRamped, convert};
#endif
