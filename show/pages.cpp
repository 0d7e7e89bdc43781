#include "show/pages.h"
#include "base/glyph_atlas.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/affine.h"
#include "scene/magnification.h"
#include "show/state.h"
#include "show/text.h"

#include <cmath>

void startPage() {
    director.pageLength = 0;
    while (show.pageText && show.pageText[director.pageLength]) ++director.pageLength;
    director.typedCount = 0;
    director.pageStartTime = frameClock.showTime;
    director.pageLineCount = 0;
    director.pageLongestLine = 0;
    director.pageColumn = 0;
    for (int32_t i = 0; i < director.pageLength; ++i) {
        if (show.pageText[i] == 13) {
            if (director.pageColumn > director.pageLongestLine) director.pageLongestLine = director.pageColumn;
            ++director.pageLineCount;
            director.pageColumn = 0;
        } else {
            ++director.pageColumn;
        }
    }
    if (director.pageColumn > director.pageLongestLine) director.pageLongestLine = director.pageColumn;
    show.globalBrightness = 1;
}

void updateTypedCount() {
    director.typedCount = int32_t((frameClock.showTime - director.pageStartTime) * 20.0f) - 10;
    if (director.typedCount > director.pageLength) director.typedCount = director.pageLength;
}

namespace {

// Face colour by character class; later classes override earlier ones, so
// box-drawing pieces (high) cycle through colours along their line.
void faceColor(unsigned code, float phase, float rgb[3]) {
    rgb[0] = 0.5f, rgb[1] = 0.4f, rgb[2] = 0.3f;
    if (isControl(code)) rgb[0] = 1.0f, rgb[1] = 0.375f, rgb[2] = 0.375f;
    if (isLetterOrDigit(code)) rgb[0] = 1.0f, rgb[1] = 1.0f, rgb[2] = 1.0f;
    if (isHigh(code)) {
        rgb[0] = 0.375f + 0.625f * std::cos(2.0f * phase);
        rgb[1] = 0.5f;
        rgb[2] = 0.375f + 0.625f * std::sin(2.0f * phase);
    }
}

// One glyph quad at depth z of the glyph's frame m: 2h wide, 4h high, y up.
void glyphQuad(const Affine& m, const GlyphCoords& cell, float h, float z) {
    glTexCoord2f(cell.right, cell.top);
    m.vertex(h, 2 * h, z);
    glTexCoord2f(cell.left, cell.top);
    m.vertex(-h, 2 * h, z);
    glTexCoord2f(cell.left, cell.bottom);
    m.vertex(-h, -2 * h, z);
    glTexCoord2f(cell.right, cell.bottom);
    m.vertex(h, -2 * h, z);
}

// Which glyphs a pass over the page draws.
enum class GlyphPass { all, magnified, minified };

// The eye-space corners and texel coordinates of a glyph quad at depth z.
void glyphCorners(const Affine& m, const GlyphCoords& cell, float h, float z, const float texels[2], float p[4][3],
                  float uv[4][2]) {
    const float x[4] = {h, -h, -h, h}, y[4] = {2 * h, 2 * h, -2 * h, -2 * h};
    const float s[4] = {cell.right, cell.left, cell.left, cell.right};
    const float t[4] = {cell.top, cell.top, cell.bottom, cell.bottom};
    for (int i = 0; i < 4; ++i) {
        m.apply(x[i], y[i], z, p[i]);
        uv[i][0] = s[i] * texels[0], uv[i][1] = t[i] * texels[1];
    }
}

// Every glyph's modelview is applied here, so a pass is one batch. The
// director's pen, line and column run through the whole page in every pass.
void typeGlyphs(const Affine& page, GlyphPass pass, const ScreenProjection& projection, const float texels[2]) {
    const float h = pageGlyphHalf;
    const float g = show.globalBrightness;
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < director.typedCount; ++i) {
        float phase = float(director.pageColumn) * 0.02f + frameClock.showTime; // +0.1 per character along a line
        unsigned code = show.pageText[i];
        float face[3];
        faceColor(code, phase, face);
        if (code == 13) {
            director.pageLine += 1;
            director.pageColumn = 0;
            director.pagePenX = -(float(director.pageLongestLine) * h * 1.75f) * 0.5f;
            director.pagePenY = float(director.pageLineCount) * h * 1.75f - float(director.pageLine) * h * 3.5f;
            continue;
        }
        director.pagePenX += h * 1.75f;
        if (code != 32) {
            // The newest character is brightest; each older one is 0.02
            // darker, down to the floor 21 characters back.
            float shade = 0.5f - float(director.typedCount - i) * 0.02f;
            if (shade < 0.08f) shade = 0.08f;

            Affine glyph = page;
            glyph.translate(director.pagePenX, director.pagePenY, pageDepth + std::sin(phase));
            glyph.rotate(30.0f * std::cos(phase), 0, -1, 0);

            const GlyphCoords cell = glyphCoords(code);
            bool drawn = pass == GlyphPass::all;
            if (!drawn) {
                // The back layer and the face bound the layers between them.
                float p[4][3], uv[4][2];
                glyphCorners(glyph, cell, h, -0.15f, texels, p, uv);
                bool magnified = quadMagnified(projection, p, uv);
                if (magnified) {
                    glyphCorners(glyph, cell, h, 0.15f, texels, p, uv);
                    magnified = quadMagnified(projection, p, uv);
                }
                drawn = magnified == (pass == GlyphPass::magnified);
            }
            if (drawn) {
                // Ten dim back layers from z = -0.15 to 0.075, then the face.
                glColor3f(shade * g, 0.625f * shade * g, 0.075f * g);
                for (int k = 0; k < 10; ++k) glyphQuad(glyph, cell, h, float(k) * 0.025f - 0.15f);
                glColor3f(face[0] * g, face[1] * g, face[2] * g);
                glyphQuad(glyph, cell, h, 0.15f);
            }
        }
        director.pageColumn += 5; // spaces count, CRs do not
    }
    glEnd();
}

} // namespace

void drawPage() {
    director.pageLine = -1;
    // Every page places its pen at its first CR; this fixed start only
    // matters for a page that does not begin with one.
    director.pagePenX = 0;
    director.pagePenY = 0;
    updateTypedCount();
    // The page tilt, then the offset of the page block.
    Affine page;
    page.rotate(-25.0f, 1, 1, 0);
    page.translate(-2.5f, 2.25f, 1.5f);
    glLoadIdentity();
    // With the font bound (textures on) and this frame's projection known
    // (the swarm changes the field of view after the projection is set), the
    // glyphs sampled magnified all over are drawn first with the bilinear
    // minification filter, the others after them with the font's trilinear
    // one: the same samples, and the additive blend of the page saturates
    // per channel, so the order of the glyphs changes no pixel. (That held on
    // captures of the whole show; the rim's letters, which pass close to the
    // eye, did change where reordered, so they keep their order.)
    if (!show.texturesEnabled || show.swarmOn) {
        typeGlyphs(page, GlyphPass::all, {}, nullptr);
        return;
    }
    const ScreenProjection projection = screenProjection(show.fieldOfView, screen.screenHeight);
    float texels[2];
    boundTextureSize(texels);
    const int32_t line = director.pageLine, column = director.pageColumn;
    const float penX = director.pagePenX, penY = director.pagePenY;
    useBilinearMinification(true);
    typeGlyphs(page, GlyphPass::magnified, projection, texels);
    useBilinearMinification(false);
    director.pageLine = line, director.pageColumn = column;
    director.pagePenX = penX, director.pagePenY = penY;
    typeGlyphs(page, GlyphPass::minified, projection, texels);
}
