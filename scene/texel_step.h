// How far a one-pixel step moves in a texture, at most, over a textured
// rectangle drawn under the perspective projection. The renderer's level of
// detail is the base-2 logarithm of that step (taken between neighbouring
// pixels, with the usual approximations, none of them larger than the sum
// of the step's texel components bounded here), so a rectangle whose bound
// stays below 1 is sampled by the magnification filter alone: there its
// trilinear minification filter may be swapped for the linear one without
// changing a pixel.
#pragma once
#include "scene/affine.h"

#include <cstdint>

// The largest level of detail step still taken as a certain magnification:
// below 1 by a margin for rounding.
constexpr float magnifiedTexelStep = 0.95f;

// The rectangle is (-halfWidth..halfWidth) x (-halfHeight..halfHeight) at z 0
// of `modelview`, its texture coordinates affine across it and spanning
// `texelsAcross` texels from left to right and `texelsDown` from top to
// bottom; the projection is gluPerspective(fieldOfView, width / height, ...)
// over a viewport of width x height pixels. The bound holds over the
// rectangle's pixels and a pixel around them each way (the 2 x 2 blocks a
// pixel's level of detail is taken from reach that far). It is infinite for a rectangle of no area
// on the screen or one that reaches behind the eye.
float texelStepBound(const Affine& modelview, float halfWidth, float halfHeight, float texelsAcross,
                     float texelsDown, float fieldOfView, int32_t width, int32_t height);
