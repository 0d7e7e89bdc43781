#include "scene/title.h"
#include "base/angle.h"
#include "base/glyph_atlas.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/affine.h"
#include "scene/batch.h"
#include "scene/geometry.h"
#include "scene/state.h"
#include "scene/texel_step.h"

#include <cmath>
#include <initializer_list>

void updateTitleCollapse() {
    if (show.titleCollapseStart > 0) {
        float phase = (frameClock.showTime - show.titleCollapseStart) * 1.25f;
        if (phase > quarterTurn) phase = quarterTurn;
        show.titleCollapse = std::sin(phase) * titleGlyph;
    }
}

namespace {

// Letter colour of layer j of character i (c its code, a its wave angle):
// codes 2 and 3 keep fixed colours, the others cycle along the line; the
// beat highlight runs over the inner characters; back layers are faint.
void setTitleColor(unsigned c, int32_t i, int32_t j, float a) {
    if (c == 2) {
        scene.titleColor[0] = 0.375f, scene.titleColor[1] = 0.5f, scene.titleColor[2] = 0.625f;
    } else if (c == 3) {
        scene.titleColor[0] = 1.0f, scene.titleColor[1] = 0.25f, scene.titleColor[2] = 0.25f;
    } else {
        scene.titleColor[0] = 0.5f + 0.25f * std::cos(2.5f * a);
        scene.titleColor[1] = 0.5f;
        scene.titleColor[2] = 0.5f + 0.25f * std::sin(2.5f * a);
    }
    if (i >= 1 && i < show.titleLength - 1) {
        float add = 0;
        if (show.titleCursor == i + 1) add = 0.25f;
        if (show.titleCursor == i) add = 0.5f;
        for (float& channel : scene.titleColor) channel += add;
    }
    if (j != 0)
        for (float& channel : scene.titleColor) channel *= 0.0625f;
}

// The letters sample their cells a little further inside than the other
// text layers do.
constexpr float letterNearInset = 0.0015f, letterFarInset = 0.061f;

// One letter quad at the origin of `m`; `top` and `bottom` are the t
// coordinates of its upper and lower edge (swapped for the mirror image).
void letterQuad(const Affine& m, const GlyphCoords& cell, float top, float bottom, float g, float halfHeight) {
    glTexCoord2f(cell.right, top);
    m.vertex(g, halfHeight, 0);
    glTexCoord2f(cell.left, top);
    m.vertex(-g, halfHeight, 0);
    glTexCoord2f(cell.left, bottom);
    m.vertex(-g, -halfHeight, 0);
    glTexCoord2f(cell.right, bottom);
    m.vertex(g, -halfHeight, 0);
}

// The font's level-0 image in texels: GLU scales the 288 x 640 bitmap to
// the powers of two nearest its sides.
constexpr float fontTexelsWide = 256, fontTexelsHigh = 512;

// Which of the letter quads a pass draws: all of them, only those the
// magnification filter alone samples, or only the others.
enum class LetterPass { all, magnified, minified };

// The letters of one pass in one batch: each quad's modelview (identity,
// rotation of 45 degrees about (1, 1, 0), translation to its place) is
// applied here.
void drawLetters(float t, LetterPass pass) {
    const float g = titleGlyph;
    const float x0 = titleOrigin[0] - float(show.titleLength) * g * 1.75f * 0.5f;
    Affine tilt;
    tilt.rotate(45, 1, 1, 0);
    // Whether the quad placed by `m` is drawn in this pass.
    auto inPass = [&](const Affine& m, const GlyphCoords& cell, float halfHeight) {
        if (pass == LetterPass::all) return true;
        const float step = texelStepBound(m, g, halfHeight, (cell.right - cell.left) * fontTexelsWide,
                                          (cell.top - cell.bottom) * fontTexelsHigh, show.perspectiveFieldOfView,
                                          screen.screenWidth, screen.screenHeight);
        return (step <= magnifiedTexelStep) == (pass == LetterPass::magnified);
    };
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < show.titleLength; ++i) {
        unsigned c = show.titleText[i];
        float a = t * 1.5f + float(i) * 0.2f;
        float y0 = std::cos(a) * 2 * g + 2.825f * g; // bob
        // The beat squashes the letters.
        float q = std::cos(float(i) + 8 * show.beatLevel) * ((g - show.titleCollapse) * show.beatLevel) * 0.375f;
        float halfHeight = g - q - show.titleCollapse;
        const GlyphCoords cell = glyphCoords(c, letterNearInset, letterFarInset);
        float x = x0 + float(i) * g * 1.75f;
        for (int32_t j = 0; j < 24; ++j) {
            setTitleColor(c, i, j, a);
            float z = titleOrigin[2] + float(12 - j) * g * 0.125f; // layer 0 nearest

            Affine upper = tilt;
            upper.translate(x, titleOrigin[1] + y0, z);
            if (inPass(upper, cell, halfHeight)) {
                glColor3f(scene.titleColor[0], scene.titleColor[1], scene.titleColor[2]);
                letterQuad(upper, cell, cell.top, cell.bottom, g, halfHeight);
            }

            Affine mirror = tilt;
            mirror.translate(x, titleOrigin[1] - y0, z);
            if (inPass(mirror, cell, halfHeight)) {
                glColor3f(scene.titleColor[0] * 0.375f, scene.titleColor[1] * 0.375f, scene.titleColor[2] * 0.375f);
                letterQuad(mirror, cell, cell.bottom, cell.top, g, halfHeight);
            }
        }
    }
    glEnd();
}

