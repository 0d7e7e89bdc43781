// The texel step bound that decides which letter quads may drop their
// trilinear filter: it must never fall below the real step anywhere on the
// quad, and stay close enough to it to be of use.
#include "scene/texel_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct View {
    float fieldOfView;
    int32_t width, height;
};

// The screen position (pixels) of the rectangle's point (u, v), as the
// projection and the viewport place it.
void project(const Affine& m, float hw, float hh, const View& view, double u, double v, double out[2]) {
    double eye[3];
    for (int i = 0; i < 3; ++i) eye[i] = double(m.m[i][0]) * u * hw + double(m.m[i][1]) * v * hh + double(m.m[i][3]);
    const double f = 1.0 / std::tan(double(view.fieldOfView) * 3.14159265358979 / 360.0);
    const double aspect = double(view.width) / double(view.height);
    const double w = -eye[2];
    out[0] = double(view.width) / 2 * (f / aspect * eye[0] / w + 1);
    out[1] = double(view.height) / 2 * (f * eye[1] / w + 1);
}

// The largest texel step over a grid on the rectangle, from the inverse of
// the screen Jacobian taken by central differences.
double measuredStep(const Affine& m, float hw, float hh, float across, float down, const View& view) {
    const double h = 1e-5;
    double largest = 0;
    for (int a = 0; a <= 32; ++a) {
        for (int b = 0; b <= 32; ++b) {
            const double u = -1 + a / 16.0, v = -1 + b / 16.0;
            double pu[2], mu[2], pv[2], mv[2];
            project(m, hw, hh, view, u + h, v, pu), project(m, hw, hh, view, u - h, v, mu);
            project(m, hw, hh, view, u, v + h, pv), project(m, hw, hh, view, u, v - h, mv);
            const double xu = (pu[0] - mu[0]) / (2 * h), yu = (pu[1] - mu[1]) / (2 * h);
            const double xv = (pv[0] - mv[0]) / (2 * h), yv = (pv[1] - mv[1]) / (2 * h);
            const double det = xu * yv - xv * yu;
            const double dudx = yv / det, dudy = -xv / det, dvdx = -yu / det, dvdy = xu / det;
            const double su = across / 2, sv = down / 2;
            largest = std::max({largest, std::hypot(su * dudx, sv * dvdx), std::hypot(su * dudy, sv * dvdy)});
        }
    }
    return largest;
}

TEST(TexelStep, BoundsTheRealStepClosely) {
    struct Case {
        float tilt, ax, ay, az; // rotation, degrees about an axis
        float x, y, z;          // then the translation
        float hw, hh, across, down;
        View view;
        const char* what;
    } cases[] = {
        {45, 1, 1, 0, 0.3f, -1.2f, -2.4f, 0.1f, 0.1f, 14.7f, 28.7f, {70, 1920, 1080}, "a title letter at 1080p"},
        {45, 1, 1, 0, -1.4f, 0.4f, -2.9f, 0.1f, 0.02f, 14.7f, 28.7f, {70, 1920, 1080}, "a squashed letter"},
        {45, 1, 1, 0, 0.3f, -1.2f, -2.4f, 0.1f, 0.1f, 14.7f, 28.7f, {70, 800, 500}, "the same letter at 800 x 500"},
        {0, 0, 0, 1, 0, 0, -1, 0.5f, 0.5f, 256, 256, {90, 640, 480}, "facing the eye"},
        {80, 1, 0, 0, 0, 0, -3, 0.5f, 0.5f, 64, 64, {60, 1920, 1080}, "nearly edge on"},
        {30, 0, 1, 0.2f, 0.8f, 0.1f, -0.9f, 0.3f, 0.2f, 32, 16, {100, 1024, 768}, "close and to the side"},
    };
    for (const Case& c : cases) {
        Affine m;
        m.translate(c.x, c.y, c.z);
        m.rotate(c.tilt, c.ax, c.ay, c.az);
        const float bound =
            texelStepBound(m, c.hw, c.hh, c.across, c.down, c.view.fieldOfView, c.view.width, c.view.height);
        const double real = measuredStep(m, c.hw, c.hh, c.across, c.down, c.view);
        EXPECT_GE(double(bound), real) << c.what;
        EXPECT_LE(double(bound), real * 1.25) << c.what;
    }
}

TEST(TexelStep, TellsMagnifiedLettersFromMinifiedOnes) {
    Affine near, far;
    near.translate(0, 0, -1);
    far.translate(0, 0, -40);
    // A 16-texel cell 0.2 wide, a fifth of the view's height away.
    EXPECT_LE(texelStepBound(near, 0.1f, 0.1f, 16, 16, 70, 1920, 1080), magnifiedTexelStep);
    EXPECT_GT(texelStepBound(far, 0.1f, 0.1f, 16, 16, 70, 1920, 1080), 1.0f);
    // Flipped texture coordinates (the mirror image) step as far.
    EXPECT_EQ(texelStepBound(near, 0.1f, 0.1f, 16, -16, 70, 1920, 1080),
              texelStepBound(near, 0.1f, 0.1f, 16, 16, 70, 1920, 1080));
}

TEST(TexelStep, IsInfiniteWhereNoBoundHolds) {
    constexpr float infinite = std::numeric_limits<float>::infinity();
    Affine behind, across, ahead;
    behind.translate(0, 0, 2);    // behind the eye
    across.translate(0, 0, -0.05f); // its corners on both sides of the eye's plane
    across.rotate(90, 1, 0, 0);
    ahead.translate(0, 0, -2);
    EXPECT_EQ(texelStepBound(behind, 0.1f, 0.1f, 16, 16, 70, 800, 500), infinite);
    EXPECT_EQ(texelStepBound(across, 0.1f, 0.1f, 16, 16, 70, 800, 500), infinite);
    EXPECT_EQ(texelStepBound(ahead, 0.1f, 0, 16, 16, 70, 800, 500), infinite) << "no height";
    EXPECT_EQ(texelStepBound(ahead, 0.1f, 0.1f, 16, 16, 70, 0, 0), infinite) << "no viewport";
}

} // namespace
