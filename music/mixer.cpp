// Per voice, a call is cut into runs: each run ends at the next boundary
// (loop end, loop start when moving backward, sample end) or where the volume
// ramp ends, so the inner loops test nothing but the frame counter. The frame
// count to a boundary is exact (ceiling of distance / step, both in units of
// 2^-32 values), so no frame reads past the data and its guard value.
#include "music/mixer.h"

#include <cmath>

namespace {
constexpr float fractionScale = 1.0f / 2147483648.0f; // 2^-31: the lowest fraction bit is ignored

inline uint64_t packed(uint32_t whole, uint32_t fraction) { return (uint64_t(whole) << 32) | fraction; }

inline float interpolate(const int16_t* data, uint64_t position) {
    uint32_t i = uint32_t(position >> 32);
    float f = float(int32_t(uint32_t(position) >> 1)) * fractionScale;
    float a = float(data[i]);
    float b = float(data[i + 1]);
    return a + (b - a) * f;
}

// Frames until the voice reaches or passes its next boundary; -1 when the
// boundary is 2^24 values away or more (no run can get there).
int64_t framesToBoundary(const Voice& v, uint64_t position, uint64_t step) {
    const Sample* s = v.sample;
    const uint64_t loopEnd = uint64_t(s->loopStart) + s->loopLength;
    uint64_t distance;
    if (v.direction == 2) {
        uint64_t start = uint64_t(s->loopStart) << 32;
        if (position <= start) return 0;
        distance = position - start;
    } else {
        uint64_t end = ((position >> 32) > loopEnd ? uint64_t(s->length) : loopEnd) << 32;
        if (position >= end) return 0;
        distance = end - position;
    }
    if ((distance >> 32) >= (1u << 24) || step == 0) return -1;
    return int64_t(distance / step + (distance % step != 0));
}

// Turns a ping-pong voice around at the loop end it has reached, and again
// at the other end while the reflected position lies beyond it; positions in
// units of 2^-32 values. Each turn brings the position nearer by one loop
// length less 2^-32, so a step below 256 values needs few turns.
void reflect(Voice& v, uint64_t& position) {
    const Sample* s = v.sample;
    // Sample lengths stay below 2^31 values, so positions in 2^-32 units fit
    // a signed 64-bit value; each turn is written as boundary -/+ overshoot.
    const int64_t start = int64_t(s->loopStart) << 32;
    const int64_t end = (int64_t(s->loopStart) + int64_t(s->loopLength)) << 32;
    // A backward run from a loop at 0 ends below 0: read the position as signed.
    int64_t p = int64_t(position);
    for (;;) {
        if (v.direction == 2) {
            p = start + (start - p) - 1;
            if (p < 0) p = 0; // a loop from 0 reached exactly: stay on the first value
            v.direction = 1;
            if (p < end) break;
        } else {
            p = end - (p - end) - 1;
            v.direction = 2;
            if (p >= start) break;
        }
    }
    position = uint64_t(p);
}

// Not ramping: constant gains, two frames per iteration.
void mixConstant(const Voice& v, const int16_t* data, float* out, int frames, uint64_t& position, uint64_t step, bool backward) {
    const float gainLeft = float(double(v.volumeLeft) / 255.0);
    const float gainRight = float(double(v.volumeRight) / 255.0);
    const uint64_t delta = backward ? uint64_t(0) - step : step;
    uint64_t p = position;
    int j = 0;
    for (; j + 1 < frames; j += 2) {
        float s0 = interpolate(data, p);
        float s1 = interpolate(data, p + delta);
        out[0] += s0 * gainLeft;
        out[1] += s0 * gainRight;
        out[2] += s1 * gainLeft;
        out[3] += s1 * gainRight;
        out += 4;
        p += 2 * delta;
    }
    if (j < frames) {
        // The odd last frame goes through the ramping path with steps 0.
        const float left = float(double(v.currentLeft) / 65280.0);
        const float right = float(double(v.currentRight) / 65280.0);
        float s0 = interpolate(data, p);
        out[0] += s0 * left;
        out[1] += s0 * right;
        p += delta;
    }
    position = p;
}

// Ramping: the gains move by the ramp steps after every frame.
void mixRamp(Voice& v, const int16_t* data, float* out, int frames, uint64_t& position, uint64_t step, bool backward) {
    float left = float(double(v.currentLeft) / 65280.0);
    float right = float(double(v.currentRight) / 65280.0);
    const uint64_t delta = backward ? uint64_t(0) - step : step;
    uint64_t p = position;
    for (int j = 0; j < frames; j++) {
        float s = interpolate(data, p);
        out[0] += s * left;
        out[1] += s * right;
        out += 2;
        p += delta;
        left += v.rampStepLeft;
        right += v.rampStepRight;
    }
    position = p;
    if (frames > 0) {
        v.currentLeft = int32_t(std::lrint(double(left) * 65280.0));
        v.currentRight = int32_t(std::lrint(double(right) * 65280.0));
    }
    v.rampFramesLeft -= frames;
    if (v.rampFramesLeft == 0) {
        v.rampStepLeft = 0;
        v.rampStepRight = 0;
        v.currentLeft = v.volumeLeft * 256;
        v.currentRight = v.volumeRight * 256;
    }
}

void startRampIfNeeded(Voice& v) {
    if (v.rampFramesLeft != 0 && v.volumeLeft == v.rampTargetLeft && v.volumeRight == v.rampTargetRight) return;
    v.rampTargetLeft = v.volumeLeft;
    v.rampTargetRight = v.volumeRight;
    int32_t dl = v.volumeLeft - (v.currentLeft >> 8);
    int32_t dr = v.volumeRight - (v.currentRight >> 8);
    v.rampStepLeft = dl ? float(double(dl) / 255.0 / double(rampLength)) : 0.0f;
    v.rampStepRight = dr ? float(double(dr) / 255.0 / double(rampLength)) : 0.0f;
    v.rampFramesLeft = dl || dr ? rampLength : 0;
}

// What happens at the boundary the run has reached; false: the voice ended.
bool crossBoundary(Voice& v, uint64_t& position) {
    const Sample* s = v.sample;
    if (s->loopLength == 0 || (s->loopMode != 2 && s->loopMode != 4)) {
        v.sample = nullptr;
        position = 0;
        return false;
    }
    if (s->loopMode == 2) {
        const uint64_t loopEnd = uint64_t(s->loopStart) + s->loopLength;
        uint64_t whole = position >> 32;
        do whole -= s->loopLength;
        while (whole >= loopEnd);
        position = (whole << 32) | uint32_t(position);
        return true;
    }
    reflect(v, position);
    return true;
}
} // namespace

