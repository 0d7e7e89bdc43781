// The baseline inner loops for WebAssembly with its 128-bit SIMD: the SSE2
// loops' operations lane for lane (four frames of one voice an iteration,
// the same single-precision arithmetic in the same order), so they give
// the same bytes. Built into the web build's second module, for browsers
// that have SIMD; the first keeps the plain loops.
#include "music/mix_kernels.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

namespace {

// The fraction bits of four consecutive positions, advanced four frames at a time.
struct Fractions {
    v128_t low, step;
    Fractions(uint64_t p, uint64_t d)
        : low(wasm_i32x4_make(int32_t(uint32_t(p)), int32_t(uint32_t(p + d)), int32_t(uint32_t(p + 2 * d)), int32_t(uint32_t(p + 3 * d)))),
          step(wasm_i32x4_splat(int32_t(uint32_t(4 * d)))) {}
    void advance() { low = wasm_i32x4_add(low, step); }
};

inline v128_t interpolate4(const int16_t* data, uint64_t p, uint64_t d, const Fractions& fractions) {
    const uint64_t p1 = p + d, p2 = p1 + d, p3 = p2 + d;
    const v128_t pairs = wasm_i32x4_make(pairAt(data, uint32_t(p >> 32)), pairAt(data, uint32_t(p1 >> 32)), pairAt(data, uint32_t(p2 >> 32)),
                                         pairAt(data, uint32_t(p3 >> 32)));
    const v128_t f = wasm_f32x4_mul(wasm_f32x4_convert_i32x4(wasm_u32x4_shr(fractions.low, 1)), wasm_f32x4_splat(fractionScale));
    const v128_t a = wasm_f32x4_convert_i32x4(wasm_i32x4_shr(wasm_i32x4_shl(pairs, 16), 16));
    const v128_t b = wasm_f32x4_convert_i32x4(wasm_i32x4_shr(pairs, 16));
    return wasm_f32x4_add(a, wasm_f32x4_mul(wasm_f32x4_sub(b, a), f));
}

// Frames 0, 1 and 2, 3 of four values, each twice (left, right).
inline v128_t firstTwice(v128_t s) { return wasm_i32x4_shuffle(s, s, 0, 0, 1, 1); }
inline v128_t secondTwice(v128_t s) { return wasm_i32x4_shuffle(s, s, 2, 2, 3, 3); }

uint64_t mixConstant(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                     float gainRight) {
    const v128_t gains = wasm_f32x4_make(gainLeft, gainRight, gainLeft, gainRight);
    const uint64_t delta4 = 4 * delta;
    Fractions fractions(position, delta);
    int j = 0;
    for (; j + 4 <= frames; j += 4, out += 8, position += delta4, fractions.advance()) {
        const v128_t s = interpolate4(data, position, delta, fractions);
        wasm_v128_store(out, wasm_f32x4_add(wasm_v128_load(out), wasm_f32x4_mul(firstTwice(s), gains)));
        wasm_v128_store(out + 4, wasm_f32x4_add(wasm_v128_load(out + 4), wasm_f32x4_mul(secondTwice(s), gains)));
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
        const v128_t s = interpolate4(data, position, delta, fractions);
        wasm_v128_store(out, wasm_f32x4_add(wasm_v128_load(out), wasm_f32x4_mul(firstTwice(s), wasm_v128_load(gains))));
        wasm_v128_store(out + 4, wasm_f32x4_add(wasm_v128_load(out + 4), wasm_f32x4_mul(secondTwice(s), wasm_v128_load(gains + 4))));
    }
    for (; j < frames; j++, out += 2, gains += 2, position += delta) {
        const float s = interpolateFrame(data, position);
        out[0] += s * gains[0];
        out[1] += s * gains[1];
    }
    return position;
}

// NaN becomes 0 (masked before the clamp), then the clamp and rounding to
// nearest even; the saturating narrow cannot saturate after the clamp. The
// clamp takes the pseudo-minimum and -maximum (a < b ? b : a, one
// instruction each on most machines; NaN is gone by then), and the rounding
// adds 1.5 x 2^23: the sum's low mantissa bits are then the rounded value
// (|x| <= 2^15), read by taking away the bits of 1.5 x 2^23.
inline v128_t toPcm4(v128_t x) {
    x = wasm_v128_and(x, wasm_f32x4_eq(x, x));
    x = wasm_f32x4_pmin(wasm_f32x4_pmax(x, wasm_f32x4_splat(-32768.0f)), wasm_f32x4_splat(32767.0f));
    const v128_t rounded = wasm_f32x4_add(x, wasm_f32x4_splat(12582912.0f));
    return wasm_i32x4_sub(rounded, wasm_i32x4_splat(0x4B400000));
}

void convert(int16_t* destination, const float* source, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const v128_t low = toPcm4(wasm_v128_load(source + i)), high = toPcm4(wasm_v128_load(source + i + 4));
        wasm_v128_store(destination + i, wasm_i16x8_narrow_i32x4(low, high));
    }
    for (; i < count; i++) destination[i] = int16_t(wasm_i32x4_extract_lane(toPcm4(wasm_f32x4_splat(source[i])), 0));
}

} // namespace

const MixKernels simd128Kernels = {"simd128", mixConstant, mixRamped, convert};
#endif
