/*
 * Draws font-atlas text as one textured quad per glyph, placed by the current modelview matrix.
 * The overlay formats its statistics into a buffer, then moves the pen by cumulative translations
 * and calls drawGlyph at each stop, which leaves the matrix unchanged. Texturing must already be
 * enabled, as neither function turns it on.
 */
#include "show/text.h"
#include "base/glyph_atlas.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/textures.h"

#include <cstdio>

void drawGlyph(unsigned code, float width, float height, float slant) {
    if (code == 32) return;
    const GlyphCoords cell = glyphCoords(code);
    float halfWidth = width / 2, halfHeight = height / 2;
    glBegin(GL_QUADS);
    glTexCoord2f(cell.right, cell.bottom);
    glVertex2f(halfWidth - slant, halfHeight);
    glTexCoord2f(cell.right, cell.top);
    glVertex2f(halfWidth + slant, -halfHeight);
    glTexCoord2f(cell.left, cell.top);
    glVertex2f(-halfWidth - slant, -halfHeight);
    glTexCoord2f(cell.left, cell.bottom);
    glVertex2f(-halfWidth + slant, halfHeight);
    glEnd();
}

void drawDebugOverlay() {
    float cellWidth = float(screen.screenUnit) * 0.0125f;
    float cellHeight = float(screen.screenUnit) * 0.025f;
    if (show.texturesEnabled) glBindTexture(GL_TEXTURE_2D, fontTexture);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(0.25f, 0.225f, 0.2f);

    char text[256];
    // Output beyond 255 characters is cut off but still terminated, so the loop below always ends.
    std::snprintf(text, sizeof text,
                  "*** DEBUG ***\nscreen=%d*%d\nvsync=%s\nfps=%3.1f\naverage=%3.1f\nfps min=%3.1f\nfps max=%3.1f\n%d "
                  "frame(s)\nmusic [%02d-%02d]",
                  screen.screenWidth, screen.screenHeight,
                  frameClock.swapInterval == 1 ? "on" : frameClock.swapInterval == 0 ? "off" : "driver",
                  double(frameClock.fps), double(frameClock.fpsAverage),
                  double(frameClock.fpsMin), double(frameClock.fpsMax), frameClock.framesPerSample, show.musicOrder,
                  show.musicRow);

    glLoadIdentity();
    glTranslatef(0, cellHeight * 0.65f, 0);
    int column = 0;
    for (const char* p = text; *p; ++p) {
        unsigned code = static_cast<unsigned char>(*p);
        ++column;
        // column already counts the newline. After "ab" the pen has moved two steps and column is
        // 3: three steps back plus the shared advance below return it to x = 0, one line down.
        // Code 10 still reaches drawGlyph there.
        if (code == 10) {
            glTranslatef(-float(column) * cellWidth * 0.85f, cellHeight * 0.85f, 0);
            column = 0;
        }
        glTranslatef(cellWidth * 0.85f, 0, 0);
        drawGlyph(code, cellWidth, cellHeight, 0);
    }
}
