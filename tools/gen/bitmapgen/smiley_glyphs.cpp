#include "smiley_glyphs.h"
#include "box_glyphs.h"

namespace bitmapgen {

namespace {

// The face in cell pixels: centred between columns 8 and 9 and on the middle
// of the capitals (row 17, the font's baseline being row 28); 16 pixels wide
// and 18 high, which is round once the cell is shown on a 1:2 quad.
constexpr double centreX = 9.0, centreY = 17.0;
constexpr double radiusX = 8.0, radiusY = 9.0;

// The features, in units of the radius (v downwards). The black face has
// larger cut-outs, which would otherwise fill in when the atlas is minified.
struct Features {
    double eyeX, eyeY, eyeRadiusU, eyeRadiusV; // eyes at (+-eyeX, eyeY)
    double mouthY, mouthInner, mouthOuter, mouthTop; // an arc about (0, mouthY), below mouthTop
};

constexpr Features whiteFace = {0.34, -0.25, 0.17, 0.22, -0.10, 0.32, 0.54, 0.14};
constexpr Features blackFace = {0.36, -0.26, 0.20, 0.24, -0.12, 0.34, 0.60, 0.12};
constexpr double ringInner = 0.76; // the white face's outline, inner radius

bool inEye(const Features& f, double u, double v) {
    const double du = (u < 0 ? u + f.eyeX : u - f.eyeX) / f.eyeRadiusU, dv = (v - f.eyeY) / f.eyeRadiusV;
    return du * du + dv * dv <= 1.0;
}

bool inMouth(const Features& f, double u, double v) {
    const double dv = v - f.mouthY, r2 = u * u + dv * dv;
    return v > f.mouthTop && r2 >= f.mouthInner * f.mouthInner && r2 <= f.mouthOuter * f.mouthOuter;
}

bool isInk(int code, double u, double v) {
    const double r2 = u * u + v * v;
    if (code == 1) return (r2 <= 1.0 && r2 >= ringInner * ringInner) || inEye(whiteFace, u, v) || inMouth(whiteFace, u, v);
    return r2 <= 1.0 && !inEye(blackFace, u, v) && !inMouth(blackFace, u, v);
}

} // namespace

bool drawSmileyGlyph(int code, Image& atlas, int left, int top) {
    if (code != 1 && code != 2) return false;
    constexpr int samples = 4; // per axis; a pixel is ink when half its samples are
    for (int y = 1; y < cellHeight - 1; ++y) {
        for (int x = 1; x < cellWidth - 1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const double u = (x + (sx + 0.5) / samples - centreX) / radiusX;
                    const double v = (y + (sy + 0.5) / samples - centreY) / radiusY;
                    hits += isInk(code, u, v);
                }
            if (2 * hits >= samples * samples) atlas.set(left + x, top + y, {255, 255, 255});
        }
    }
    return true;
}

} // namespace bitmapgen
