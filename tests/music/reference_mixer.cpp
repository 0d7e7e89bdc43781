/*
 * Adds voices into an interleaved stereo float buffer. For a frame, mixOne first takes the
 * position over any loop or sample boundary, then starts a volume ramp if the volume has changed,
 * reads an interpolated and perhaps filtered value, adds it at the gains of the moment and steps
 * on. The voice carries position, direction, filter outputs and ramp from one call to the next.
 * During a ramp the gains are floats and go back into the voice as fixed-point numbers, so where
 * that rounding happens is part of the result.
 */
#include "reference_mixer.h"

#include "music/mixer.h"

#include <cmath>
#include <cstring>

namespace {
// `p` is a position in 32.32 fixed point. Halving the fraction keeps it within a signed int:
// 0x80000000 becomes 2^30, and 2^30 / 2^31 is 0.5. Value i + 1 is read too, so the data needs one
// value past the last position.
float sampleAt(const Voice& v, uint64_t p) {
    uint32_t i = uint32_t(p >> 32);
    float f = float(int32_t(uint32_t(p) >> 1)) * (1.0f / 2147483648.0f);
    float a = float(v.sample->data[i]), b = float(v.sample->data[i + 1]);
    return a + (b - a) * f;
}

// A filtered voice's value: the two-pole filter on the interpolated value, in
// double precision (the last output's term added last), its output held
// within the limits and rounded to a float.
float filteredAt(Voice& v, uint64_t p) {
    double y = (v.filterA * double(sampleAt(v, p)) + v.filterC * v.filterY2) + v.filterB * v.filterY1;
    y = std::fmin(std::fmax(y, -filterOutputLimit), filterOutputLimit - 1.0);
    // This moves the filter's memory on, so the function must run once a frame, in order. The
    // memory keeps the limited value before its rounding to float.
    v.filterY2 = v.filterY1;
    v.filterY1 = y;
    return float(y);
}

// `beyondLoop`: the run began past the loop end, so it goes on to the sample end.
bool atBoundary(const Voice& v, uint64_t p, bool beyondLoop) {
    const Sample* s = v.sample;
    uint64_t loopEnd = uint64_t(s->loopStart) + s->loopLength;
    // Going backward, the loop start itself is already a boundary; a position stepped below 0 has
    // wrapped round and shows as negative.
    if (v.direction == DIRECTION_BACKWARD) return p <= uint64_t(s->loopStart) << 32 || int64_t(p) < 0;
    uint64_t end = beyondLoop ? s->length : loopEnd;
    return p >= end << 32;
}
bool beyond(const Voice& v, uint64_t p) { return (p >> 32) > uint64_t(v.sample->loopStart) + v.sample->loopLength; }

// Returns false when the voice ends.
bool cross(Voice& v, uint64_t& p) {
    const Sample* s = v.sample;
    if (v.nextSample) {
        const Sample* next = v.nextSample;
        v.nextSample = nullptr;
        const uint64_t end = (p >> 32) >= s->length ? s->length : uint64_t(s->loopStart) + s->loopLength;
        if (!next->data || next->loopMode != LOOP_FORWARD || next->loopLength == 0) {
            v.sample = nullptr;
            p = 0;
            return false;
        }
        // The overshoot is carried over: leaving a loop end of 200 at 203.5 for a loop of 3 values
        // from 10 gives 13.5, then 10.5.
        uint64_t q = (uint64_t(next->loopStart) << 32) + (p - (end << 32));
        while ((q >> 32) >= uint64_t(next->loopStart) + next->loopLength) q -= uint64_t(next->loopLength) << 32;
        p = q;
        v.sample = next;
        v.direction = DIRECTION_FORWARD;
        return true;
    }
    if (s->loopLength == 0 || (s->loopMode != LOOP_FORWARD && s->loopMode != LOOP_PINGPONG)) {
        v.sample = nullptr;
        p = 0;
        return false;
    }
    const int64_t start = int64_t(s->loopStart) << 32, end = (int64_t(s->loopStart) + s->loopLength) << 32;
    if (s->loopMode == LOOP_FORWARD) {
        int64_t q = int64_t(p);
        do q -= int64_t(s->loopLength) << 32;
        while (q >= end);
        p = uint64_t(q);
        return true;
    }
    int64_t q = int64_t(p);
    // A step longer than the loop can bounce more than once. The extra 1 (2^-32 of a value) puts a
    // hit exactly on the end just inside it.
    for (bool more = true; more;) {
        if (v.direction == DIRECTION_BACKWARD) {
            q = 2 * start - q - 1;
            if (q < 0) q = 0;
            v.direction = DIRECTION_FORWARD;
            more = q >= end;
        } else {
            q = 2 * end - q - 1;
            v.direction = DIRECTION_BACKWARD;
            more = q < start;
        }
    }
    p = uint64_t(q);
    return true;
}

void checkRamp(Voice& v) {
    // A ramp already heading for these volumes goes on. Otherwise a new one starts from the
    // current gains, which are volumes times 256; with no difference on either side its length is
    // 0.
    if (v.rampFramesLeft != 0 && v.volumeLeft == v.rampTargetLeft && v.volumeRight == v.rampTargetRight) return;
    v.rampTargetLeft = v.volumeLeft;
    v.rampTargetRight = v.volumeRight;
    int dl = v.volumeLeft - (v.currentLeft >> 8), dr = v.volumeRight - (v.currentRight >> 8);
    const int32_t length = v.rampLength > 0 ? v.rampLength : rampLength;
    v.rampStepLeft = dl ? float(double(dl) / 255.0 / double(length)) : 0.0f;
    v.rampStepRight = dr ? float(double(dr) / 255.0 / double(length)) : 0.0f;
    v.rampFramesLeft = dl || dr ? length : 0;
}

void mixOne(Voice& v, float* out, int n) {
    if (!v.sample) return;
    const uint64_t step = uint64_t(v.stepWhole) << 32 | v.stepFraction;
    uint64_t p = uint64_t(v.position) << 32 | v.positionFraction;
    float gl = 0, gr = 0;
    int runFrames = 0; // frames of ramp mixed since the gains were last taken from current
    auto settle = [&] {
        // With no ramp frame mixed, gl and gr are not the voice's gains, and storing them would
        // overwrite current with stale values.
        if (runFrames > 0) {
            v.currentLeft = int32_t(std::lrint(double(gl) * 65280.0));
            v.currentRight = int32_t(std::lrint(double(gr) * 65280.0));
        }
        runFrames = 0;
    };
    bool fresh = true; // the gains must be read from current
    bool past = beyond(v, p);
    for (int j = 0; j < n; j++) {
        while (atBoundary(v, p, past)) {
            checkRamp(v);
            settle();
            fresh = true;
            if (!cross(v, p)) break;
            past = beyond(v, p);
        }
        if (!v.sample) break;
        checkRamp(v);
        float s = v.filtered ? filteredAt(v, p) : sampleAt(v, p);
        if (v.rampFramesLeft) {
            if (fresh) {
                gl = float(double(v.currentLeft) / 65280.0);
                gr = float(double(v.currentRight) / 65280.0);
                fresh = false;
            }
            out[2 * j] += s * gl;
            out[2 * j + 1] += s * gr;
            gl += v.rampStepLeft;
            gr += v.rampStepRight;
            runFrames++;
            if (--v.rampFramesLeft == 0) {
                // Settling first clears runFrames, so a later settle can't overwrite the exact
                // targets stored below.
                settle();
                v.rampStepLeft = v.rampStepRight = 0;
                v.currentLeft = v.volumeLeft * 256;
                v.currentRight = v.volumeRight * 256;
                fresh = true;
            }
        } else {
            out[2 * j] += s * float(double(v.volumeLeft) / 255.0);
            out[2 * j + 1] += s * float(double(v.volumeRight) / 255.0);
        }
        p += v.direction == DIRECTION_BACKWARD ? uint64_t(0) - step : step;
    }
    if (v.sample) {
        // The frame after the last may be a boundary the run-cutting mixer handles at once.
        if (atBoundary(v, p, past)) {
            checkRamp(v);
            settle();
            while (v.sample && atBoundary(v, p, past)) {
                if (!cross(v, p)) break;
                past = beyond(v, p);
            }
        } else {
            settle();
        }
    }
    v.position = uint32_t(p >> 32);
    v.positionFraction = uint32_t(p);
}
} // namespace

// The mixer path is ignored; the parameter is there so that fillBlockWith can take this function.
void referenceMixVoices(Voice* voices, int count, float* output, int n, MixerPath) {
    for (int i = 0; i < count; i++) mixOne(voices[i], output, n);
}

void referenceFillBlock(Song* song, float* mix, int16_t* pcm, PositionRecord& record) {
    fillBlockWith(referenceMixVoices, song, mix, pcm, record);
}
