// The mixer's inner loops, one table per instruction set. Every table gives
// the same bytes: per output value the same single-precision operations in
// the same order (interpolation a + (b - a) * f, one multiply by the gain, one
// add into the output), no fused multiply-add. Positions are 32.32 fixed point
// in one 64-bit value; `delta` is the step, negated (two's complement) when
// the voice moves backward. Data carries 8 values behind each sample's last
// (the guard, then zeros; the same behind an unrolled loop copy), so every
// read of data[i + 1], and of up to 7 values past it, stays inside it.
#pragma once

#include <cstdint>
#include <cstring>

// One frame's value by linear interpolation between data[i] and data[i + 1]
// (i the integer part of the position), with the fraction as a float whose
// lowest bit is ignored: the scalar form of what every loop computes per lane.
// Static, so that each file's copy is built with that file's instruction set.
constexpr float fractionScale = 1.0f / 2147483648.0f; // 2^-31

static inline float interpolateFrame(const int16_t* data, uint64_t position) {
    const uint32_t i = uint32_t(position >> 32);
    const float f = float(int32_t(uint32_t(position) >> 1)) * fractionScale;
    const float a = float(data[i]);
    const float b = float(data[i + 1]);
    return a + (b - a) * f;
}

// One 32-bit load gives both neighbours: data[i] in the low half, data[i + 1]
// in the high (little-endian, as every target of the build is).
static inline int32_t pairAt(const int16_t* data, uint32_t i) {
    int32_t pair;
    std::memcpy(&pair, data + i, 4);
    return pair;
}

struct MixKernels {
    const char* name;
    // Adds `frames` frames at constant gains into out (two floats a frame);
    // returns the position after the last frame.
    uint64_t (*constant)(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames,
                         float gainLeft, float gainRight);
    // The same with a gain pair per frame: gains[2j] left, gains[2j + 1] right.
    uint64_t (*ramped)(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames,
                       const float* gains);
    // 16-bit PCM: NaN to 0, clamped to -32768..32767, rounded to nearest even.
    void (*convert)(int16_t* destination, const float* source, int count);
};

extern const MixKernels portableKernels;
#if defined(__wasm_simd128__)
extern const MixKernels simd128Kernels; // the baseline path of a WebAssembly build with SIMD
#endif
#if defined(__SSE2__) && !defined(__EMSCRIPTEN__)
#define ESCAPEMENT_X86_KERNELS 1
extern const MixKernels sse2Kernels;
extern const MixKernels avx2Kernels; // only where the processor has AVX2
void convertToPcm16Sse2(int16_t* destination, const float* source, int count);
#endif
