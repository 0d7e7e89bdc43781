// The CPU's estimate of where a textured piece is magnified: exact values on
// pieces facing the eye, and, against a rasterizer's own measure (texel steps
// between neighbouring pixels of the perspective-correct mapping), that a
// piece judged magnified never has a pixel step of a texel or more.
#include "scene/magnification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// A square of side `side` facing the eye at distance d, its texels spanning
// `texels` across each side.
void facingSquare(float side, float d, float texels, float p[4][3], float uv[4][2]) {
    const float x[4] = {side / 2, -side / 2, -side / 2, side / 2}, y[4] = {side / 2, side / 2, -side / 2, -side / 2};
    for (int i = 0; i < 4; ++i) {
        p[i][0] = x[i], p[i][1] = y[i], p[i][2] = -d;
        uv[i][0] = (x[i] / side + 0.5f) * texels, uv[i][1] = (y[i] / side + 0.5f) * texels;
    }
}

TEST(Magnification, FacingSquareLevelIsTexelsPerPixel) {
    // focal = 500 / tan(45 degrees) = 500 pixels per unit at distance 1; a
    // unit square at distance 5 covers 100 x 100 pixels.
    const ScreenProjection projection = screenProjection(90, 1000);
    EXPECT_NEAR(projection.focal, 500, 1e-3);
    struct Case {
        float texels;
        double level;
        bool magnified;
    } cases[] = {
        {50, -1, true},  // two pixels per texel
        {84, std::log2(0.84), true}, // just past the margin
        {86, std::log2(0.86), false}, // within the margin of level 0
        {100, 0, false}, // one texel per pixel
        {400, 2, false}, // minified
    };
    for (const Case& c : cases) {
        float p[4][3], uv[4][2];
        facingSquare(1, 5, c.texels, p, uv);
        const float triangle[3][3] = {{p[0][0], p[0][1], p[0][2]}, {p[1][0], p[1][1], p[1][2]}, {p[2][0], p[2][1], p[2][2]}};
        const float texels[3][2] = {{uv[0][0], uv[0][1]}, {uv[1][0], uv[1][1]}, {uv[2][0], uv[2][1]}};
        EXPECT_NEAR(triangleDetail(projection, triangle, texels), c.level, 1e-5) << c.texels;
        EXPECT_EQ(quadMagnified(projection, p, uv), c.magnified) << c.texels;
    }
}

TEST(Magnification, PiecesAtOrBehindTheEyeOrEdgeOnAreNotMagnified) {
    const ScreenProjection projection = screenProjection(45, 1080);
    float p[4][3], uv[4][2];
    facingSquare(1, 5, 1, p, uv);
    ASSERT_TRUE(quadMagnified(projection, p, uv));
    float behind[4][3];
    std::copy(&p[0][0], &p[0][0] + 12, &behind[0][0]);
    behind[2][2] = 0.5f; // one corner behind the eye
    EXPECT_FALSE(quadMagnified(projection, behind, uv));
    float edgeOn[4][3];
    for (int i = 0; i < 4; ++i) edgeOn[i][0] = 0, edgeOn[i][1] = p[i][1], edgeOn[i][2] = -5 + p[i][0];
    EXPECT_FALSE(quadMagnified(projection, edgeOn, uv));
    EXPECT_TRUE(std::isinf(triangleDetail(projection, edgeOn, uv)));
}

