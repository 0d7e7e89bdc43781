#include "show/ticker.h"
#include "assets/texts.h"
#include "base/angle.h"
#include "base/glyph_atlas.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/display_lists.h"
#include "show/state.h"
#include "show/text.h"

#include <cmath>
#include <cstring>

namespace {

// The layout, in screen units: each size below is that many times
// screenUnit pixels.
// The film strip: a dark band along the top and one along the bottom, each
// with a row of teeth.
constexpr float toothPitch = 0.025f;         // from tooth to tooth
constexpr float bandHeight = 0.01f;
constexpr float toothFreeEdge = 0.02f;       // y of the upper teeth's free edge
constexpr float toothBandHalf = 0.007f;      // half width where a tooth meets its band
constexpr float toothFreeHalf = 0.004f;      // half width at its free edge
constexpr float upperTeethBack = 0.000625f;  // the rows' shifts along x
constexpr float lowerTeethOn = 0.00475f;
// barY, the line the text ring, the credits and the scroller are laid on, is
// this far above the screen's bottom edge.
constexpr float barAboveBottom = 0.07125f;
constexpr float lowerBandBelowBar = 0.06325f;  // its top: the band covers the bottom 0.008 of the screen
constexpr float lowerTeethBelowBar = 0.05325f; // their free edge, a band's height above it
// The gears (display lists 8 to 11, tickerCornerGearList to tickerLeftGearList)
// and the ring of text around gear 9.
constexpr float cornerGearInset = 0.0525f;   // gear 8, from the top-right corner in x and y
constexpr float ringHubX = 0.075f;           // gear 9 on barY: the ring's hub and the credits' centre
constexpr float secondGearOffset[2] = {0.0775f, -0.0405f}; // gear 10, from gear 9
constexpr float leftGear[2] = {0.05f, 0.04f};  // gear 11, from the top-left corner
constexpr float ringRadius = 0.0425f;
constexpr float ringGlyph[3] = {0.012f, 0.0125f, -0.000625f}; // width, height, slant
// The credits: three lines centred on ringHubX, the middle one on barY.
struct CreditLineLayout {
    float advance;            // glyph to glyph
    float y;                  // from barY
    float width, height, slant;
};
constexpr CreditLineLayout creditLines[3] = {
    {0.007f, -0.015f, 0.0075f, 0.0125f, 0},
    {0.013f, 0, 0.015f, 0.02f, 0.001f},
    {0.007f, 0.013f, 0.0075f, 0.0125f, 0},
};
// The scroller: glyphs of scrollerGlyphWidth x scrollerGlyphHeight, a slot
// of scrollerAdvance glyph widths each, riding up to scrollerWave above and
// below barY + scrollerWave and swaying scrollerSway along x.
constexpr float scrollerGlyphWidth = 0.02f, scrollerGlyphHeight = 0.04f;
constexpr float scrollerAdvance = 0.85f;
constexpr float scrollerWave = 0.02f, scrollerSway = 0.01f;
constexpr float scrollerSpeed = 0.125f;      // per unit of showTime

float toothPitchOf(int32_t unit) { return float(unit) * toothPitch; }
float scrollStepOf(int32_t unit) { return scrollerAdvance * (scrollerGlyphWidth * float(unit)); }

// The credits: triples of lines from slot 1 on, each lit at full level and
// swinging down out of sight once per turn of showTime.
constexpr float creditFullLevel = 0.625f, creditSwing = 0.75f;
constexpr int32_t firstCreditIndex = 1, lastCreditIndex = 13, creditLinesShown = 3;

} // namespace

int32_t tickerTeethCount(int32_t width, int32_t unit) { return int32_t(float(width) / toothPitchOf(unit) + 2); }

int32_t scrollerSlotCount(int32_t width, int32_t unit) { return int32_t(float(width) / scrollStepOf(unit)) + 2; }

void updateCredit(float t) {
    // Full level while cos(t) >= 0; dark for about 0.67 seconds of every 3.6.
    director.creditLevel = creditFullLevel + creditSwing * std::cos(t);
    if (director.creditLevel > creditFullLevel) director.creditLevel = creditFullLevel;
    if (director.creditLevel < 0) {
        if (director.creditShown) {
            director.creditIndex += creditLinesShown;
            if (director.creditIndex > lastCreditIndex) director.creditIndex = firstCreditIndex;
            director.creditShown = false;
        }
        director.creditLevel = 0;
    } else {
        director.creditShown = true;
    }
}

