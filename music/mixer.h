// The software mixer: voices 0..63 resampled by linear interpolation at a
// 32.32 fixed-point position, left and right gains ramped linearly over
// rampLength frames whenever their targets change, loop ends, ping-pong turns
// and sample ends handled at the exact frame. Output frames are two floats
// (left, right) at a gain of 1.0 per volume 255; no headroom, no master gain.
#pragma once

#include "music/song.h"

constexpr int32_t rampLength = mixRate * 128 / 44100;            // 128 frames
constexpr float rampReciprocal = 1.0f / float(rampLength);

// Adds n frames of voices 0..63, in index order, into output (2n floats).
void mixVoices(float* output, int n);
// One voice; mixVoices calls it for each of voices 0..63.
void mixVoice(Voice& voice, float* output, int n);
// Rounds to nearest (ties to even), clamps to -32768..32767.
void convertToPcm16(int16_t* destination, const float* source, int frames);
