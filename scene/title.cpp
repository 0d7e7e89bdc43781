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

// The closing of the letters: a quarter turn of a sine at this rate (radians
// a second) brings titleCollapse from 0 to titleGlyph.
constexpr float collapseRate = 1.25f;

void updateTitleCollapse() {
    if (show.titleCollapseStart > 0) {
        float phase = (frameClock.showTime - show.titleCollapseStart) * collapseRate;
        if (phase > quarterTurn) phase = quarterTurn;
        show.titleCollapse = std::sin(phase) * titleGlyph;
    }
}

namespace {

// The line of letters, lengths in titleGlyph units. The line and the stars'
// orbit are tilted lineTilt degrees about (1, 1, 0).
constexpr float lineTilt = 45;
constexpr float letterAdvance = 1.75f;            // from letter centre to letter centre
constexpr float waveRate = 1.5f, waveStep = 0.2f; // the wave angle: radians a second, and from letter to letter
constexpr float bobSwing = 2, bobHeight = 2.825f; // each letter's height above the mirror line: its bob, and its middle
constexpr float beatSpin = 8;                     // how far the beat turns the letters' squash and the stars' wobble
constexpr float squashDepth = 0.375f;             // the beat's squash, a share of the letter's height
constexpr int32_t letterLayers = 24;              // each letter is a stack of quads in depth
constexpr int32_t nearestLayer = 12;              // layer 0 is this many layers in front of the origin
constexpr float layerSpacing = 0.125f;
constexpr float mirrorLevel = 0.375f; // brightness of the mirror images, letters and stars

// The letters' colours: codes 2 and 3 have their own; the others swing
// around a grey as the wave angle turns; the beat's highlight adds to two
// letters; the back layers are dimmed.
constexpr float faceColor[3] = {0.375f, 0.5f, 0.625f}, heartColor[3] = {1.0f, 0.25f, 0.25f};
constexpr float colorMiddle = 0.5f, colorSwing = 0.25f, colorWaveRate = 2.5f;
constexpr float cursorHighlight = 0.5f, besideCursorHighlight = 0.25f;
constexpr float backLayerLevel = 0.0625f;

// The stars orbiting the line, lengths in titleGlyph units.
constexpr int32_t starCount = 24;
constexpr float orbitRadius = 32, orbitRate = 0.125f;  // radians a second
constexpr float starHeight = 1.25f;                    // above the mirror line
constexpr float starSpinRate = -40;                    // degrees a second about the vertical
constexpr int32_t wobbleStep = 4;                      // the wobble's turn from star to star, radians
constexpr float wobbleDepth = 0.05f, wobbleTilt = 200; // its size, and its tilt in degrees a unit
constexpr float orbitBehind = 0.25f;                   // the orbit's centre behind the line, in orbit radii
constexpr float starSink = 0.125f;                     // each star's centre behind its place
constexpr float starSize = 2, starThickness = 0.25f;
// Their brightness: a level with a swing round the orbit (red and blue a
// quarter turn apart, green steady), less on the far side of the orbit.
constexpr float starLevel = 0.1f, starLevelSwing = 0.05f;
constexpr float redBlueFalloff = 1.25f, greenFalloff = 1.5f; // the far side loses 1 / falloff of the level
constexpr float titleStarShade = 0.1f, mirrorStarShade = 0.0375f;

// Letter colour of layer j of character i (c its code, a its wave angle):
// codes 2 and 3 keep fixed colours, the others cycle along the line; the
// beat highlight runs over the inner characters; back layers are faint.
void setTitleColor(unsigned c, int32_t i, int32_t j, float a) {
    if (c == 2) {
        scene.titleColor[0] = faceColor[0], scene.titleColor[1] = faceColor[1], scene.titleColor[2] = faceColor[2];
    } else if (c == 3) {
        scene.titleColor[0] = heartColor[0], scene.titleColor[1] = heartColor[1], scene.titleColor[2] = heartColor[2];
    } else {
        scene.titleColor[0] = colorMiddle + colorSwing * std::cos(colorWaveRate * a);
        scene.titleColor[1] = colorMiddle;
        scene.titleColor[2] = colorMiddle + colorSwing * std::sin(colorWaveRate * a);
    }
    if (i >= 1 && i < show.titleLength - 1) {
        float add = 0;
        if (show.titleCursor == i + 1) add = besideCursorHighlight;
        if (show.titleCursor == i) add = cursorHighlight;
        for (float& channel : scene.titleColor) channel += add;
    }
    if (j != 0)
        for (float& channel : scene.titleColor) channel *= backLayerLevel;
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
    const float x0 = titleOrigin[0] - float(show.titleLength) * g * letterAdvance * 0.5f;
    Affine tilt;
    tilt.rotate(lineTilt, 1, 1, 0);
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
        float a = t * waveRate + float(i) * waveStep;
        float y0 = std::cos(a) * bobSwing * g + bobHeight * g;
        // The beat squashes the letters.
        float q =
            std::cos(float(i) + beatSpin * show.beatLevel) * ((g - show.titleCollapse) * show.beatLevel) * squashDepth;
        float halfHeight = g - q - show.titleCollapse;
        const GlyphCoords cell = glyphCoords(c, letterNearInset, letterFarInset);
        float x = x0 + float(i) * g * letterAdvance;
        for (int32_t j = 0; j < letterLayers; ++j) {
            setTitleColor(c, i, j, a);
            float z = titleOrigin[2] + float(nearestLayer - j) * g * layerSpacing; // layer 0 nearest

            Affine upper = tilt;
            upper.translate(x, titleOrigin[1] + y0, z);
            if (inPass(upper, cell, halfHeight)) {
                glColor3f(scene.titleColor[0], scene.titleColor[1], scene.titleColor[2]);
                letterQuad(upper, cell, cell.top, cell.bottom, g, halfHeight);
            }

            Affine mirror = tilt;
            mirror.translate(x, titleOrigin[1] - y0, z);
            if (inPass(mirror, cell, halfHeight)) {
                glColor3f(scene.titleColor[0] * mirrorLevel, scene.titleColor[1] * mirrorLevel,
                          scene.titleColor[2] * mirrorLevel);
                letterQuad(mirror, cell, cell.bottom, cell.top, g, halfHeight);
            }
        }
    }
    glEnd();
}

