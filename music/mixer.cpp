// Per voice, a call is cut into runs: each run ends at the next boundary
// (loop end, loop start when moving backward, sample end) or where the volume
// ramp ends, so the inner loops test nothing but the frame counter. The frame
// count to a boundary is exact (ceiling of distance / step, both in units of
// 2^-32 values), so no frame reads past the data and its guard value. The
// inner loops themselves are in the kernel tables (mix_kernels.h).
#include "music/mixer.h"

#include "music/mix_kernels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(ESCAPEMENT_X86_KERNELS)
#include <emmintrin.h>
#endif

namespace {
#if defined(ESCAPEMENT_X86_KERNELS)
bool avx2Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

const MixKernels* kernelsFor(MixerPath path) {
    switch (path) {
#if defined(ESCAPEMENT_X86_KERNELS)
    case MixerPath::avx2: return avx2Available() ? &avx2Kernels : nullptr;
    case MixerPath::sse2: return &sse2Kernels;
#elif defined(__wasm_simd128__)
    case MixerPath::avx2: return nullptr;
    case MixerPath::sse2: return &simd128Kernels; // the baseline's logic in WebAssembly's SIMD
#else
    case MixerPath::avx2:
    case MixerPath::sse2: return nullptr;
#endif
    case MixerPath::portable: return &portableKernels;
    }
    return nullptr;
}

// The best path this processor has, unless ESCAPEMENT_SIMD names another
// one it has ("sse2" forces the baseline, "portable" the plain loops).
const MixKernels* defaultKernels() {
    const char* wanted = std::getenv("ESCAPEMENT_SIMD");
    const MixerPath paths[] = {MixerPath::avx2, MixerPath::sse2, MixerPath::portable};
    if (wanted)
        for (MixerPath path : paths)
            if (std::strcmp(wanted, mixerPathName(path)) == 0 && kernelsFor(path)) return kernelsFor(path);
    for (MixerPath path : paths)
        if (const MixKernels* k = kernelsFor(path)) return k;
    return &portableKernels;
}

// The kernels of a path, the baseline where this processor lacks it.
const MixKernels& kernels(MixerPath path) {
    const MixKernels* k = kernelsFor(path);
    return k ? *k : portableKernels;
}

// Nearest integer, ties to even (the processor's default rounding), without a library call.
inline int32_t roundToInt(double x) {
#if defined(ESCAPEMENT_X86_KERNELS)
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    return int32_t(std::lrint(x));
#endif
}

// float(v / 255) for every volume v, as the division gives it: the gains of
// the constant runs without a division per run.
constexpr double fullVolume = maxVoiceVolume;                        // 255
constexpr int32_t fullApplied = maxVoiceVolume * appliedVolumeScale; // 65280
struct GainTable {
    float gain[maxVoiceVolume + 1];
    constexpr GainTable() : gain() {
        for (int v = 0; v <= maxVoiceVolume; v++) gain[v] = float(double(v) / fullVolume);
    }
};
constexpr GainTable gainTable;

inline float volumeGain(int32_t volume) {
    return uint32_t(volume) <= uint32_t(maxVoiceVolume) ? gainTable.gain[volume] : float(double(volume) / fullVolume);
}
// The applied gain current / 65280; on the grid of whole volumes it equals
// the volume's gain (256 v / 65280 is v / 255 exactly).
inline float appliedGain(int32_t current) {
    return uint32_t(current) <= uint32_t(fullApplied) && current % appliedVolumeScale == 0 ? gainTable.gain[current / appliedVolumeScale]
                                                                                         : float(double(current) / double(fullApplied));
}

inline uint64_t packed(uint32_t whole, uint32_t fraction) { return (uint64_t(whole) << 32) | fraction; }

// The inner loops a voice is mixed with. An unfiltered voice takes the
// path's kernels as they are. A filtered one takes the loops below on every
// path: per frame the interpolated value (a float, as every kernel has it)
// through the filter in double precision, one frame after the other, the
// output rounded to a float and then multiplied and added as the kernels
// do. Every build does these operations in IEEE double and single precision
// (SSE2, or WebAssembly; no fused multiply-add, no x87), so the bytes are
// the same on all of them.
struct PlainLoops {
    static constexpr bool filters = false;
    const MixKernels& k;
    uint64_t constant(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                      float gainRight) const {
        return k.constant(data, position, delta, out, frames, gainLeft, gainRight);
    }
    uint64_t ramped(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, const float* gains) const {
        return k.ramped(data, position, delta, out, frames, gains);
    }
    void oddFrame(const int16_t* data, uint64_t position, float* out, float gainLeft, float gainRight) const {
        const float s = interpolateFrame(data, position);
        out[0] += s * gainLeft;
        out[1] += s * gainRight;
    }
};

// The filter's state between calls: the voice's, kept in locals over a loop.
struct FilterState {
    double a, b, c, y1, y2;
    explicit FilterState(const Voice& v) : a(v.filterA), b(v.filterB), c(v.filterC), y1(v.filterY1), y2(v.filterY2) {}
    void store(Voice& v) const {
        v.filterY1 = y1;
        v.filterY2 = y2;
    }
    // The last output's term is added last: the sum before it need not wait
    // for the last frame, which shortens the chain from frame to frame.
    float next(float x) {
        double y = (a * double(x) + c * y2) + b * y1;
        y = y < -filterOutputLimit ? -filterOutputLimit : y > filterOutputLimit - 1.0 ? filterOutputLimit - 1.0 : y;
        y2 = y1;
        y1 = y;
        return float(y);
    }
};

// The interpolated values come from the path's own kernel, a chunk at a
// time: mixed at gains 1 and 0 into a block of -0 (to which adding a value
// gives the value itself, -0 included), its left values are exactly
// interpolateFrame's. The filter then runs over them, and the gains follow.
struct FilteredLoops {
    static constexpr bool filters = true;
    static constexpr int chunkFrames = 256;
    const MixKernels& k;
    Voice& v;
    // Interpolated values of `frames` (at most chunkFrames) frames into
    // values[2j], j < frames; returns the position after them.
    uint64_t interpolate(const int16_t* data, uint64_t position, uint64_t delta, float* values, int frames) const {
        for (int j = 0; j < 2 * frames; j++) values[j] = -0.0f;
        return k.constant(data, position, delta, values, frames, 1.0f, 0.0f);
    }
    uint64_t constant(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                      float gainRight) const {
        float values[2 * chunkFrames];
        FilterState f(v);
        for (int done = 0; done < frames;) {
            const int n = frames - done < chunkFrames ? frames - done : chunkFrames;
            position = interpolate(data, position, delta, values, n);
            for (int j = 0; j < n; j++) values[2 * j] = f.next(values[2 * j]);
            float* o = out + 2 * done;
            for (int j = 0; j < n; j++) {
                o[2 * j] += values[2 * j] * gainLeft;
                o[2 * j + 1] += values[2 * j] * gainRight;
            }
            done += n;
        }
        f.store(v);
        return position;
    }
    uint64_t ramped(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, const float* gains) const {
        float values[2 * chunkFrames];
        FilterState f(v);
        for (int done = 0; done < frames;) {
            const int n = frames - done < chunkFrames ? frames - done : chunkFrames;
            position = interpolate(data, position, delta, values, n);
            for (int j = 0; j < n; j++) values[2 * j] = f.next(values[2 * j]);
            float* o = out + 2 * done;
            const float* g = gains + 2 * done;
            for (int j = 0; j < n; j++) {
                o[2 * j] += values[2 * j] * g[2 * j];
                o[2 * j + 1] += values[2 * j] * g[2 * j + 1];
            }
            done += n;
        }
        f.store(v);
        return position;
    }
    void oddFrame(const int16_t* data, uint64_t position, float* out, float gainLeft, float gainRight) const {
        FilterState f(v);
        const float s = f.next(interpolateFrame(data, position));
        f.store(v);
        out[0] += s * gainLeft;
        out[1] += s * gainRight;
    }
};

// Two filtered voices at once: each voice's run logic records a chunk of
// its frames (the interpolated values, as FilteredLoops has them, and each
// frame's gains) instead of mixing them; then both filters run in one loop,
// two chains side by side, and the frames are added to the output, the
// first voice's and then the second's: each output value gets the same sums
// in the same order as if each voice had been mixed alone.
constexpr int recordFrames = 512;
struct Record {
    float values[2 * recordFrames]; // the interpolated value at 2j
    float gains[2 * recordFrames];  // left and right
    int frames;                     // recorded: the voice may end before the chunk's end
};
struct RecordingLoops {
    static constexpr bool filters = true;
    const MixKernels& k;
    Record& r;
    int at(const float* out) const { return int(out - r.values) / 2; }
    void reach(int end) const { r.frames = end > r.frames ? end : r.frames; }
    uint64_t constant(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                      float gainRight) const {
        const int first = at(out);
        for (int j = 0; j < 2 * frames; j++) out[j] = -0.0f;
        position = k.constant(data, position, delta, out, frames, 1.0f, 0.0f);
        for (int j = first; j < first + frames; j++) {
            r.gains[2 * j] = gainLeft;
            r.gains[2 * j + 1] = gainRight;
        }
        reach(first + frames);
        return position;
    }
    uint64_t ramped(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, const float* gains) const {
        const int first = at(out);
        for (int j = 0; j < 2 * frames; j++) out[j] = -0.0f;
        position = k.constant(data, position, delta, out, frames, 1.0f, 0.0f);
        for (int j = 0; j < 2 * frames; j++) r.gains[2 * first + j] = gains[j];
        reach(first + frames);
        return position;
    }
    void oddFrame(const int16_t* data, uint64_t position, float* out, float gainLeft, float gainRight) const {
        const int j = at(out);
        out[0] = interpolateFrame(data, position);
        r.gains[2 * j] = gainLeft;
        r.gains[2 * j + 1] = gainRight;
        reach(j + 1);
    }
};

// Frames until the voice reaches or passes its next boundary; -1 when the
// boundary is 2^24 values away or more (no run can get there).
int64_t framesToBoundary(const Voice& v, uint64_t position, uint64_t step) {
    const Sample* s = v.sample;
    const uint64_t loopEnd = uint64_t(s->loopStart) + s->loopLength;
    uint64_t distance;
    if (v.direction == DIRECTION_BACKWARD) {
        uint64_t start = uint64_t(s->loopStart) << 32;
        if (position <= start) return 0;
        distance = position - start;
    } else {
        uint64_t end = ((position >> 32) > loopEnd ? uint64_t(s->length) : loopEnd) << 32;
        if (position >= end) return 0;
        distance = end - position;
    }
    if ((distance >> 32) >= (1u << 24) || step == 0) return -1;
    if (distance <= step) return 1; // a loop shorter than a step: no division
    return int64_t(distance / step + (distance % step != 0));
}

// Not ramping: constant gains for the pairs of frames; an odd last frame
// takes the ramp's gains with steps 0 (current / 65280). Frames whose gains
// are both 0 would add +0 or -0, which changes no sum (at most the sign of a
// zero sum, which the PCM conversion drops), so they only advance; a
// filtered voice's still go through its filter.
template <typename Loops> void mixConstant(const Loops& k, const Voice& v, float* out, int frames, uint64_t& position, uint64_t delta) {
    const int pairs = frames & ~1;
    if (!Loops::filters && v.volumeLeft == 0 && v.volumeRight == 0) {
        position += uint64_t(pairs) * delta;
    } else if (pairs > 0) {
        position = k.constant(v.sample->data, position, delta, out, pairs, volumeGain(v.volumeLeft), volumeGain(v.volumeRight));
    }
    if (pairs == frames) return;
    if (Loops::filters || v.currentLeft != 0 || v.currentRight != 0)
        k.oddFrame(v.sample->data, position, out + 2 * pairs, appliedGain(v.currentLeft), appliedGain(v.currentRight));
    position += delta;
}

// Ramping: the gains move by the ramp steps after every frame. The gains of
// the run are laid out first, one sum after the other as the ramp defines
// them; the kernel then mixes with them.
template <typename Loops> void mixRamp(const Loops& k, Voice& v, float* out, int frames, uint64_t& position, uint64_t delta) {
    float gains[2 * rampLength];
    float left = appliedGain(v.currentLeft);
    float right = appliedGain(v.currentRight);
    for (int done = 0; done < frames;) { // a ramp is rampLength frames at most, but a chunk at a time
        const int chunk = frames - done < rampLength ? frames - done : rampLength;
        for (int j = 0; j < chunk; j++) {
            gains[2 * j] = left;
            gains[2 * j + 1] = right;
            left += v.rampStepLeft;
            right += v.rampStepRight;
        }
        position = k.ramped(v.sample->data, position, delta, out + 2 * done, chunk, gains);
        done += chunk;
    }
    if (frames > 0) {
        v.currentLeft = roundToInt(double(left) * double(fullApplied));
        v.currentRight = roundToInt(double(right) * double(fullApplied));
    }
    v.rampFramesLeft -= frames;
    if (v.rampFramesLeft == 0) {
        v.rampStepLeft = 0;
        v.rampStepRight = 0;
        v.currentLeft = v.volumeLeft * appliedVolumeScale;
        v.currentRight = v.volumeRight * appliedVolumeScale;
    }
}

void startRampIfNeeded(Voice& v) {
    if (v.rampFramesLeft != 0 && v.volumeLeft == v.rampTargetLeft && v.volumeRight == v.rampTargetRight) return;
    v.rampTargetLeft = v.volumeLeft;
    v.rampTargetRight = v.volumeRight;
    int32_t dl = v.volumeLeft - (v.currentLeft >> 8);
    int32_t dr = v.volumeRight - (v.currentRight >> 8);
    const int32_t length = v.rampLength > 0 ? v.rampLength : rampLength;
    v.rampStepLeft = dl ? float(double(dl) / fullVolume / double(length)) : 0.0f;
    v.rampStepRight = dr ? float(double(dr) / fullVolume / double(length)) : 0.0f;
    v.rampFramesLeft = dl || dr ? length : 0;
}

// A voice that moves forward inside its forward loop, not ramping, with its
// applied volumes on the grid of whole volumes (current = target x 256), at
// a step the mixer supports. For such a voice where its runs are cut changes
// no byte: the odd last frame of a run takes the applied gains, which then
// equal the targets' gains of the pairs. So it may run over many loop
// lengths at once, with the positions taken modulo the loop length.
bool loopsSteadily(const Voice& v, uint64_t position) {
    const Sample* s = v.sample;
    if (v.nextSample) return false; // its boundary changes the sample
    if (s->loopMode != LOOP_FORWARD || v.direction != DIRECTION_FORWARD || v.rampFramesLeft != 0 || v.stepWhole >= 256) return false;
    if (v.currentLeft != v.volumeLeft * appliedVolumeScale || v.currentRight != v.volumeRight * appliedVolumeScale) return false;
    const uint32_t whole = uint32_t(position >> 32);
    return whole >= s->loopStart && whole - s->loopStart < s->loopLength;
}

// An offset from the loop start (units of 2^-32) folded into the loop, as
// the loop ends one loop length at a time would fold it.
inline uint64_t foldIntoLoop(uint64_t offset, uint32_t loopLength) {
    const uint64_t whole = offset >> 32;
    if (whole < loopLength) return offset;
    const uint64_t inside = whole >> 32 ? whole % loopLength : uint32_t(whole) % loopLength; // mostly a 32-bit division
    return (inside << 32) | uint32_t(offset);
}

// A steady voice over `frames` frames, `offset` from the loop start. With
// both targets 0 it only advances (unless it is filtered); else it plays
// from the loop's unrolled copy, each run up to the frame before the copy's
// end, and folds the position back into the loop after each run.
template <typename Loops>
void mixSteadyLoop(const Loops& k, const Voice& v, float* out, int frames, uint64_t& offset, uint64_t step) {
    const Sample* s = v.sample;
    constexpr int chunkLimit = 1 << 20; // chunk x step stays below 2^60
    if (!Loops::filters && v.volumeLeft == 0 && v.volumeRight == 0) {
        for (int done = 0; done < frames;) {
            const int chunk = frames - done < chunkLimit ? frames - done : chunkLimit;
            offset = foldIntoLoop(offset + uint64_t(chunk) * step, s->loopLength);
            done += chunk;
        }
        return;
    }
    const float gainLeft = volumeGain(v.volumeLeft), gainRight = volumeGain(v.volumeRight);
    const uint64_t span = uint64_t(s->unrolledLength) << 32;
    for (int done = 0; done < frames;) {
        const uint64_t room = span - offset; // the offset lies in the first loop length: room > 0
        int run = frames - done;
        if (run > chunkLimit || uint64_t(run - 1) * step >= room) {
            const uint64_t fit = (room - 1) / step + 1; // frames that start before the copy's end
            if (fit < uint64_t(run)) run = int(fit);
        }
        offset = foldIntoLoop(k.constant(s->unrolled, offset, step, out + 2 * done, run, gainLeft, gainRight), s->loopLength);
        done += run;
    }
}

// What happens at the boundary the run has reached; false: the voice ended.
bool crossBoundary(Voice& v, uint64_t& position) {
    const Sample* s = v.sample;
    if (v.nextSample) {
        // The waiting sample's loop goes on from the boundary; one without a
        // loop (or without data) is silence.
        const Sample* next = v.nextSample;
        v.nextSample = nullptr;
        const uint64_t loopEnd = uint64_t(s->loopStart) + s->loopLength;
        const uint64_t end = (position >> 32) >= s->length ? s->length : loopEnd;
        if (!next->data || next->loopMode != LOOP_FORWARD || next->loopLength == 0) {
            v.sample = nullptr;
            position = 0;
            return false;
        }
        const uint64_t past = position - (end << 32);
        uint64_t whole = next->loopStart + (past >> 32);
        if (whole >= uint64_t(next->loopStart) + next->loopLength) whole = wrapForwardLoop(whole, next->loopStart, next->loopLength);
        position = (uint64_t(whole) << 32) | uint32_t(past);
        v.sample = next;
        v.direction = DIRECTION_FORWARD;
        return true;
    }
    if (s->loopLength == 0 || (s->loopMode != LOOP_FORWARD && s->loopMode != LOOP_PINGPONG)) {
        v.sample = nullptr;
        position = 0;
        return false;
    }
    if (s->loopMode == LOOP_FORWARD) {
        const uint32_t whole = wrapForwardLoop(position >> 32, s->loopStart, s->loopLength);
        position = (uint64_t(whole) << 32) | uint32_t(position);
        return true;
    }
    position = uint64_t(turnPingPongLoop(int64_t(position), v.direction, s->loopStart, s->loopLength));
    return true;
}
} // namespace

