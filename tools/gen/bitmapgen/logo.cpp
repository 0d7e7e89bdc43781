#include "logo.h"
#include "escape_wheel.h"
#include "logo_letters.h"
#include "shading.h"
#include <algorithm>
#include <cmath>
#include <functional>

namespace bitmapgen {

namespace {

// Everything is drawn at 3 x 3 samples a pixel and averaged down; lengths
// below are in logo pixels and multiplied by samples where they are used.
constexpr int samples = 3;
constexpr int planeWidth = logoWidth * samples, planeHeight = logoHeight * samples;

constexpr double bevelWidth = 3.5; // of the letter faces
constexpr double gap = 3.0;        // black between the letters, the wheel and the gears

LetterLayout letterLayout() {
    LetterLayout l;
    l.word = "escapement";
    l.stretch = 1.25; // the show widens the logo by about 1.13 and the letters stand tall
    l.tracking = 4.0 * samples;
    l.inkWidth = 588.0 * samples;
    l.extrusionDepth = 9 * samples;
    l.extrusionX = 0.40;
    l.extrusionY = 1.0;
    return l;
}

// A flat metal part: where it is (after the parts in front have cut it
// back) and its bevelled height.
struct Part {
    Mask mask;
    Mask height;
};

using Shape = std::function<bool(double x, double y)>; // plane pixel centre

Part makePart(const Shape& inside, const Mask* inFront, double bevel) {
    Part p{Mask(planeWidth, planeHeight), Mask()};
    const Mask keepOut = inFront ? grow(*inFront, gap * samples) : Mask(planeWidth, planeHeight);
    for (int y = 0; y < planeHeight; ++y)
        for (int x = 0; x < planeWidth; ++x)
            if (keepOut.at(x, y) < 0.5f && inside(x + 0.5, y + 0.5)) p.mask.at(x, y) = 1.0f;
    p.height = bevelHeight(distanceInside(p.mask), bevel * samples, samples / 2 + 1);
    return p;
}

Mask unite(const Mask& a, const Mask& b) {
    Mask m(a.width, a.height);
    for (std::size_t i = 0; i < m.values.size(); ++i) m.values[i] = std::max(a.values[i], b.values[i]) >= 0.5f ? 1.0f : 0.0f;
    return m;
}

// Turned metal: fine concentric rings about the part's centre.
double grain(double x, double y, double cx, double cy) {
    return 0.88 + 0.12 * std::sin(std::hypot(x - cx, y - cy) / samples * 1.7);
}

// Polished brass reflecting a bright sky above a dark horizon: q runs from
// -1 (top of the letters) to 1 (bottom), shifted by where the bevel points.
Colour brassReflection(double q) {
    const Colour skyHigh = {1.00, 0.95, 0.74}, skyLow = {0.86, 0.58, 0.20};
    const Colour groundNear = {0.40, 0.21, 0.06}, groundFar = {0.98, 0.74, 0.34};
    if (q < 0.0) return mix(skyHigh, skyLow, std::clamp(q + 1.0, 0.0, 1.0));
    return mix(groundNear, groundFar, std::pow(std::clamp(q, 0.0, 1.0), 0.8));
}

struct Wheelwork {
    double x, y, radius; // centre and tip radius, logo pixels
};

// The escapement wheel fills the height in the middle; two spur gears mesh
// with it towards the upper left and the lower right corners.
constexpr Wheelwork escapeWheel = {300.0, 136.0, 133.0};
constexpr Wheelwork leftGear = {128.0, 66.0, 64.0};
constexpr Wheelwork rightGear = {472.0, 206.0, 64.0};

Shape wheelShape(const Wheelwork& at, double turn) {
    return [at, turn](double x, double y) {
        EscapeWheel w;
        w.turn = turn;
        return insideEscapeWheel(w, (x / samples - at.x) / at.radius, (y / samples - at.y) / at.radius);
    };
}

Shape gearShape(const Wheelwork& at, double turn) {
    return [at, turn](double x, double y) {
        SpurGear g;
        g.turn = turn;
        return insideSpurGear(g, (x / samples - at.x) / at.radius, (y / samples - at.y) / at.radius);
    };
}

} // namespace

bool buildLogo(const std::string& letterFontPath, Image& logo, std::string& error) {
    const LetterLayout layout = letterLayout();
    Mask letters;
    if (!renderLetters(letterFontPath, layout, planeWidth, planeHeight, letters, error)) return false;
    const std::vector<int> steps = extrusionSteps(letters, layout);
    const Mask letterHeight = bevelHeight(distanceInside(letters), bevelWidth * samples, samples / 2 + 1);
    const Mask soft = blur(letters, samples); // for the direction of the letters' edges

    // Front to back: letters and extrusion, the wheel, the two gears.
    Mask solid(planeWidth, planeHeight);
    for (std::size_t i = 0; i < solid.values.size(); ++i) solid.values[i] = (letters.values[i] >= 0.5f || steps[i] > 0) ? 1.0f : 0.0f;
    const Part wheel = makePart(wheelShape(escapeWheel, 0.12), &solid, 2.5);
    const Mask front = unite(solid, wheel.mask);
    const Part gearA = makePart(gearShape(leftGear, 0.10), &front, 2.0);
    const Part gearB = makePart(gearShape(rightGear, 0.05), &front, 2.0);

    // Rows of the letter faces, for the reflection's horizon.
    int faceTop = planeHeight, faceBottom = 0;
    for (int y = 0; y < planeHeight; ++y)
        for (int x = 0; x < planeWidth; ++x)
            if (letters.at(x, y) >= 0.5f) faceTop = std::min(faceTop, y), faceBottom = std::max(faceBottom, y);
    const double faceMid = (faceTop + faceBottom) * 0.5, faceHalf = std::max(1.0, (faceBottom - faceTop) * 0.5);

    ColourPlane plane(planeWidth, planeHeight);
    for (int y = 0; y < planeHeight; ++y) {
        for (int x = 0; x < planeWidth; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(planeWidth) + std::size_t(x);
            Colour c;
            if (steps[i] > 0) {
                // The letters' sides: lit by their facing (the outward normal of
                // the face's edge that made them), darker with depth.
                const int k = steps[i];
                const int fx = x - int(std::lround(k * layout.extrusionX)), fy = y - int(std::lround(k * layout.extrusionY));
                double nx = -(soft.clampedAt(fx + 1, fy) - soft.clampedAt(fx - 1, fy));
                double ny = -(soft.clampedAt(fx, fy + 1) - soft.clampedAt(fx, fy - 1));
                const double len = std::sqrt(nx * nx + ny * ny);
                if (len > 0) nx /= len, ny /= len;
                const double facing = 0.55 + 0.45 * nx - 0.15 * std::max(0.0, ny);
                const double depth = double(k) / layout.extrusionDepth;
                c = Colour{0.80, 0.48, 0.15} * (facing * (1.0 - 0.55 * depth));
            } else if (wheel.mask.values[i] >= 0.5f) {
                const Normal n = surfaceNormal(wheel.height, x, y, 3.0 * samples);
                const double g = grain(x, y, escapeWheel.x * samples, escapeWheel.y * samples);
                c = Colour{0.44, 0.49, 0.60} * ((0.35 + 0.65 * diffuse(n)) * g) + Colour{0.6, 0.7, 0.85} * (0.6 * specular(n, 30.0));
            } else if (gearA.mask.values[i] >= 0.5f || gearB.mask.values[i] >= 0.5f) {
                const bool a = gearA.mask.values[i] >= 0.5f;
                const Wheelwork& at = a ? leftGear : rightGear;
                const Normal n = surfaceNormal(a ? gearA.height : gearB.height, x, y, 2.5 * samples);
                const double g = grain(x, y, at.x * samples, at.y * samples);
                c = Colour{0.52, 0.31, 0.15} * ((0.35 + 0.65 * diffuse(n)) * g) + Colour{0.8, 0.55, 0.35} * (0.45 * specular(n, 30.0));
            }
            if (letters.values[i] > 0.0f) {
                // The face over whatever lies behind its anti-aliased edge.
                const Normal n = surfaceNormal(letterHeight, x, y, bevelWidth * samples);
                const double ry = 2.0 * n.z * n.y; // reflected view ray, vertical part
                const double q = (y - faceMid) / faceHalf + 1.4 * ry;
                const Colour face = brassReflection(q) * (0.62 + 0.38 * diffuse(n)) +
                                    Colour{1.0, 0.96, 0.86} * (0.9 * specular(n, 60.0));
                c = mix(c, face, letters.values[i]);
            }
            plane.pixels[i] = c;
        }
    }
    logo = downsample(plane, samples);
    return true;
}

} // namespace bitmapgen
