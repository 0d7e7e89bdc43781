// The software mixer: voices resampled by linear interpolation at a
// 32.32 fixed-point position, left and right gains ramped linearly over
// rampLength frames whenever their targets change, loop ends, ping-pong turns
// and sample ends handled at the exact frame. Output frames are two floats
// (left, right) at a gain of 1.0 per volume 255; no headroom, no master gain.
// A voice with its resonant filter on (an IT's) is filtered after the
// interpolation, before the gains, one frame after the other (the same on
// every path).
// A voice of a stereo sample (Sample::right) plays its left channel at its
// left gain alone and its right channel at its right gain alone.
#pragma once

#include "music/song.h"

constexpr int32_t rampLength = rampLengthAt(mixRate); // 128 frames, the longest chunk of a ramp the mixer lays out

// Which inner loops mix and convert (MixerPath, music/song.h). Every path
// gives the same bytes; the default is the fastest this processor has, unless
// the environment variable ESCAPEMENT_SIMD names another that it has ("sse2"
// forces the baseline). Each song takes the default when it is loaded.
MixerPath mixerPath();
const char* mixerPathName(MixerPath path);
// False when this processor or build lacks the path.
bool mixerPathAvailable(MixerPath path);

// Adds n frames of voices 0..count - 1 of `voices`, in index order, into
// output (2n floats), with the inner loops of `path` (the baseline when it is
// not available here).
void mixVoices(Voice* voices, int count, float* output, int n, MixerPath path);
// One voice; mixVoices calls it for each of its voices.
void mixVoice(Voice& voice, float* output, int n, MixerPath path = mixerPath());
// Rounds to nearest (ties to even), clamps to -32768..32767; NaN becomes 0.
void convertToPcm16(int16_t* destination, const float* source, int frames, MixerPath path = mixerPath());

// Loop turns in closed form, at a cost that does not grow with the number of
// loop lengths a step crosses; the results are those of turning one loop
// length at a time.
// Forward loop: the integer position `whole`, at or past the loop end, moved
// back by one loop length and then by as many more as bring it below the end.
uint32_t wrapForwardLoop(uint64_t whole, uint32_t loopStart, uint32_t loopLength);
// Ping-pong loop: the position in units of 2^-32 (read as signed) that
// reached or passed the loop end (DIRECTION_FORWARD) or the loop start
// (DIRECTION_BACKWARD), turned at that end and then at alternate ends until it lies inside the
// loop; `direction` is updated.
int64_t turnPingPongLoop(int64_t position, int32_t& direction, uint32_t loopStart, uint32_t loopLength);
