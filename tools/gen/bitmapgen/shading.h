// Helpers of the shaded pictures: colours as floats (0..1 a channel),
// distance transforms of masks and box-filter downsampling.
#pragma once
#include "image.h"

namespace bitmapgen {

struct Colour {
    double r = 0, g = 0, b = 0;
};

inline Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Colour operator*(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Colour operator*(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Colour mix(Colour a, Colour b, double t) { return a * (1.0 - t) + b * t; }

struct ColourPlane {
    int width = 0, height = 0;
    std::vector<Colour> pixels;

    ColourPlane(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h)) {}
    Colour& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Euclidean distance, in pixels, from each pixel where mask >= 0.5 to the
// nearest pixel where it is not; 0 outside the mask.
Mask distanceInside(const Mask& mask);

// The mask grown by radius pixels (1 inside, 0 outside).
Mask grow(const Mask& mask, double radius);

// Box blur of the given radius, run twice (close to a Gaussian), clamped at
// the borders.
Mask blur(const Mask& mask, int radius);

// Height field (0..1) of a bevelled plate from its distance-to-edge field:
// it rises over bevel pixels from the edge with a rounded profile, then stays
// flat; smoothed by blurRadius so that the ridges of the distance field and
// the steps of the edge do not show.
Mask bevelHeight(const Mask& distance, double bevel, int blurRadius);

struct Normal {
    double x, y, z;
};

// Surface normal of a height field scaled to steepness pixels (y downwards,
// z towards the viewer).
Normal surfaceNormal(const Mask& height, int x, int y, double steepness);

// Lighting by one light from the upper left, in front, seen from (0, 0, 1).
double diffuse(const Normal& n);
double specular(const Normal& n, double power);

// Averages factor x factor blocks into one pixel, rounding to 8 bits; pixels
// whose block is all black stay exactly black.
Image downsample(const ColourPlane& plane, int factor);

} // namespace bitmapgen
