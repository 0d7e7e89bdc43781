#include "scene/logo.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/affine.h"
#include "scene/state.h"

#include <cmath>

namespace {

// The logo plane starts at z = -3.5 and moves towards the viewer.
void updateLogoDepth(float t) { scene.logoDepth = logoTravel * std::cos((t - show.logoStart) * logoTravelRate); }

} // namespace

float tileFlipAngle(float t, int32_t column, int32_t row) {
    // Each tile starts 20 units after its left neighbour and 10 after the one
    // below it, and turns at 80 units per unit of t.
    float a = (t - show.logoStart) * 80.0f - float(20 * column + 10 * row);
    if (a < 0) a = 0;
    if (a > 180) a = 180;
    return a;
}

void drawLogoTiles() {
    const float t = frameClock.showTime;
    const float h = logoTileHalf, d = logoTileDepth;
    const float S = 1.0f / float(logoColumns), T = 1.0f / float(logoRows);
    updateLogoDepth(t);
    glColor3f(logoBrightness, logoBrightness, logoBrightness);
    // One batch; each tile's modelview is applied here.
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < logoColumns; ++i) {
        for (int32_t j = 0; j < logoRows; ++j) {
            float a = tileFlipAngle(t, i, j);
            Affine m;
            m.translate(-float(logoColumns - 1) * h + 2 * h * float(i), -float(logoRows - 1) * h + 2 * h * float(j),
                        scene.logoDepth);
            // At a = 0 the tile shows its (culled) back; at 180 it faces the viewer.
            m.rotate(180 + a, 1, -1, 0);
            m.translate(0, 0, 0.125f);
            glTexCoord2f(float(i + 1) * S, float(j + 1) * T);
            m.vertex(h, h, d);
            glTexCoord2f(float(i) * S, float(j + 1) * T);
            m.vertex(-h, h, d);
            glTexCoord2f(float(i) * S, float(j) * T);
            m.vertex(-h, -h, d);
            glTexCoord2f(float(i + 1) * S, float(j) * T);
            m.vertex(h, -h, d);
        }
    }
    glEnd();
}

void drawLogoStrips() {
    const float t = frameClock.showTime;
    const float h = logoTileHalf, d = logoTileDepth;
    const int32_t strips = 2 * logoColumns;
    const float S = 1.0f / float(strips);
    const float top = float(logoRows) * h;
    updateLogoDepth(t);
    glColor3f(logoBrightness, logoBrightness, logoBrightness);
    // One angle for every strip; past 90 degrees they show their culled backs.
    float a = (t - show.stripsStart) * 120.0f;
    if (a < 0) a = 0;
    if (a > 180) a = 180;
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < strips; ++i) {
        Affine m;
        m.translate(-float(strips - 1) * h * 0.5f + h * float(i), 0, scene.logoDepth + 0.125f);
        m.rotate(-a, 0, 1, 0);
        glTexCoord2f(float(i + 1) * S, 1);
        m.vertex(h / 2, top, d);
        glTexCoord2f(float(i) * S, 1);
        m.vertex(-h / 2, top, d);
        glTexCoord2f(float(i) * S, 0);
        m.vertex(-h / 2, -top, d);
        glTexCoord2f(float(i + 1) * S, 0);
        m.vertex(h / 2, -top, d);
    }
    glEnd();
}

float curtainOpacity(int32_t i, int32_t n, float p) {
    // The opening edge is three columns wide; columns left of it are open.
    if (i < n - 2) return 1.0f;
    if (i == n - 2) return 1.0f - std::cos(p + 1.0471976f);
    if (i == n - 1) return 1.0f - std::cos(p + 0.5235988f);
    if (i == n) return 1.0f - std::cos(p);
    return 0.0f;
}

void drawCurtain() {
    const float t = frameClock.showTime;
    const int32_t w = screen.screenWidth / curtainColumns;
    glBlendFunc(GL_SRC_COLOR, GL_SRC_ALPHA);
    // One column step every pi/6 of phase (about 0.15 seconds), at most one
    // per frame.
    float p = (t - show.curtainStepTime) * 2.0f;
    if (p > 0.5235988f) {
        p = 0;
        scene.curtainIndex += 1;
        show.curtainStepTime = t;
    }
    glLoadIdentity();
    glTranslatef(-float(w), 0, 0);
    for (int32_t i = 0; i < curtainColumns; ++i) {
        glTranslatef(float(w), 0, 0); // column i spans i * w to (i + 1) * w
        // An open column multiplies each pixel by 1 and adds black: it is
        // not drawn.
        const float opacity = curtainOpacity(i, scene.curtainIndex, p);
        if (opacity == 1.0f) continue;
        glColor4f(0, 0, 0, opacity);
        glBegin(GL_QUADS);
        glVertex2i(w, 0);
        glVertex2i(0, 0);
        glVertex2i(0, screen.screenHeight);
        glVertex2i(w, screen.screenHeight);
        glEnd();
    }
}
