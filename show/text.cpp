#include "show/text.h"
#include "platform/gl.h"
#include "scene/textures.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "show/state.h"

#include <cstdio>

GlyphCell glyphCell(unsigned code) {
    unsigned column = code % 16;
    return {float(column) / 16.0f, float(code - column) / 256.0f};
}

void drawGlyph(unsigned code, float width, float height, float slant) {
    if (code == 32) return;
    GlyphCell cell = glyphCell(code);
    float halfWidth = width / 2, halfHeight = height / 2;
    glBegin(GL_QUADS);
    glTexCoord2f(cell.s + 0.062f, -cell.t - 0.062f);
    glVertex2f(halfWidth - slant, halfHeight);
    glTexCoord2f(cell.s + 0.062f, -cell.t - 0.0005f);
    glVertex2f(halfWidth + slant, -halfHeight);
    glTexCoord2f(cell.s + 0.0005f, -cell.t - 0.0005f);
    glVertex2f(-halfWidth - slant, -halfHeight);
    glTexCoord2f(cell.s + 0.0005f, -cell.t - 0.062f);
    glVertex2f(-halfWidth + slant, halfHeight);
    glEnd();
}

void drawDebugOverlay() {
    float cellWidth = float(screenUnit) * 0.0125f;
    float cellHeight = float(screenUnit) * 0.025f;
    if (texturesEnabled) glBindTexture(GL_TEXTURE_2D, fontTexture);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(0.25f, 0.225f, 0.2f);

    char text[256];
    std::snprintf(text, sizeof text,
                  "*** DEBUG ***\nscreen=%d*%d\nfps=%3.1f\naverage=%3.1f\nfps min=%3.1f\nfps max=%3.1f\n%d "
                  "frame(s)\nmusic [%02d-%02d]",
                  screenWidth, screenHeight, double(fps), double(fpsAverage), double(fpsMin), double(fpsMax),
                  framesPerSample, musicOrder, musicRow);

    glLoadIdentity();
    glTranslatef(0, cellHeight * 0.65f, 0);
    int column = 0;
    for (const char* p = text; *p; ++p) {
        unsigned code = static_cast<unsigned char>(*p);
        ++column;
        if (code == 10) {
            glTranslatef(-float(column) * cellWidth * 0.85f, cellHeight * 0.85f, 0);
            column = 0;
        }
        glTranslatef(cellWidth * 0.85f, 0, 0);
        drawGlyph(code, cellWidth, cellHeight, 0);
    }
}