const char* mixerPathName(MixerPath path) {
    switch (path) {
    case MixerPath::avx2: return "avx2";
#if defined(__wasm_simd128__)
    case MixerPath::sse2: return "simd128";
#else
    case MixerPath::sse2: return "sse2";
#endif
    case MixerPath::portable: return "portable";
    }
    return "?";
}

MixerPath mixerPath() {
    const MixKernels* k = defaultKernels();
#if defined(ESCAPEMENT_X86_KERNELS)
    if (k == &avx2Kernels) return MixerPath::avx2;
    if (k == &sse2Kernels) return MixerPath::sse2;
#elif defined(__wasm_simd128__)
    if (k == &simd128Kernels) return MixerPath::sse2;
#endif
    (void)k;
    return MixerPath::portable;
}

bool mixerPathAvailable(MixerPath path) { return kernelsFor(path) != nullptr; }

uint32_t wrapForwardLoop(uint64_t whole, uint32_t loopStart, uint32_t loopLength) {
    // Once back by one loop length, then as many more as needed to get below the end.
    const uint64_t loopEnd = uint64_t(loopStart) + loopLength;
    whole -= loopLength;
    if (whole < loopEnd) return uint32_t(whole);
    const uint64_t beyond = whole - loopEnd;
    return uint32_t(loopStart + (beyond < loopLength ? beyond : beyond % loopLength));
}

