#include "scene/rim_text.h"
#include "assets/texts.h"
#include "base/glyph_atlas.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/display_lists.h"
#include "scene/state.h"

#include <cmath>
#include <cstring>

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

void drawRimText() {
    const unsigned char* text = rimTexts[scene.rimTextSlot];
    const int32_t length = scene.rimTextLength;
    const float w = rimGlyphWidth, h = rimGlyphHeight, bevel = rimGlyphBevel;
    const double t = frameClock.showTime;
    for (int32_t i = 0; i < length; ++i) {
        const unsigned code = text[i];
        if (code == 32) continue; // its slot on the ring stays empty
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
}
