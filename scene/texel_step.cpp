#include "scene/texel_step.h"
#include "base/angle.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The screen position of the rectangle's point (u, v), u and v in -1..1, is
// the projective map M (u, v, 1) = w (x, y, 1), w the clip w; its inverse N
// gives N (x, y, 1) = (u, v, 1) / w. With D = N2 . (x, y, 1) = 1 / w and
// Nu = N0 . (x, y, 1) = u D, the derivative du/dx = (N00 D - Nu N20) / D^2,
// and likewise for the other three. D, Nu and Nv are affine in (x, y), so
// over the rectangle's screen image (the convex hull of its corners, all in
// front of the eye) widened by r pixels each way they take their extremes at
// the corners, give or take r times the sums of their x and y coefficients.
float texelStepBound(const Affine& modelview, float halfWidth, float halfHeight, float texelsAcross,
                     float texelsDown, float fieldOfView, int32_t width, int32_t height) {
    constexpr float infinite = std::numeric_limits<float>::infinity();
    constexpr double r = 1; // pixels around the rectangle
    if (width <= 0 || height <= 0) return infinite;
    const double f = 1.0 / std::tan(degreesToRadians(double(fieldOfView)) / 2);
    const double aspect = double(width) / double(height);
    const double halfW = double(width) / 2, halfH = double(height) / 2;

    // Columns of M: the rectangle's u and v directions and its centre.
    double m[3][3];
    const double scale[3] = {double(halfWidth), double(halfHeight), 1};
    const int source[3] = {0, 1, 3};
    for (int c = 0; c < 3; ++c) {
        double e[3];
        for (int i = 0; i < 3; ++i) e[i] = double(modelview.m[i][source[c]]) * scale[c];
        m[0][c] = halfW * (f / aspect * e[0] - e[2]);
        m[1][c] = halfH * (f * e[1] - e[2]);
        m[2][c] = -e[2];
    }

    const double corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    double dLow = std::numeric_limits<double>::infinity(), dHigh = 0;
    for (const auto& c : corners) {
        const double w = m[2][0] * c[0] + m[2][1] * c[1] + m[2][2];
        if (!(w > 0)) return infinite;
        dLow = std::min(dLow, 1 / w), dHigh = std::max(dHigh, 1 / w);
    }

    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || det == 0) return infinite;
    // The rows of N that matter: u's, v's and D's coefficients of x and y.
    const double n00 = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    const double n01 = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    const double n10 = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    const double n11 = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    const double n20 = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    const double n21 = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;

    dLow -= r * (std::fabs(n20) + std::fabs(n21));
    if (!(dLow > 0)) return infinite;
    // |Nu| and |Nv| are D at the corners (where |u| = |v| = 1), plus the widening.
    const double nuHigh = dHigh + r * (std::fabs(n00) + std::fabs(n01));
    const double nvHigh = dHigh + r * (std::fabs(n10) + std::fabs(n11));
    const double dd = dLow * dLow;
    const double dudx = std::fabs(n00) / dLow + nuHigh * std::fabs(n20) / dd;
    const double dudy = std::fabs(n01) / dLow + nuHigh * std::fabs(n21) / dd;
    const double dvdx = std::fabs(n10) / dLow + nvHigh * std::fabs(n20) / dd;
    const double dvdy = std::fabs(n11) / dLow + nvHigh * std::fabs(n21) / dd;

    // Texels per unit of u and of v.
    const double su = std::fabs(double(texelsAcross)) / 2, sv = std::fabs(double(texelsDown)) / 2;
    const double step = std::max(std::hypot(su * dudx, sv * dvdx), std::hypot(su * dudy, sv * dvdy));
    return std::isfinite(step) ? float(step) : infinite;
}