// Each turn mirrors the position about loopStart - 2^-33 or loopEnd - 2^-33
// (p -> 2 x boundary - p - 2^-32), so the turns after the first fold the
// position into the loop like a triangle wave of period 2L (L the loop length
// in units of 2^-32). With x = p - loopEnd for a position past the end, or
// x = loopStart - 1 - p for one before the start: x div L further turns are
// taken; when that count is even the position lands x mod L inside from the
// other end (1 + x mod L before the end, or x mod L after the start), when
// odd as far inside from the same end, and the direction follows the count.
namespace {
// x div L and x mod L for a distance x in units of 2^-32 and a loop of L
// values: the whole part divided in 32 bits, the fraction carried along.
inline void foldOverLoop(uint64_t x, uint32_t loopLength, uint32_t& turns, uint64_t& inside) {
    const uint32_t whole = uint32_t(x >> 32);
    if (whole < loopLength) {
        turns = 0;
        inside = x;
        return;
    }
    if (loopLength == 1) { // a loop of one value: every whole value is a turn
        turns = whole;
        inside = uint32_t(x);
        return;
    }
    turns = whole / loopLength;
    inside = (uint64_t(whole % loopLength) << 32) | uint32_t(x);
}
} // namespace

int64_t turnPingPongLoop(int64_t position, int32_t& direction, uint32_t loopStart, uint32_t loopLength) {
    // Sample lengths stay below 2^31 values, so positions in 2^-32 units fit
    // a signed 64-bit value; each turn is written as boundary -/+ overshoot.
    const int64_t start = int64_t(loopStart) << 32;
    const int64_t end = (int64_t(loopStart) + int64_t(loopLength)) << 32;
    int64_t p = position; // a backward run from a loop at 0 ends below 0: read as signed
    if (direction == DIRECTION_BACKWARD) {
        p = start + (start - p) - 1;
        if (p < 0) p = 0; // a loop from 0 reached exactly: stay on the first value
        direction = DIRECTION_FORWARD;
        if (p < end) return p;
        // Past the end, moving forward.
        const uint64_t x = uint64_t(p - end);
        uint32_t turns;
        uint64_t inside;
        foldOverLoop(x, loopLength, turns, inside);
        if (turns % 2 == 0) {
            direction = DIRECTION_BACKWARD;
            return end - int64_t(inside) - 1;
        }
        return start + int64_t(inside);
    }
    p = end - (p - end) - 1;
    direction = DIRECTION_BACKWARD;
    if (p >= start) return p;
    // Before the start, moving backward.
    const uint64_t x = uint64_t(start - p) - 1;
    uint32_t turns;
    uint64_t inside;
    foldOverLoop(x, loopLength, turns, inside);
    if (turns % 2 == 0) {
        direction = DIRECTION_FORWARD;
        return start + int64_t(inside);
    }
    return end - int64_t(inside) - 1;
}

