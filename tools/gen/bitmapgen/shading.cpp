/*
 * Turns masks into lit relief and reduces the shaded result to 8-bit pixels. Distances come from
 * an exact Euclidean transform run along columns and then rows; distanceInside and grow differ in
 * which pixels they seed it with. bevelHeight makes a smoothed height field from a distance field,
 * surfaceNormal reads slopes from it, and diffuse and specular light the normal from one shared
 * direction.
 */
#include "shading.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace bitmapgen {

namespace {

// Squared distance standing for "no seed": far above any squared distance
// in a picture, small enough that adding q * q to it stays exact.
constexpr double far = 1e12;

// One pass of the squared distance transform of sampled functions
// (lower envelope of parabolas): d[q] = min over p of (q - p)^2 + f[p].
void squaredDistance1d(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v,
                       std::vector<double>& z) {
    // The length comes from f alone: d must match it, while v needs at least n entries and z at
    // least n + 1.
    const int n = int(f.size());
    auto meet = [&](int q, int p) { return ((f[std::size_t(q)] + double(q) * q) - (f[std::size_t(p)] + double(p) * p)) / (2.0 * (q - p)); };
    std::size_t k = 0;
    v[0] = 0;
    // A finite crossing is never <= minus infinity, so the popping loop below stops before k drops
    // under 0. This relies on f being finite, which is why far is not infinity: infinity minus
    // infinity would give NaN.
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        double s = meet(q, v[k]);
        // If q overtakes the last parabola at or before the point where that one begins to be
        // lowest, it is lowest nowhere and is dropped.
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        const int p = v[k];
        d[std::size_t(q)] = double(q - p) * (q - p) + f[std::size_t(p)];
    }
}

// Distance from every pixel to the nearest pixel where seed() holds.
template <typename Seed>
Mask distanceTo(int width, int height, Seed seed) {
    const std::size_t n = std::size_t(std::max(width, height));
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    std::vector<double> grid(std::size_t(width) * std::size_t(height));
    f.resize(std::size_t(height));
    d.resize(std::size_t(height));
    // Columns first, leaving squared vertical distances that the row pass adds to. For a seed 3
    // across and 4 down, this pass gives 16, the next 9 + 16 = 25, and the root is 5.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) f[std::size_t(y)] = seed(x, y) ? 0.0 : far;
        squaredDistance1d(f, d, v, z);
        for (int y = 0; y < height; ++y) grid[std::size_t(y) * std::size_t(width) + std::size_t(x)] = d[std::size_t(y)];
    }
    f.resize(std::size_t(width));
    d.resize(std::size_t(width));
    Mask out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) f[std::size_t(x)] = grid[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        squaredDistance1d(f, d, v, z);
        for (int x = 0; x < width; ++x) out.at(x, y) = float(std::sqrt(d[std::size_t(x)]));
    }
    return out;
}

} // namespace

// The pixels outside are the seeds, so an ink pixel right at the edge gets 1, not 0. The picture's
// border is no edge: a mask that is ink throughout gets 1e6 everywhere.
Mask distanceInside(const Mask& mask) {
    Mask out = distanceTo(mask.width, mask.height, [&](int x, int y) { return mask.at(x, y) < 0.5f; });
    for (std::size_t i = 0; i < out.values.size(); ++i)
        if (mask.values[i] < 0.5f) out.values[i] = 0.0f;
    return out;
}

Mask grow(const Mask& mask, double radius) {
    Mask out = distanceTo(mask.width, mask.height, [&](int x, int y) { return mask.at(x, y) >= 0.5f; });
    for (float& v : out.values) v = v <= radius ? 1.0f : 0.0f;
    return out;
}

namespace {

// One horizontal (dx = 1) or vertical (dx = 0) box pass with a running sum.
Mask boxPass(const Mask& in, int radius, bool horizontal) {
    Mask out(in.width, in.height);
    const int lines = horizontal ? in.height : in.width, length = horizontal ? in.width : in.height;
    const double scale = 1.0 / (2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto value = [&](int i) { return horizontal ? in.clampedAt(i, l) : in.clampedAt(l, i); };
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += value(i);
        for (int i = 0; i < length; ++i) {
            (horizontal ? out.at(i, l) : out.at(l, i)) = float(sum * scale);
            // The window slides by one: the value entering on the right is added and the leftmost
            // dropped, so the cost per pixel does not grow with the radius.
            sum += value(i + radius + 1) - value(i - radius);
        }
    }
    return out;
}

} // namespace

Mask blur(const Mask& mask, int radius) {
    Mask m = mask;
    for (int pass = 0; pass < 2; ++pass) m = boxPass(boxPass(m, radius, true), radius, false);
    return m;
}

Mask bevelHeight(const Mask& distance, double bevel, int blurRadius) {
    Mask h(distance.width, distance.height);
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const double t = std::min(double(distance.values[i]) / bevel, 1.0);
        // The slope is steepest at the edge and reaches zero at t = 1, so the bevel meets the flat
        // top without a crease. With bevel 8, distance 4 gives t = 0.5 and height 0.75.
        h.values[i] = float(1.0 - (1.0 - t) * (1.0 - t));
    }
    return blur(h, blurRadius);
}

Normal surfaceNormal(const Mask& height, int x, int y, double steepness) {
    const double gx = (height.clampedAt(x + 1, y) - height.clampedAt(x - 1, y)) * 0.5 * steepness;
    const double gy = (height.clampedAt(x, y + 1) - height.clampedAt(x, y - 1)) * 0.5 * steepness;
    const double len = std::sqrt(gx * gx + gy * gy + 1.0);
    // The gradient points uphill and the normal leans downhill, hence the minus signs; flat ground
    // gives (0, 0, 1).
    return {-gx / len, -gy / len, 1.0 / len};
}

namespace {

// Its length is about 0.9985, close enough to 1 for diffuse to use it as it is.
constexpr Normal light = {-0.45, -0.65, 0.61};

} // namespace

double diffuse(const Normal& n) { return std::max(0.0, n.x * light.x + n.y * light.y + n.z * light.z); }

double specular(const Normal& n, double power) {
    // Half vector between the light and the viewer.
    double hx = light.x, hy = light.y, hz = light.z + 1.0;
    const double len = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= len, hy /= len, hz /= len;
    // Clamped before the power, since a negative base with a fractional exponent would give NaN.
    return std::pow(std::max(0.0, n.x * hx + n.y * hy + n.z * hz), power);
}

Image downsample(const ColourPlane& plane, int factor) {
    Image out(plane.width / factor, plane.height / factor);
    const double n = double(factor) * factor;
    auto level = [](double v) { return uint8_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            Colour sum;
            for (int sy = 0; sy < factor; ++sy)
                for (int sx = 0; sx < factor; ++sx) {
                    Colour c = plane.pixels[std::size_t(y * factor + sy) * std::size_t(plane.width) + std::size_t(x * factor + sx)];
                    // Clamped before averaging, so that one overbright sample cannot light the
                    // whole block. With factor 2, a 3.0 among three blacks gives 0.25, not 0.75.
                    c = {std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0)};
                    sum = sum + c;
                }
            out.set(x, y, {level(sum.r / n), level(sum.g / n), level(sum.b / n)});
        }
    }
    return out;
}

} // namespace bitmapgen
