#include "show/ticker.h"
#include "assets/texts.h"
#include "platform/gl.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "show/state.h"
#include "show/text.h"

#include <cmath>
#include <cstring>

float tickerPitch = 0, tickerOffset = 0, barY = 0;
int32_t creditIndex = 1;
float creditLevel = 0;
bool creditShown = false;
int32_t scrollIndex = -1000;
float scrollOffset = 0, scrollStep = 0;
int32_t scrollLength = -1;

int32_t tickerTeethCount(int32_t width, int32_t unit) {
    float pitch = float(unit) * 0.025f;
    return int32_t(float(width) / pitch + 2);
}

int32_t scrollerSlotCount(int32_t width, int32_t unit) {
    float step = 0.85f * (0.02f * float(unit));
    return int32_t(float(width) / step) + 2;
}

void updateCredit(float t) {
    // Full level while cos(t) >= 0; dark for about 0.67 seconds of every 3.6.
    creditLevel = 0.625f + 0.75f * std::cos(t);
    if (creditLevel > 0.625f) creditLevel = 0.625f;
    if (creditLevel < 0) {
        if (creditShown) {
            creditIndex += 3;
            if (creditIndex > 13) creditIndex = 1;
            creditShown = false;
        }
        creditLevel = 0;
    } else {
        creditShown = true;
    }
}

namespace {

int32_t creditLengths[16]; // the credit table's text lengths, slot 0 the ring

int32_t textLength(const unsigned char* text) { return int32_t(std::strlen(reinterpret_cast<const char*>(text))); }

// The texts are constant: they are measured once, in the first frame.
void measureTexts() {
    if (scrollLength >= 0) return;
    scrollLength = textLength(scrollText);
    for (int32_t k = 0; k < 16; ++k) creditLengths[k] = textLength(creditTable[k]);
}

} // namespace

void updateScroller(float t, int32_t width, int32_t unit) {
    measureTexts();
    const float u = float(unit);
    scrollStep = 0.85f * (0.02f * u);
    const int32_t m = int32_t(float(width) / scrollStep) + 2;
    float previous = scrollOffset;
    scrollOffset = std::fmod(t * 0.125f * u, scrollStep);
    if (scrollIndex < -m - 4) scrollIndex = -m - 4; // the first frame starts at the right edge
    if (scrollOffset < previous) scrollIndex += 1;  // wrapped: the text moved one slot left
    if (scrollIndex > scrollLength) scrollIndex = -m;
}

namespace {

// A row of n teeth, the first one pitch right of x0; `band` is the y of the
// edge they stand on and `free` the y of their free edge.
void teethRow(float x0, float band, float free, float bandHalf, float freeHalf, int32_t n, bool upper) {
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int32_t k = 1; k <= n; ++k) {
        float x = x0 + float(k) * tickerPitch;
        if (upper) { // band above, corners right-top first
            glVertex2f(x + bandHalf, band);
            glVertex2f(x - bandHalf, band);
            glVertex2f(x - freeHalf, free);
            glVertex2f(x + freeHalf, free);
        } else { // free edge above
            glVertex2f(x + freeHalf, free);
            glVertex2f(x - freeHalf, free);
            glVertex2f(x - bandHalf, band);
            glVertex2f(x + bandHalf, band);
        }
    }
    glEnd();
}

void band(float y, float u) {
    glLoadIdentity();
    glTranslatef(0, y, 0);
    glBegin(GL_QUADS);
    glVertex2f(float(screenWidth), 0);
    glVertex2f(0, 0);
    glVertex2f(0, 0.01f * u);
    glVertex2f(float(screenWidth), 0.01f * u);
    glEnd();
}

void gear(unsigned list, float x, float y, float degrees) {
    glLoadIdentity();
    glTranslatef(x, y, 0);
    glRotatef(degrees, 0, 0, 1);
    glCallList(list);
}

void drawFilmStrip(float t, float u) {
    tickerPitch = u * 0.025f;
    tickerOffset = std::fmod(t * tickerPitch, tickerPitch);
    const int32_t n = tickerTeethCount(screenWidth, screenUnit);
    barY = float(screenHeight) - u * 0.07125f;
    const float p = tickerPitch;

    glColor3f(0.1f, 0.1f, 0.1f);
    band(barY + 0.06325f * u, u); // lower band: the bottom 0.008u of the screen
    // Upper teeth move right by one pitch per unit of t, wide side on the band.
    teethRow(tickerOffset - 2 * p - 0.000625f * u, 0.01f * u, 0.02f * u, 0.007f * u, 0.004f * u, n, true);
    gear(8, float(screenWidth) - 0.0525f * u, 0.0525f * u, t * 36 - 11);
    band(0, u);
    // Lower teeth move left, wide side down on the lower band.
    const float lowerY = barY + 0.05325f * u;
    teethRow(-tickerOffset - p + 0.00475f * u, lowerY + 0.01f * u, lowerY, 0.007f * u, 0.004f * u, n, false);
    gear(9, 0.075f * u, barY, t * 27.69231f + 11.5f);
    gear(10, 0.075f * u + 0.0775f * u, barY - 0.0405f * u, -t * 45 - 8);
    gear(11, 0.05f * u, 0.04f * u, t * 60 - 9.5f);
}