namespace {
template <typename Loops> void mixVoiceWith(const Loops& k, Voice& v, float* output, int n) {
    const uint64_t step = packed(v.stepWhole, v.stepFraction);
    uint64_t position = packed(v.position, v.positionFraction);
    int done = 0;
    while (done < n && v.sample) {
        const int left = n - done;
        startRampIfNeeded(v);
        if (loopsSteadily(v, position) && (v.sample->unrolled || (!Loops::filters && v.volumeLeft == 0 && v.volumeRight == 0))) {
            const uint64_t loopStart = uint64_t(v.sample->loopStart) << 32;
            uint64_t offset = position - loopStart;
            mixSteadyLoop(k, v, output + 2 * done, left, offset, step);
            position = loopStart + offset;
            break;
        }
        int64_t boundary = framesToBoundary(v, position, step);
        bool reaches = boundary >= 0 && boundary <= left;
        int frames = reaches ? int(boundary) : left;

        const uint64_t delta = v.direction == DIRECTION_BACKWARD ? uint64_t(0) - step : step;
        if (v.rampFramesLeft != 0) {
            if (frames > v.rampFramesLeft) {
                frames = v.rampFramesLeft; // the ramp ends first: next run at once, no boundary
                reaches = false;
            }
            mixRamp(k, v, output + 2 * done, frames, position, delta);
        } else {
            mixConstant(k, v, output + 2 * done, frames, position, delta);
        }
        done += frames;
        if (reaches) crossBoundary(v, position);
    }
    v.position = uint32_t(position >> 32);
    v.positionFraction = uint32_t(position);
}

// A filtered voice through the scalar loops, any other through the path's.
inline void mixMonoVoice(const MixKernels& k, Voice& v, float* output, int n) {
    if (!v.sample || n <= 0) return;
    if (v.filtered) mixVoiceWith(FilteredLoops{k, v}, v, output, n);
    else mixVoiceWith(PlainLoops{k}, v, output, n);
}
} // namespace

