// The capture's clocks side by side: frame n of the simulated clock is
// drawn at n / fps seconds, and the sound device has played exactly the
// time since the song started, in whole sound frames (one left and one
// right value), at the show's own rate; the video's sound at its own.
#pragma once
#include "music/music.h"
#include "show/timeline.h"
#include "tools/common/virtual_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The rate the show plays its song at and follows it by.
constexpr int showRate = mixRate;
// What the virtual device counts a sound frame as: two 16-bit values.
constexpr uint64_t deviceFrameBytes = 2 * sizeof(int16_t);
// The most the device is moved at once: half a second, well inside its ring.
constexpr uint64_t deviceStepBytes = uint64_t(showRate / 2) * deviceFrameBytes;
static_assert(deviceStepBytes < uint64_t(ringFrames - blockFrames) * deviceFrameBytes, "a step stays inside the ring");

// The frame a time in seconds is taken at: the nearest, at least frame 1.
inline int64_t frameAt(double seconds, int fps) { return std::max<int64_t>(1, std::llround(seconds * fps)); }

// Sound frames at `rate` from the start to frame n.
inline int64_t soundFramesAt(int64_t n, int fps, int rate) { return n * rate / fps; }

// The frame the song starts in: the first later than the show's delay.
inline int64_t songStartFrameAt(int fps) { return int64_t(double(musicDelay) * fps) + 1; }

// Moves the virtual device on to `frames` sound frames played since the
// song started, in steps of at most deviceStepBytes, appending what it
// plays to `heard` when given. With `refill`, the song's ring is refilled
// after each step (for a device without a mixing thread).
inline void playUpTo(uint64_t frames, std::vector<int16_t>* heard, Song* refill = nullptr) {
    const uint64_t wanted = frames * deviceFrameBytes;
    while (virtualOutput::position() < wanted) {
        virtualOutput::advance(uint32_t(std::min(wanted - virtualOutput::position(), deviceStepBytes)), heard);
        if (refill) playbackRefill(refill);
    }
}