// The ring text stands on a circle around gear 9, tops towards the hub.
void drawTextRing(float t, float u) {
    const int32_t ringLength = creditLengths[0];
    glColor3f(0.3f, 0.25f, 0.2f);
    for (int32_t i = 0; i < ringLength; ++i) {
        glLoadIdentity();
        glTranslatef(0.075f * u, barY, 0);
        glRotatef(t * 30 - float(i * 360) / float(ringLength), 0, 0, 1);
        glTranslatef(0, 0.0425f * u, 0);
        drawGlyph(creditTable[0][i], 0.012f * u, 0.0125f * u, -0.000625f * u);
    }
}

// One credit line centred on x = 0.075u; `advance` is the glyph step per
// screen unit.
void creditLine(int32_t slot, float advance, float y, float width, float height, float slant) {
    const int32_t u = screenUnit;
    const unsigned char* text = creditTable[slot];
    const int32_t length = creditLengths[slot];
    for (int32_t i = 0; i < length; ++i) {
        glLoadIdentity();
        glTranslatef(0.075f * float(u) - float((length - 1) * u) * advance * 0.5f + float(i * u) * advance, y, 0);
        drawGlyph(text[i], width, height, slant);
    }
}

void drawCredits(float t, float u) {
    updateCredit(t);
    const float level = creditLevel; // still drawn at 0, black
    glColor3f(0.75f * level, 0.375f * level, 0.5f * level);
    creditLine(creditIndex, 0.007f, barY - 0.015f * u, 0.0075f * u, 0.0125f * u, 0);
    glColor3f(level, level, level);
    creditLine(creditIndex + 1, 0.013f, barY, 0.015f * u, 0.02f * u, 0.001f * u);
    creditLine(creditIndex + 2, 0.007f, barY + 0.013f * u, 0.0075f * u, 0.0125f * u, 0);
}

// Two quads, the glyph cell split at its middle row, each half stretched to
// sh, around the modelview origin (the glyph's baseline centre). The colours
// vary over each quad, so how the GL splits a quad into triangles shows;
// each glyph keeps its own modelview and batch, as the GL is given them.
void scrollerGlyph(unsigned code, float w, float sh, float r, float g, float b) {
    GlyphCell cell = glyphCell(code);
    const float right = cell.s + 0.062f, left = cell.s + 0.0005f;
    const float middle = -cell.t - 0.03125f, bottom = -cell.t - 0.062f, top = -cell.t - 0.0005f;
    glBegin(GL_QUADS);
    glColor3f(g, g, g); // green in all three channels, as the piece was tuned
    glTexCoord2f(right, bottom);
    glVertex3f(0.5f * w, sh, 0);
    glColor3f(0.2f * r, 0.2f * g, 0.2f * b);
    glTexCoord2f(right, middle);
    glVertex3f(0.5f * w, 0, 0);
    glTexCoord2f(left, middle);
    glVertex3f(-0.5f * w, 0, 0);
    glColor3f(0, 0, 0);
    glTexCoord2f(left, bottom);
    glVertex3f(-0.5f * w, sh, 0);

    glColor3f(0.2f * r, 0.2f * g, 0.2f * b);
    glTexCoord2f(right, middle);
    glVertex3f(0.5f * w, 0, 0);
    glColor3f(2 * r, 2 * g, 2 * b);
    glTexCoord2f(right, top);
    glVertex3f(0.5f * w, -sh, 0);
    glColor3f(r, g, b);
    glTexCoord2f(left, top);
    glVertex3f(-0.5f * w, -sh, 0);
    glColor3f(0.2f * r, 0.2f * g, 0.2f * b);
    glTexCoord2f(left, middle);
    glVertex3f(-0.5f * w, 0, 0);
    glEnd();
}

void drawScroller(float t, float u) {
    const float w = 0.02f * u, h = 0.04f * u;
    updateScroller(t, screenWidth, screenUnit);
    const int32_t m = scrollerSlotCount(screenWidth, screenUnit);
    for (int32_t i = 0; i < m; ++i) {
        int32_t j = scrollIndex + i;
        unsigned code = (j >= 0 && j < scrollLength) ? scrollText[j] : 32u;
        if (code == 32) continue;
        float r = 0.375f, g = 0.375f, b = 0.375f;
        if (isControl(code)) r = 0.5f, g = 0.2f, b = 0.1f;
        if (isLetterOrDigit(code)) r = 0.25f, g = 0.375f, b = 0.5f;
        // The leftmost nine slots are black, slots 9 to 12 fade in.
        float f = float(i - 8) * 0.2f;
        if (f > 1) f = 1;
        r *= f, g *= f, b *= f;
        float phase = 2 * t + float(j) * 3.1415927f / 180.0f * 8.0f; // 8 degrees per character
        float c = std::cos(phase), s = std::sin(phase);
        float y = barY + 0.02f * u - 0.02f * u * c;
        float stretch = 0.5f + 0.125f * c;
        glLoadIdentity();
        glTranslatef(float(i) * scrollStep - scrollOffset + 0.01f * u * s, y, 0);
        glRotatef(9 * s, 0, 0, 1);
        scrollerGlyph(code, w, stretch * h, r, g, b);
    }
}

} // namespace

void drawTickerBar() {
    const float t = showTime;
    const float u = float(screenUnit);
    measureTexts();
    glBlendFunc(GL_ONE, GL_ONE); // black adds nothing
    drawFilmStrip(t, u);
    glEnable(GL_TEXTURE_2D);
    drawTextRing(t, u);
    drawCredits(t, u);
    if (scrollerOn) drawScroller(t, u);
    glDisable(GL_TEXTURE_2D);
}