namespace {
// A voice's loops with the gain of one side (0 left, 1 right) kept and the
// other's 0: that side gets x * 0, a zero, added to its sum, which changes
// no sum but the sign of a zero one (the renderer's block starts at +0,
// where no sum is ever -0; the PCM conversion drops the sign anyway).
template <typename Loops, int side> struct OneSideLoops {
    static constexpr bool filters = Loops::filters;
    Loops inner;
    static float left(float gain) { return side == 0 ? gain : 0.0f; }
    static float right(float gain) { return side == 1 ? gain : 0.0f; }
    uint64_t constant(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, float gainLeft,
                      float gainRight) const {
        return inner.constant(data, position, delta, out, frames, left(gainLeft), right(gainRight));
    }
    uint64_t ramped(const int16_t* data, uint64_t position, uint64_t delta, float* out, int frames, const float* gains) const {
        float kept[2 * rampLength]; // mixRamp lays out rampLength frames at most: one pass
        for (int done = 0; done < frames;) {
            const int chunk = frames - done < rampLength ? frames - done : rampLength;
            const float* g = gains + 2 * done;
            for (int j = 0; j < chunk; j++) {
                kept[2 * j] = left(g[2 * j]);
                kept[2 * j + 1] = right(g[2 * j + 1]);
            }
            position = inner.ramped(data, position, delta, out + 2 * done, chunk, kept);
            done += chunk;
        }
        return position;
    }
    void oddFrame(const int16_t* data, uint64_t position, float* out, float gainLeft, float gainRight) const {
        inner.oddFrame(data, position, out, left(gainLeft), right(gainRight));
    }
};

template <int side> void mixOneSide(const MixKernels& k, Voice& v, float* output, int n) {
    if (!v.sample || n <= 0) return;
    if (v.filtered) mixVoiceWith(OneSideLoops<FilteredLoops, side>{FilteredLoops{k, v}}, v, output, n);
    else mixVoiceWith(OneSideLoops<PlainLoops, side>{PlainLoops{k}}, v, output, n);
}

// A voice of a stereo sample, a chunk at a time: the voice plays its left
// channel into the left side of the output, and a copy of it plays the
// right channel into the right side; the copy moves through the same
// positions, ramps and boundaries, as both channels have the same length
// and loops. Each output value gets one sum per voice as from a mono voice.
// A voice that moves on to a mono sample mixes as one for the rest of the
// call.
void mixStereoVoice(const MixKernels& k, Voice& v, float* output, int n) {
    constexpr int chunkFrames = 1024; // a block of the renderer is one chunk
    int done = 0;
    while (done < n && v.sample && v.sample->right) {
        const int frames = n - done < chunkFrames ? n - done : chunkFrames;
        Voice right = v;
        right.sample = v.sample->right;
        if (v.nextSample && v.nextSample->right) right.nextSample = v.nextSample->right;
        right.filterY1 = v.filterRightY1; // the right channel's filter has its own state
        right.filterY2 = v.filterRightY2;
        float* out = output + 2 * done;
        mixOneSide<0>(k, v, out, frames);
        mixOneSide<1>(k, right, out, frames);
        v.filterRightY1 = right.filterY1;
        v.filterRightY2 = right.filterY2;
        done += frames;
    }
    mixMonoVoice(k, v, output + 2 * done, n - done);
}

inline void mixAnyVoice(const MixKernels& k, Voice& v, float* output, int n) {
    if (v.sample && v.sample->right) mixStereoVoice(k, v, output, n);
    else mixMonoVoice(k, v, output, n);
}

void addRecord(const Record& r, float* out) {
    for (int j = 0; j < r.frames; j++) {
        out[2 * j] += r.values[2 * j] * r.gains[2 * j];
        out[2 * j + 1] += r.values[2 * j] * r.gains[2 * j + 1];
    }
}

// Two filtered mono voices (RecordingLoops), a chunk at a time.
void mixFilteredPair(const MixKernels& k, Voice& first, Voice& second, float* output, int n) {
    Record one, two;
    for (int done = 0; done < n;) {
        const int chunk = n - done < recordFrames ? n - done : recordFrames;
        one.frames = two.frames = 0;
        if (first.sample) mixVoiceWith(RecordingLoops{k, one}, first, one.values, chunk);
        if (second.sample) mixVoiceWith(RecordingLoops{k, two}, second, two.values, chunk);
        FilterState f(first), g(second);
        const int both = one.frames < two.frames ? one.frames : two.frames;
        int j = 0;
        for (; j < both; j++) {
            one.values[2 * j] = f.next(one.values[2 * j]);
            two.values[2 * j] = g.next(two.values[2 * j]);
        }
        for (int q = j; q < one.frames; q++) one.values[2 * q] = f.next(one.values[2 * q]);
        for (int q = j; q < two.frames; q++) two.values[2 * q] = g.next(two.values[2 * q]);
        f.store(first);
        g.store(second);
        addRecord(one, output + 2 * done); // the first voice's sums, then the second's
        addRecord(two, output + 2 * done);
        done += chunk;
    }
}

inline bool filteredMono(const Voice& v) { return v.filtered && v.sample && !v.sample->right; }

// A filtered voice: with the next one before `end` that sounds when that
// is filtered too (returns that one), else alone (returns the voice).
[[gnu::noinline]] Voice* mixFiltered(const MixKernels& k, Voice* v, Voice* end, float* output, int n) {
    if (filteredMono(*v)) {
        Voice* next = v + 1;
        while (next < end && !next->sample) next++;
        if (next < end && filteredMono(*next)) {
            mixFilteredPair(k, *v, *next, output, n);
            return next;
        }
    }
    mixAnyVoice(k, *v, output, n);
    return v;
}
} // namespace

void mixVoice(Voice& v, float* output, int n, MixerPath path) { mixAnyVoice(kernels(path), v, output, n); }

void mixVoices(Voice* voices, int count, float* output, int n, MixerPath path) {
    if (n <= 0 || !output || !voices) return;
    const MixKernels& k = kernels(path);
    Voice* const end = voices + (count > 0 ? count : 0);
    for (Voice* v = voices; v < end; v++) {
        if (v->filtered) v = mixFiltered(k, v, end, output, n);
        else mixAnyVoice(k, *v, output, n);
    }
}

void convertToPcm16(int16_t* destination, const float* source, int frames, MixerPath path) {
    if (frames <= 0 || !destination || !source) return;
    kernels(path).convert(destination, source, 2 * frames);
}
