#include "emblem.h"
#include "escape_wheel.h"
#include "shading.h"
#include <cmath>

namespace bitmapgen {

namespace {

// Drawn at 8 x 8 samples a pixel, then each pixel takes one colour of the
// palette by its coverage and brightness: four brass tones and a ruby jewel
// in two tones, six colours on black.
constexpr int samples = 8;
constexpr int size = emblemSize * samples;

constexpr Rgb brassShadow = {104, 60, 18};
constexpr Rgb brassMid = {182, 124, 42};
constexpr Rgb brassLight = {236, 186, 86};
constexpr Rgb brassGlint = {255, 244, 196};
constexpr Rgb ruby = {176, 20, 44};
constexpr Rgb rubyGlint = {255, 112, 128};

constexpr double centre = emblemSize / 2.0; // between pixels 15 and 16
constexpr double tipRadius = 15.2;          // pixels
constexpr double jewelRadius = 3.0;

EscapeWheel emblemWheel() {
    EscapeWheel w;
    w.teeth = 12;
    w.rootRadius = 0.74;
    w.rimInner = 0.55;
    w.hook = 0.10;
    w.spokes = 4;
    w.spokeWidth = 0.20;
    w.hubRadius = 0.32;
    w.holeRadius = 0.0; // the jewel sits in the middle instead
    w.turn = 0.30;
    return w;
}

Rgb brassTone(double brightness) {
    if (brightness > 0.92) return brassGlint;
    if (brightness > 0.62) return brassLight;
    if (brightness > 0.34) return brassMid;
    return brassShadow;
}

} // namespace

Image buildEmblem() {
    const EscapeWheel wheel = emblemWheel();
    Mask metal(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double px = (x + 0.5) / samples - centre, py = (y + 0.5) / samples - centre;
            if (insideEscapeWheel(wheel, px / tipRadius, py / tipRadius)) metal.at(x, y) = 1.0f;
        }
    const Mask height = bevelHeight(distanceInside(metal), 1.6 * samples, samples / 2);

    Image image(emblemSize, emblemSize);
    for (int y = 0; y < emblemSize; ++y) {
        for (int x = 0; x < emblemSize; ++x) {
            double cover = 0, light = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const int mx = x * samples + sx, my = y * samples + sy;
                    if (metal.at(mx, my) < 0.5f) continue;
                    const Normal n = surfaceNormal(height, mx, my, 1.6 * samples);
                    cover += 1;
                    light += 0.10 + 0.70 * diffuse(n) + 0.60 * specular(n, 20.0);
                }
            const double n = double(samples) * samples;
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            if (dx * dx + dy * dy <= jewelRadius * jewelRadius) {
                // The jewel, lit from the upper left like the brass.
                image.set(x, y, dx + dy < -2.0 ? rubyGlint : ruby);
            } else if (cover >= 0.40 * n) {
                // Edge pixels only half covered take the shadow tone, as an outline.
                image.set(x, y, cover < 0.75 * n ? brassShadow : brassTone(light / cover));
            }
        }
    }
    return image;
}

} // namespace bitmapgen
