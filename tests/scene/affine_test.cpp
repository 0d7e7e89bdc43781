// The CPU modelview composes like glTranslatef and glRotatef: each call
// multiplies on the right, so the last one acts on the vertex first.
#include "scene/affine.h"

#include <gtest/gtest.h>

namespace {

void expectPoint(const Affine& m, float x, float y, float z, float ex, float ey, float ez, const char* what) {
    float p[3];
    m.apply(x, y, z, p);
    EXPECT_NEAR(p[0], ex, 1e-6) << what;
    EXPECT_NEAR(p[1], ey, 1e-6) << what;
    EXPECT_NEAR(p[2], ez, 1e-6) << what;
}

TEST(Affine, RotationsTurnCounterClockwiseAboutTheirAxis) {
    struct Case {
        float degrees, ax, ay, az, x, y, z, ex, ey, ez;
        const char* what;
    } cases[] = {
        {90, 0, 0, 1, 1, 0, 0, 0, 1, 0, "x to y about z"},
        {90, 0, 0, 5, 1, 0, 0, 0, 1, 0, "the axis need not be unit length"},
        {90, 0, -1, 0, 1, 0, 0, 0, 0, 1, "x to z about -y (the page glyphs' axis)"},
        {180, 1, -1, 0, 1, -1, 1, 1, -1, -1, "half a turn about the tiles' diagonal keeps the diagonal"},
        {45, 0, 0, 0, 1, 2, 3, 1, 2, 3, "a zero axis leaves the point"},
    };
    for (const Case& c : cases) {
        Affine m;
        m.rotate(c.degrees, c.ax, c.ay, c.az);
        expectPoint(m, c.x, c.y, c.z, c.ex, c.ey, c.ez, c.what);
    }
}

TEST(Affine, LaterCallsActOnTheVertexFirst) {
    Affine m;
    m.translate(1, 0, 0);
    m.rotate(90, 0, 0, 1); // turn, then move
    expectPoint(m, 1, 0, 0, 1, 1, 0, "translate then rotate");
    Affine n;
    n.rotate(90, 0, 0, 1);
    n.translate(1, 0, 0); // move, then turn
    expectPoint(n, 1, 0, 0, 0, 2, 0, "rotate then translate");
}

} // namespace
