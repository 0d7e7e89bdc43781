// The corner emblem: 32 x 32, a small escapement wheel in six colours on black,
// shown at 1:1.
#pragma once
#include "image.h"

namespace bitmapgen {

constexpr int emblemSize = 32;

Image buildEmblem();

} // namespace bitmapgen