void drawStarPieces(float t) {
    const float g = titleGlyph;
    const float r0 = g * 32; // orbit radius
    for (int32_t k = 0; k < 24; ++k) {
        float b = t * 0.125f + (6.2831855f / 24) * float(k);
        float ox = std::cos(b) * r0, oz = std::sin(b) * r0;
        float w = std::cos(float(4 * k) + 8 * show.beatLevel) * show.beatLevel * 0.05f; // wobble on the beat
        // Brighter on the near side of the orbit.
        float red = (0.1f + 0.05f * std::sin(b)) / (1.25f * r0) * (1.25f * r0 + oz);
        float green = 0.1f / (1.5f * r0) * (1.5f * r0 + oz);
        float blue = (0.1f + 0.05f * std::cos(b)) / (1.25f * r0) * (1.25f * r0 + oz);
        // The stars fade out as the letters close.
        red -= red / g * show.titleCollapse;
        green -= green / g * show.titleCollapse;
        blue -= blue / g * show.titleCollapse;
        float z = (titleOrigin[2] + oz) - 0.25f * r0;

        Affine upper;
        upper.rotate(45, 1, 1, 0);
        upper.translate(titleOrigin[0] + ox, std::fabs(w) + (1.25f * g + titleOrigin[1]), z);
        upper.rotate(-40 * t, 0, 1, 0);
        upper.rotate(200 * w, 0, 0, 1);
        upper.translate(0, 0, -0.125f * g);
        setBatchTransform(upper);
        drawTriStar(true, 2 * g, 0.25f * g, red, green, blue, 0.1f);
        drawTriStar(false, 2 * g, 0.25f * g, red, green, blue, 0.1f);

        Affine mirror;
        mirror.rotate(45, 1, 1, 0);
        mirror.translate(titleOrigin[0] + ox, titleOrigin[1] - 1.25f * g - w, z);
        mirror.rotate(-180, 1, 0, 0);
        mirror.rotate(-40 * t, 0, -1, 0);
        mirror.rotate(200 * w, 0, 0, 1);
        mirror.translate(0, 0, -0.125f * g);
        setBatchTransform(mirror);
        drawTriStar(true, 2 * g, 0.25f * g, 0.375f * red, 0.375f * green, 0.375f * blue, 0.0375f);
        drawTriStar(false, 2 * g, 0.25f * g, 0.375f * red, 0.375f * green, 0.375f * blue, 0.0375f);
    }
}

// The stars' spikes (triangles) and walls (quads) go in two batches, each
// star placed by its own modelview; under additive blending the order of the
// pieces does not change the picture.
void drawStars(float t) {
    for (unsigned mode : {GL_TRIANGLES, GL_QUADS}) {
        beginBatch(mode);
        drawStarPieces(t);
        endBatch();
    }
}

} // namespace

void drawTitle() {
    const float t = frameClock.showTime;
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    updateTitleCollapse();
    // Additive blending into the 8-bit colour buffer saturates, min(255,
    // a + b), whatever the order, so the letter quads may go in two groups:
    // first those sampled by the magnification filter alone, with the linear
    // minification filter (which then is never used, and spares the
    // renderer the level of detail and the second mip level), then the rest
    // with the texture's trilinear filter. While F3 has textures off another
    // texture is bound, and the letters go as they are.
    if (show.texturesEnabled) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        drawLetters(t, LetterPass::magnified);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        drawLetters(t, LetterPass::minified);
    } else {
        drawLetters(t, LetterPass::all);
    }
    glDisable(GL_TEXTURE_2D);
    drawStars(t);
}
