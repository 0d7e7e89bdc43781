#include "scene/rim_text.h"
#include "assets/texts.h"
#include "base/glyph_atlas.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/affine.h"
#include "scene/display_lists.h"
#include "scene/magnification.h"
#include "scene/state.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {
const float rimGlyphWidth = 1.2f, rimGlyphHeight = 1.5f, rimGlyphBevel = 0.04f;
const float rimLayerSpacing = 0.075f;
const int rimLayers = 6;
const float rimColorStep = 0.01f;
const float slotColors[3][3] = {{0.625f, 0.25f, 0.25f}, {0.25f, 0.5f, 0.75f}, {0.75f, 0.5f, 0}};
} // namespace

void selectRimText() {
    int32_t slot = scene.hiddenTextOn ? 2 : scene.rimTextSlot == 0 ? 1 : 0;
    scene.rimTextSlot = slot;
    scene.rimTextLength = int32_t(std::strlen(reinterpret_cast<const char*>(rimTexts[slot])));
    for (int k = 0; k < 3; ++k) {
        scene.rimColor[k] = 1;
        scene.rimColorTarget[k] = slotColors[slot][k];
    }
}

void easeRimColor() {
    for (int k = 0; k < 3; ++k) {
        if (scene.rimColor[k] > scene.rimColorTarget[k])
            scene.rimColor[k] = float(double(scene.rimColor[k]) - double(rimColorStep));
        else
            scene.rimColor[k] = scene.rimColorTarget[k];
    }
}

void toggleHiddenText() {
    scene.hiddenTextOn = !scene.hiddenTextOn;
    selectRimText();
}