void drawStarPieces(float t) {
    const float g = titleGlyph;
    const float r0 = g * orbitRadius;
    for (int32_t k = 0; k < starCount; ++k) {
        float b = t * orbitRate + (6.2831855f / starCount) * float(k);
        float ox = std::cos(b) * r0, oz = std::sin(b) * r0;
        float w = std::cos(float(wobbleStep * k) + beatSpin * show.beatLevel) * show.beatLevel * wobbleDepth;
        // Brighter on the near side of the orbit.
        float red = (starLevel + starLevelSwing * std::sin(b)) / (redBlueFalloff * r0) * (redBlueFalloff * r0 + oz);
        float green = starLevel / (greenFalloff * r0) * (greenFalloff * r0 + oz);
        float blue = (starLevel + starLevelSwing * std::cos(b)) / (redBlueFalloff * r0) * (redBlueFalloff * r0 + oz);
        // The stars fade out as the letters close.
        red -= red / g * show.titleCollapse;
        green -= green / g * show.titleCollapse;
        blue -= blue / g * show.titleCollapse;
        float z = (titleOrigin[2] + oz) - orbitBehind * r0;

        Affine upper;
        upper.rotate(lineTilt, 1, 1, 0);
        upper.translate(titleOrigin[0] + ox, std::fabs(w) + (starHeight * g + titleOrigin[1]), z);
        upper.rotate(starSpinRate * t, 0, 1, 0);
        upper.rotate(wobbleTilt * w, 0, 0, 1);
        upper.translate(0, 0, -starSink * g);
        setBatchTransform(upper);
        drawTriStar(true, starSize * g, starThickness * g, red, green, blue, titleStarShade);
        drawTriStar(false, starSize * g, starThickness * g, red, green, blue, titleStarShade);

        Affine mirror;
        mirror.rotate(lineTilt, 1, 1, 0);
        mirror.translate(titleOrigin[0] + ox, titleOrigin[1] - starHeight * g - w, z);
        mirror.rotate(-180, 1, 0, 0);
        mirror.rotate(starSpinRate * t, 0, -1, 0);
        mirror.rotate(wobbleTilt * w, 0, 0, 1);
        mirror.translate(0, 0, -starSink * g);
        setBatchTransform(mirror);
        const float mr = mirrorLevel * red, mg = mirrorLevel * green, mb = mirrorLevel * blue;
        drawTriStar(true, starSize * g, starThickness * g, mr, mg, mb, mirrorStarShade);
        drawTriStar(false, starSize * g, starThickness * g, mr, mg, mb, mirrorStarShade);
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
