// How a video opens and ends: a notice card before the show, and a fade of
// the last seconds of picture and sound to black and silence.
#pragma once
#include "tools/capture/image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The fade's level at a frame boundary (boundary b is the start of frame b):
// 1 up to `frames` boundaries before `endBoundary`, then falling in a
// straight line to 0 at it. With `frames` 0 there is no fade: always 1.
double fadeLevel(int64_t boundary, int64_t endBoundary, int64_t frames);

// Scales interleaved stereo samples by a gain moving in a straight line
// from `from` (before the first pair) to `to` (at the last pair).
void fadeSound(int16_t* samples, size_t count, double from, double to);

// Scales every byte of an RGB picture by `level` (0..1), rounded.
void fadePicture(std::vector<uint8_t>& rgb, double level);

// The card shown before the show: the text noticeText in the intro's own
// font, centred in light grey on black, at `level` of its brightness.
extern const char* const noticeText;
Image noticeCard(int width, int height, double level);

// The card's level in frame `index` of `frames`: up from black over the
// first quarter second, down to black over the last one.
double noticeLevel(int64_t index, int64_t frames, int fps);
