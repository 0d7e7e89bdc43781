/*
 * Works out whether a textured quad is drawn so enlarged that its smaller mipmap levels are not
 * needed, so that a plain bilinear filter can stand in for the trilinear one. The projection gives
 * a focal length in pixels, triangleDetail turns it into a level of detail, and quadMagnified
 * compares that with a margin. Texture coordinates are taken in texels, for which boundTextureSize
 * supplies the scale. The last two functions act on the texture bound at the time.
 */
#include "scene/magnification.h"
#include "base/angle.h"
#include "platform/gl.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The focal length is half the height times the cotangent of half the angle: 90 degrees and 600
// pixels give 300.
ScreenProjection screenProjection(float fieldOfViewDegrees, int32_t screenHeight) {
    const double half = degreesToRadians(double(fieldOfViewDegrees)) / 2;
    return {double(screenHeight) / 2 * std::cos(half) / std::sin(half)};
}

// Positions are in eye space, looking along -z. At focal length 300 and depth 3, a facing triangle
// has 100 pixels per unit; with 25 texels per unit the footprint is 0.25 and the result -2.
// Infinity means undecidable and fails every margin test.
double triangleDetail(const ScreenProjection& projection, const float p[3][3], const float uv[3][2]) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double f = projection.focal;
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) e1[k] = double(p[1][k]) - p[0][k], e2[k] = double(p[2][k]) - p[0][k];
    const double t1[2] = {double(uv[1][0]) - uv[0][0], double(uv[1][1]) - uv[0][1]};
    const double t2[2] = {double(uv[2][0]) - uv[0][0], double(uv[2][1]) - uv[0][1]};
    // Barycentric points (b, c) of p0 + b e1 + c e2: corners, edge middles, centre.
    static const double points[7][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}, {1 / 3.0, 1 / 3.0}};
    double largest = 0; // of the squared footprints
    for (const auto& point : points) {
        double e[3];
        for (int k = 0; k < 3; ++k) e[k] = p[0][k] + point[0] * e1[k] + point[1] * e2[k];
        const double d = -e[2];
        // Written as a negation so that NaN is refused along with points behind or close to the
        // eye.
        if (!(d >= 0.1)) return infinity;
        // Window x = f ex / d and y = f ey / d, differentiated along e1 and e2.
        const double xb = f * (e1[0] * d + e[0] * e1[2]) / (d * d), xc = f * (e2[0] * d + e[0] * e2[2]) / (d * d);
        const double yb = f * (e1[1] * d + e[1] * e1[2]) / (d * d), yc = f * (e2[1] * d + e[1] * e2[2]) / (d * d);
        const double det = xb * yc - xc * yb;
        // A triangle seen edge-on has no usable inverse.
        if (!std::isfinite(det) || std::fabs(det) < 1e-12) return infinity;
        // (b, c) per pixel step across and up, then texels per pixel step.
        const double bx = yc / det, cx = -yb / det, by = -xc / det, cy = xb / det;
        const double ux = t1[0] * bx + t2[0] * cx, vx = t1[1] * bx + t2[1] * cx;
        const double uy = t1[0] * by + t2[0] * cy, vy = t1[1] * by + t2[1] * cy;
        const double rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
        largest = std::max(largest, rho2);
    }
    // Halving the logarithm replaces the square root. Constant coordinates give minus infinity,
    // which counts as magnified.
    return 0.5 * std::log2(largest);
}

bool quadMagnified(const ScreenProjection& projection, const float p[4][3], const float uv[4][2]) {
    // Both diagonals are tried, so the answer holds whichever way GL splits the quad.
    static const int splits[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
    for (const auto& corners : splits) {
        float tp[3][3], tuv[3][2];
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) tp[i][k] = p[corners[i]][k];
            for (int k = 0; k < 2; ++k) tuv[i][k] = uv[corners[i]][k];
        }
        if (!(triangleDetail(projection, tp, tuv) <= -magnifiedMargin)) return false;
    }
    return true;
}

void boundTextureSize(float texels[2]) {
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    texels[0] = float(width), texels[1] = float(height);
}

void useBilinearMinification(bool bilinear) {
    // The filter is stored in the texture object and stays until set again.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, bilinear ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
}