// The rasterizer's measure over one triangle: at pixel centres inside it, the
// longer of the texel steps to the next pixel across and up, with texture
// coordinates interpolated perspective-correct from the window corners.
double measuredLevel(const ScreenProjection& projection, const float p[3][3], const float uv[3][2]) {
    double X[3], Y[3], w[3];
    for (int i = 0; i < 3; ++i) {
        w[i] = -p[i][2];
        X[i] = projection.focal * p[i][0] / w[i], Y[i] = projection.focal * p[i][1] / w[i];
    }
    auto texel = [&](double x, double y, double out[2], bool& inside) {
        const double area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        const double b1 = ((x - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (y - Y[0])) / area;
        const double b2 = ((X[1] - X[0]) * (y - Y[0]) - (x - X[0]) * (Y[1] - Y[0])) / area;
        const double b0 = 1 - b1 - b2;
        inside = b0 >= 0 && b1 >= 0 && b2 >= 0;
        const double q0 = b0 / w[0], q1 = b1 / w[1], q2 = b2 / w[2], q = q0 + q1 + q2;
        for (int k = 0; k < 2; ++k) out[k] = (q0 * uv[0][k] + q1 * uv[1][k] + q2 * uv[2][k]) / q;
    };
    const double left = std::floor(std::min({X[0], X[1], X[2]})), right = std::ceil(std::max({X[0], X[1], X[2]}));
    const double bottom = std::floor(std::min({Y[0], Y[1], Y[2]})), top = std::ceil(std::max({Y[0], Y[1], Y[2]}));
    double largest = -HUGE_VAL;
    for (double y = bottom + 0.5; y < top; y += 1)
        for (double x = left + 0.5; x < right; x += 1) {
            bool inside = false, unused = false;
            double here[2], across[2], up[2];
            texel(x, y, here, inside);
            if (!inside) continue;
            texel(x + 1, y, across, unused);
            texel(x, y + 1, up, unused);
            const double a = std::hypot(across[0] - here[0], across[1] - here[1]);
            const double b = std::hypot(up[0] - here[0], up[1] - here[1]);
            largest = std::max(largest, std::log2(std::max(a, b)));
        }
    return largest;
}

TEST(Magnification, AJudgedMagnifiedQuadHasNoPixelStepOfATexel) {
    // Glyph-like quads (a cell of 16 x 32 texels on 0.2 x 0.4 units, and
    // trapezoids like the rim's letters) turned and placed at random in view.
    std::mt19937 random(27);
    std::uniform_real_distribution<float> unit(0, 1);
    int magnified = 0, minified = 0;
    for (int n = 0; n < 300; ++n) {
        const int height = n % 2 ? 1080 : 500;
        const ScreenProjection projection = screenProjection(30 + 30 * unit(random), height);
        const float d = 3 + 12 * unit(random), yaw = 1.2f * (unit(random) - 0.5f), pitch = 1.2f * (unit(random) - 0.5f);
        const float size = 0.1f + 0.4f * unit(random), bend = 0.05f * unit(random);
        const float x[4] = {size / 2 + bend, -size / 2 - bend, -size / 2, size / 2}, y[4] = {size, size, -size, -size};
        const float u[4] = {16, 0, 0, 16}, v[4] = {32, 32, 0, 0};
        float p[4][3], uv[4][2];
        for (int i = 0; i < 4; ++i) {
            // Turn about y, then about x, then push away from the eye.
            const float x1 = x[i] * std::cos(yaw), z1 = -x[i] * std::sin(yaw);
            const float y2 = y[i] * std::cos(pitch) - z1 * std::sin(pitch), z2 = y[i] * std::sin(pitch) + z1 * std::cos(pitch);
            p[i][0] = x1 + (unit(random) - 0.5f) * 0.001f, p[i][1] = y2, p[i][2] = z2 - d;
            uv[i][0] = u[i], uv[i][1] = v[i];
        }
        if (!quadMagnified(projection, p, uv)) {
            ++minified;
            continue;
        }
        ++magnified;
        static const int splits[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
        for (const auto& corners : splits) {
            float tp[3][3], tuv[3][2];
            for (int i = 0; i < 3; ++i) {
                std::copy(p[corners[i]], p[corners[i]] + 3, tp[i]);
                std::copy(uv[corners[i]], uv[corners[i]] + 2, tuv[i]);
            }
            EXPECT_LT(measuredLevel(projection, tp, tuv), 0) << "quad " << n;
        }
    }
    // Both kinds occur, so the check above is not empty.
    EXPECT_GT(magnified, 40);
    EXPECT_GT(minified, 40);
}

} // namespace
