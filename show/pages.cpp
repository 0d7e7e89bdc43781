#include "show/pages.h"
#include "platform/gl.h"
#include "scene/affine.h"
#include "shell/clock.h"
#include "show/state.h"
#include "show/text.h"

#include <cmath>

const float pageGlyphHalf = 0.1f;
const float pageDepth = -8.0f;

int32_t pageLength = 0, pageLineCount = 0, pageLongestLine = 0, pageColumn = 0, pageLine = -1, typedCount = 0;
float pageStartTime = 0, pagePenX = 0, pagePenY = 0;

void startPage() {
    pageLength = 0;
    while (pageText && pageText[pageLength]) ++pageLength;
    typedCount = 0;
    pageStartTime = showTime;
    pageLineCount = 0;
    pageLongestLine = 0;
    pageColumn = 0;
    for (int32_t i = 0; i < pageLength; ++i) {
        if (pageText[i] == 13) {
            if (pageColumn > pageLongestLine) pageLongestLine = pageColumn;
            ++pageLineCount;
            pageColumn = 0;
        } else {
            ++pageColumn;
        }
    }
    if (pageColumn > pageLongestLine) pageLongestLine = pageColumn;
    globalBrightness = 1;
}

void updateTypedCount() {
    typedCount = int32_t((showTime - pageStartTime) * 20.0f) - 10;
    if (typedCount > pageLength) typedCount = pageLength;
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
void glyphQuad(const Affine& m, GlyphCell cell, float h, float z) {
    glTexCoord2f(cell.s + 0.062f, -cell.t - 0.0005f);
    m.vertex(h, 2 * h, z);
    glTexCoord2f(cell.s + 0.0005f, -cell.t - 0.0005f);
    m.vertex(-h, 2 * h, z);
    glTexCoord2f(cell.s + 0.0005f, -cell.t - 0.062f);
    m.vertex(-h, -2 * h, z);
    glTexCoord2f(cell.s + 0.062f, -cell.t - 0.062f);
    m.vertex(h, -2 * h, z);
}

} // namespace

void drawPage() {
    const float h = pageGlyphHalf;
    const float g = globalBrightness;
    pageLine = -1;
    // Every page places its pen at its first CR; this fixed start only
    // matters for a page that does not begin with one.
    pagePenX = 0;
    pagePenY = 0;
    updateTypedCount();
    // The page tilt, then the offset of the page block.
    Affine page;
    page.rotate(-25.0f, 1, 1, 0);
    page.translate(-2.5f, 2.25f, 1.5f);
    // Every glyph's modelview is applied here, so the whole page is one batch.
    glLoadIdentity();
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < typedCount; ++i) {
        float phase = float(pageColumn) * 0.02f + showTime; // +0.1 per character along a line
        unsigned code = pageText[i];
        float face[3];
        faceColor(code, phase, face);
        if (code == 13) {
            pageLine += 1;
            pageColumn = 0;
            pagePenX = -(float(pageLongestLine) * h * 1.75f) * 0.5f;
            pagePenY = float(pageLineCount) * h * 1.75f - float(pageLine) * h * 3.5f;
            continue;
        }
        pagePenX += h * 1.75f;
        if (code != 32) {
            // The newest character is brightest; each older one is 0.02
            // darker, down to the floor 21 characters back.
            float shade = 0.5f - float(typedCount - i) * 0.02f;
            if (shade < 0.08f) shade = 0.08f;

            Affine glyph = page;
            glyph.translate(pagePenX, pagePenY, pageDepth + std::sin(phase));
            glyph.rotate(30.0f * std::cos(phase), 0, -1, 0);

            // Ten dim back layers from z = -0.15 to 0.075, then the face.
            GlyphCell cell = glyphCell(code);
            glColor3f(shade * g, 0.625f * shade * g, 0.075f * g);
            for (int k = 0; k < 10; ++k) glyphQuad(glyph, cell, h, float(k) * 0.025f - 0.15f);
            glColor3f(face[0] * g, face[1] * g, face[2] * g);
            glyphQuad(glyph, cell, h, 0.15f);
        }
        pageColumn += 5; // spaces count, CRs do not
    }
    glEnd();
}
