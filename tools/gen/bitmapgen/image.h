// Pictures as the generator builds them: the tools' Image (tools/common/image.h),
// and float masks (0..1 coverage or height) of the same layout for the
// shading steps.
#pragma once
#include "tools/common/image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bitmapgen {

using ::Image;
using ::Rgb;

struct Mask {
    int width = 0, height = 0;
    std::vector<float> values;

    Mask() = default;
    Mask(int w, int h, float fill = 0.0f) : width(w), height(h), values(std::size_t(w) * std::size_t(h), fill) {}
    float& at(int x, int y) { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    float at(int x, int y) const { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // Clamped to the border, for gradients and filters.
    float clampedAt(int x, int y) const {
        x = x < 0 ? 0 : (x >= width ? width - 1 : x);
        y = y < 0 ? 0 : (y >= height ? height - 1 : y);
        return at(x, y);
    }
};

} // namespace bitmapgen