namespace {

int32_t textLength(const unsigned char* text) { return int32_t(std::strlen(reinterpret_cast<const char*>(text))); }

// The texts are constant: they are measured once, in the first frame.
void measureTexts() {
    if (director.scrollLength >= 0) return;
    director.scrollLength = textLength(scrollText);
    for (int32_t k = 0; k < 16; ++k) director.creditLengths[k] = textLength(creditTable[k]);
}

} // namespace

void updateScroller(float t, int32_t width, int32_t unit) {
    measureTexts();
    const float u = float(unit);
    director.scrollStep = scrollStepOf(unit);
    const int32_t m = scrollerSlotCount(width, unit);
    float previous = director.scrollOffset;
    director.scrollOffset = std::fmod(t * scrollerSpeed * u, director.scrollStep);
    if (director.scrollIndex < -m - 4) director.scrollIndex = -m - 4; // the first frame starts at the right edge
    if (director.scrollOffset < previous) director.scrollIndex += 1;  // wrapped: the text moved one slot left
    if (director.scrollIndex > director.scrollLength) director.scrollIndex = -m;
}

namespace {

// A row of n teeth, the first one pitch right of x0; `band` is the y of the
// edge they stand on and `free` the y of their free edge.
void teethRow(float x0, float band, float free, float bandHalf, float freeHalf, int32_t n, bool upper) {
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int32_t k = 1; k <= n; ++k) {
        float x = x0 + float(k) * director.tickerPitch;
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
    glVertex2f(float(screen.screenWidth), 0);
    glVertex2f(0, 0);
    glVertex2f(0, bandHeight * u);
    glVertex2f(float(screen.screenWidth), bandHeight * u);
    glEnd();
}

void gear(DisplayList list, float x, float y, float degrees) {
    glLoadIdentity();
    glTranslatef(x, y, 0);
    glRotatef(degrees, 0, 0, 1);
    glCallList(list);
}

void drawFilmStrip(float t, float u) {
    director.tickerPitch = toothPitchOf(screen.screenUnit);
    director.tickerOffset = std::fmod(t * director.tickerPitch, director.tickerPitch);
    const int32_t n = tickerTeethCount(screen.screenWidth, screen.screenUnit);
    director.barY = float(screen.screenHeight) - u * barAboveBottom;
    const float p = director.tickerPitch;
    const float bandHalf = toothBandHalf * u, freeHalf = toothFreeHalf * u;

    glColor3f(0.1f, 0.1f, 0.1f);
    band(director.barY + lowerBandBelowBar * u, u);
    // Upper teeth move right by one pitch per unit of t, wide side on the band.
    teethRow(director.tickerOffset - 2 * p - upperTeethBack * u, bandHeight * u, toothFreeEdge * u, bandHalf, freeHalf, n,
             true);
    gear(tickerCornerGearList, float(screen.screenWidth) - cornerGearInset * u, cornerGearInset * u, t * 36 - 11);
    band(0, u);
    // Lower teeth move left, wide side down on the lower band.
    const float lowerY = director.barY + lowerTeethBelowBar * u;
    teethRow(-director.tickerOffset - p + lowerTeethOn * u, lowerY + bandHeight * u, lowerY, bandHalf, freeHalf, n, false);
    gear(tickerRingGearList, ringHubX * u, director.barY, t * 27.69231f + 11.5f);
    gear(tickerSecondGearList, ringHubX * u + secondGearOffset[0] * u, director.barY + secondGearOffset[1] * u, -t * 45 - 8);
    gear(tickerLeftGearList, leftGear[0] * u, leftGear[1] * u, t * 60 - 9.5f);
}

// The ring text stands on a circle around gear 9, tops towards the hub.
void drawTextRing(float t, float u) {
    const int32_t ringLength = director.creditLengths[0];
    glColor3f(0.3f, 0.25f, 0.2f);
    for (int32_t i = 0; i < ringLength; ++i) {
        glLoadIdentity();
        glTranslatef(ringHubX * u, director.barY, 0);
        glRotatef(t * 30 - float(i * 360) / float(ringLength), 0, 0, 1);
        glTranslatef(0, ringRadius * u, 0);
        drawGlyph(creditTable[0][i], ringGlyph[0] * u, ringGlyph[1] * u, ringGlyph[2] * u);
    }
}

// Credit line k (0 to 2) of the triple: the text of slot `slot`, centred on
// x = ringHubX.
void creditLine(int32_t k, int32_t slot) {
    const CreditLineLayout& line = creditLines[k];
    const int32_t u = screen.screenUnit;
    const float fu = float(u);
    const float y = director.barY + line.y * fu;
    const unsigned char* text = creditTable[slot];
    const int32_t length = director.creditLengths[slot];
    for (int32_t i = 0; i < length; ++i) {
        glLoadIdentity();
        glTranslatef(ringHubX * fu - float((length - 1) * u) * line.advance * 0.5f + float(i * u) * line.advance, y, 0);
        drawGlyph(text[i], line.width * fu, line.height * fu, line.slant * fu);
    }
}

void drawCredits(float t) {
    updateCredit(t);
    const float level = director.creditLevel; // still drawn at 0, black
    glColor3f(0.75f * level, 0.375f * level, 0.5f * level);
    creditLine(0, director.creditIndex);
    glColor3f(level, level, level);
    creditLine(1, director.creditIndex + 1);
    creditLine(2, director.creditIndex + 2);
}

// Two quads, the glyph cell split at its middle row, each half stretched to
// sh, around the modelview origin (the glyph's baseline centre). The colours
// vary over each quad, so how the GL splits a quad into triangles shows;
// each glyph keeps its own modelview and batch, as the GL is given them.
void scrollerGlyph(unsigned code, float w, float sh, float r, float g, float b) {
    const GlyphCoords cell = glyphCoords(code);
    glBegin(GL_QUADS);
    glColor3f(g, g, g); // green in all three channels, as the piece was tuned
    glTexCoord2f(cell.right, cell.bottom);
    glVertex3f(0.5f * w, sh, 0);
    glColor3f(0.2f * r, 0.2f * g, 0.2f * b);
    glTexCoord2f(cell.right, cell.middle);
    glVertex3f(0.5f * w, 0, 0);
    glTexCoord2f(cell.left, cell.middle);
    glVertex3f(-0.5f * w, 0, 0);
    glColor3f(0, 0, 0);
    glTexCoord2f(cell.left, cell.bottom);
    glVertex3f(-0.5f * w, sh, 0);

    glColor3f(0.2f * r, 0.2f * g, 0.2f * b);
    glTexCoord2f(cell.right, cell.middle);
    glVertex3f(0.5f * w, 0, 0);
    glColor3f(2 * r, 2 * g, 2 * b);
    glTexCoord2f(cell.right, cell.top);
    glVertex3f(0.5f * w, -sh, 0);
    glColor3f(r, g, b);
    glTexCoord2f(cell.left, cell.top);
    glVertex3f(-0.5f * w, -sh, 0);
    glColor3f(0.2f * r, 0.2f * g, 0.2f * b);
    glTexCoord2f(cell.left, cell.middle);
    glVertex3f(-0.5f * w, 0, 0);
    glEnd();
}

void drawScroller(float t, float u) {
    const float w = scrollerGlyphWidth * u, h = scrollerGlyphHeight * u;
    updateScroller(t, screen.screenWidth, screen.screenUnit);
    const int32_t m = scrollerSlotCount(screen.screenWidth, screen.screenUnit);
    for (int32_t i = 0; i < m; ++i) {
        int32_t j = director.scrollIndex + i;
        unsigned code = (j >= 0 && j < director.scrollLength) ? scrollText[j] : 32u;
        if (code == 32) continue;
        float r = 0.375f, g = 0.375f, b = 0.375f;
        if (isControl(code)) r = 0.5f, g = 0.2f, b = 0.1f;
        if (isLetterOrDigit(code)) r = 0.25f, g = 0.375f, b = 0.5f;
        // The leftmost nine slots are black, slots 9 to 12 fade in.
        float f = float(i - 8) * 0.2f;
        if (f > 1) f = 1;
        r *= f, g *= f, b *= f;
        float phase = 2 * t + degreesToRadians(float(j)) * 8.0f; // 8 degrees per character
        float c = std::cos(phase), s = std::sin(phase);
        float y = director.barY + scrollerWave * u - scrollerWave * u * c;
        float stretch = 0.5f + 0.125f * c;
        glLoadIdentity();
        glTranslatef(float(i) * director.scrollStep - director.scrollOffset + scrollerSway * u * s, y, 0);
        glRotatef(9 * s, 0, 0, 1);
        scrollerGlyph(code, w, stretch * h, r, g, b);
    }
}

} // namespace

void drawTickerBar() {
    const float t = frameClock.showTime;
    const float u = float(screen.screenUnit);
    measureTexts();
    glBlendFunc(GL_ONE, GL_ONE); // black adds nothing
    drawFilmStrip(t, u);
    glEnable(GL_TEXTURE_2D);
    drawTextRing(t, u);
    drawCredits(t);
    if (show.scrollerOn) drawScroller(t, u);
    glDisable(GL_TEXTURE_2D);
}