void mixVoice(Voice& v, float* output, int n) {
    if (!v.sample || n <= 0) return;
    const uint64_t step = packed(v.stepWhole, v.stepFraction);
    uint64_t position = packed(v.position, v.positionFraction);
    int done = 0;
    while (done < n && v.sample) {
        const int left = n - done;
        int64_t k = framesToBoundary(v, position, step);
        bool reaches = k >= 0 && k <= left;
        int frames = reaches ? int(k) : left;

        startRampIfNeeded(v);
        const int16_t* data = v.sample->data;
        const bool backward = v.direction == 2;
        if (v.rampFramesLeft != 0) {
            if (frames > v.rampFramesLeft) {
                frames = v.rampFramesLeft; // the ramp ends first: next run at once, no boundary
                reaches = false;
            }
            mixRamp(v, data, output + 2 * done, frames, position, step, backward);
        } else {
            mixConstant(v, data, output + 2 * done, frames, position, step, backward);
        }
        done += frames;
        if (reaches) crossBoundary(v, position);
        v.position = uint32_t(position >> 32);
        v.positionFraction = uint32_t(position);
    }
}

void mixVoices(float* output, int n) {
    if (n <= 0 || !output) return;
    for (int i = 0; i < mixedVoiceCount; i++) mixVoice(voices[i], output, n);
}

void convertToPcm16(int16_t* destination, const float* source, int frames) {
    if (frames <= 0 || !destination || !source) return;
    for (int i = 0; i < 2 * frames; i++) {
        float x = source[i];
        long value = std::isnan(x) ? 0 : x >= 32767.0f ? 32767 : x <= -32768.0f ? -32768 : std::lrint(x);
        destination[i] = int16_t(value);
    }
}