namespace {

// The corners of a letter's layer as drawn: x, y and the texture corner they
// take (right or left, bottom, middle or top of the cell).
struct RimCorner {
    float x, y;
    bool right;
    int row; // 0 bottom, 1 middle, 2 top
};
const float rimHalfWidth = rimGlyphWidth / 2, rimHalfHeight = rimGlyphHeight / 2;
const RimCorner rimCorners[8] = {
    {-rimHalfWidth - rimGlyphBevel / 2, rimHalfHeight, true, 0}, {-rimHalfWidth + rimGlyphBevel, 0, true, 1},
    {rimHalfWidth - rimGlyphBevel, 0, false, 1},                 {rimHalfWidth + rimGlyphBevel / 2, rimHalfHeight, false, 0},
    {-rimHalfWidth - rimGlyphBevel, 0, true, 1},                 {-rimHalfWidth + rimGlyphBevel / 2, -rimHalfHeight, true, 2},
    {rimHalfWidth - rimGlyphBevel / 2, -rimHalfHeight, false, 2}, {rimHalfWidth + rimGlyphBevel, 0, false, 1},
};

// Letter i's modelview, as drawRimLetter sets it, kept on the CPU, and the
// height it is stretched by on the beat.
Affine rimLetterFrame(int32_t i, int32_t length, double t, float& stretch) {
    Affine m;
    m.translate(scene.clockworkOffset[0], scene.clockworkOffset[1], scene.clockworkOffset[2]);
    m.rotate(scene.clockworkSway, 0.5f, 1, 0);
    m.translate(scene.rimGearCenter[0], scene.rimGearCenter[1], 0);
    m.rotate(float(-12 * t + double(i) * 360 / double(length)), 0, 0, 1);
    m.translate(0, 8.9f, 0.65f);
    stretch = float(1 + 0.5 * double(show.beatLevel) * std::cos(double(i) + 8 * double(show.beatLevel)));
    return m;
}

// Whether every layer of letter i samples the font magnified all over: the
// two quads of its back and front layers, which bound the layers between.
bool rimLetterMagnified(int32_t i, int32_t length, double t, const GlyphCoords& cell,
                        const ScreenProjection& projection, const float texels[2]) {
    float stretch = 1;
    const Affine m = rimLetterFrame(i, length, t, stretch);
    const float rows[3] = {cell.bottom, cell.middle, cell.top};
    for (int j : {0, rimLayers - 1}) {
        const float z = float(j) * rimLayerSpacing;
        for (int quad = 0; quad < 2; ++quad) {
            float p[4][3], uv[4][2];
            for (int k = 0; k < 4; ++k) {
                const RimCorner& c = rimCorners[quad * 4 + k];
                m.apply(c.x, c.y * stretch, z, p[k]);
                uv[k][0] = (c.right ? cell.right : cell.left) * texels[0];
                uv[k][1] = rows[c.row] * texels[1];
            }
            if (!quadMagnified(projection, p, uv)) return false;
        }
    }
    return true;
}

void drawRimLetter(int32_t i, unsigned code, int32_t length, double t) {
    const float w = rimGlyphWidth, h = rimGlyphHeight, bevel = rimGlyphBevel;
    glLoadIdentity();
    glTranslatef(scene.clockworkOffset[0], scene.clockworkOffset[1], scene.clockworkOffset[2]);
    glRotatef(scene.clockworkSway, 0.5f, 1, 0);
    glTranslatef(scene.rimGearCenter[0], scene.rimGearCenter[1], 0);
    // Spaced evenly over the whole ring, turning with gear 3.
    glRotatef(float(-12 * t + double(i) * 360 / double(length)), 0, 0, 1);
    glTranslatef(0, 8.9f, 0.65f);
    // Each letter jumps to its own height on the beat.
    glScalef(1, float(1 + 0.5 * double(show.beatLevel) * std::cos(double(i) + 8 * double(show.beatLevel))), 1);

    const GlyphCoords cell = glyphCoords(code);
    glBegin(GL_QUADS);
    for (int j = 0; j < rimLayers; ++j) {
        const float z = float(j) * rimLayerSpacing;
        float cr, cg, cb;
        if (j < rimLayers - 1) {
            cr = float(double(gearColor[0]) * double(0.15f) * show.globalBrightness);
            cg = float(double(gearColor[1]) * double(0.15f) * show.globalBrightness);
            cb = float(double(gearColor[2]) * double(0.15f) * show.globalBrightness);
        } else { // the front layer
            cr = float(double(scene.rimColor[0]) * double(1.15f) * show.globalBrightness);
            cg = float(double(scene.rimColor[1]) * double(1.15f) * show.globalBrightness);
            cb = float(double(scene.rimColor[2]) * double(1.15f) * show.globalBrightness);
        }
        // The glyph is mapped turned by half a turn, so its top points to
        // the gear's centre; the middle of the letter is darker.
        // Some corners take the green channel in place of red, or of red
        // and blue: (g, g, g) / 4 and (g, g, b) / 4 on the middle row,
        // (g, g, b) on the edge at y = -h / 2. That is the letters' look,
        // meant as it is.
        glColor3f(cr, cg, cb);
        glTexCoord2f(cell.right, cell.bottom), glVertex3f(-w / 2 - bevel / 2, h / 2, z);
        glColor3f(cg / 4, cg / 4, cg / 4);
        glTexCoord2f(cell.right, cell.middle), glVertex3f(-w / 2 + bevel, 0, z);
        glColor3f(cr / 4, cg / 4, cb / 4);
        glTexCoord2f(cell.left, cell.middle), glVertex3f(w / 2 - bevel, 0, z);
        glColor3f(cr, cg, cb);
        glTexCoord2f(cell.left, cell.bottom), glVertex3f(w / 2 + bevel / 2, h / 2, z);

        glColor3f(cg / 4, cg / 4, cg / 4);
        glTexCoord2f(cell.right, cell.middle), glVertex3f(-w / 2 - bevel, 0, z);
        glColor3f(cg, cg, cb);
        glTexCoord2f(cell.right, cell.top), glVertex3f(-w / 2 + bevel / 2, -h / 2, z);
        glColor3f(cg, cg, cb);
        glTexCoord2f(cell.left, cell.top), glVertex3f(w / 2 - bevel / 2, -h / 2, z);
        glColor3f(cg / 4, cg / 4, cb / 4);
        glTexCoord2f(cell.left, cell.middle), glVertex3f(w / 2 + bevel, 0, z);
    }
    glEnd();
}

} // namespace

// With the font bound (textures on) and this frame's projection known (the
// swarm changes the field of view after the projection is set), a letter
// sampled magnified all over is drawn with the bilinear minification filter,
// the others with the font's trilinear one: the same samples. The letters
// keep their order, the filter changes only where the kind changes, and the
// trilinear filter is back at the end.
void drawRimText() {
    const unsigned char* text = rimTexts[scene.rimTextSlot];
    const int32_t length = scene.rimTextLength;
    const double t = frameClock.showTime;
    const bool split = show.texturesEnabled && !show.swarmOn;
    ScreenProjection projection = {};
    float texels[2] = {0, 0};
    if (split) {
        projection = screenProjection(show.fieldOfView, screen.screenHeight);
        boundTextureSize(texels);
    }
    bool bilinear = false;
    for (int32_t i = 0; i < length; ++i) {
        const unsigned code = text[i];
        if (code == 32) continue; // its slot on the ring stays empty
        if (split) {
            const bool magnified = rimLetterMagnified(i, length, t, glyphCoords(code), projection, texels);
            if (magnified != bilinear) useBilinearMinification(bilinear = magnified);
        }
        drawRimLetter(i, code, length, t);
    }
    if (bilinear) useBilinearMinification(false);
}
