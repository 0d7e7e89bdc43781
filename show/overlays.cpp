#include "show/overlays.h"
#include "base/angle.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/random.h"
#include "scene/textures.h"

#include <cmath>

namespace {

// A grey-ish colour from three draws, blue first; each component is
// ((r rem 112) + 144) / 256, between 33/256 and 255/256.
void randomColor() {
    float blue = float((nextRandom(0) % 112 + 144) / 256.0);
    float green = float((nextRandom(0) % 112 + 144) / 256.0);
    float red = float((nextRandom(0) % 112 + 144) / 256.0);
    glColor3f(red, green, blue);
}

void screenQuad(float right, float top, float left, float bottom) {
    glVertex2f(right, top), glVertex2f(left, top), glVertex2f(left, bottom), glVertex2f(right, bottom);
}

} // namespace

void drawNoiseBars() {
    glLoadIdentity();
    glBlendFunc(GL_SRC_COLOR, GL_DST_COLOR); // source squared plus destination squared
    const int32_t w = screen.screenWidth, h = screen.screenHeight, b = screen.noiseBarHeight;
    const float fw = float(w);
    glBegin(GL_QUADS);
    randomColor();
    // H bars, of which only the first H / b + 1 lie on the screen; the colour
    // carries over from bar to bar.
    for (int32_t i = 0; i < h; ++i) {
        const float y = float(i * b), top = float(i * b - b);
        if (nextRandom(0) % 4 != 0) {
            screenQuad(fw, top, 0, y);
            continue;
        }
        // Split in two at a multiple of 16, which may be negative: the left
        // piece then faces away and the right one covers the whole width.
        if (nextRandom(0) % 4 == 0) randomColor();
        // Below 16 pixels of width there is no column to split at (and no
        // divisor): the split falls at 0, after the same draw.
        const int32_t columns = w / 16;
        const int32_t draw = nextRandom(0);
        const float x = columns > 0 ? float((draw % columns) * 16) : 0.0f;
        glVertex2f(x, top), glVertex2f(0, top), glVertex2f(0, y), glVertex2f(x, y);
        if (nextRandom(0) % 8 == 0) randomColor();
        screenQuad(fw, top, x, y);
    }
    glEnd();
}

void drawShutter() {
    glBlendFunc(GL_SRC_COLOR, GL_SRC_ALPHA);
    double phase = (double(frameClock.showTime) - double(show.shutterStart)) * 4;
    if (phase > double(quarterTurn)) phase = double(quarterTurn);
    const int32_t half = screen.screenHeight / 2;
    const float d = float(std::sin(phase) * half);
    const float c = half > 0 ? float((1.0 / half) * d) : 0.0f; // a 1-pixel screen has no halves
    glColor4f(c, c, c, 1);
    const float fw = float(screen.screenWidth), fh = float(half);
    // The halves slide in from above and below, brightening as they close.
    glLoadIdentity();
    glTranslatef(0, float(-half + double(d)), 0);
    glBegin(GL_QUADS);
    screenQuad(fw, 0, 0, fh);
    glEnd();
    glLoadIdentity();
    glTranslatef(0, float(double(screen.screenHeight) - d), 0);
    glBegin(GL_QUADS);
    screenQuad(fw, 0, 0, fh);
    glEnd();
}

void drawFlash() {
    glBlendFunc(GL_ONE, GL_ONE);
    const float phase = float((double(frameClock.showTime) - double(show.flashStart)) * 2);
    if (phase > quarterTurn) show.flashOn = false; // this frame is still drawn
    const float c = float(1 - std::sin(double(phase)));
    glColor3f(c, c, c);
    glLoadIdentity();
    glBegin(GL_QUADS);
    screenQuad(float(screen.screenWidth), 0, 0, float(screen.screenHeight));
    glEnd();
}

void drawEmblem() {
    glLoadIdentity();
    if (show.texturesEnabled) glBindTexture(GL_TEXTURE_2D, emblemTexture);
    glBlendFunc(GL_SRC_COLOR, GL_ONE);
    glColor3f(1, 1, 1);
    glTranslatef(float(screen.screenWidth - emblemWidth - emblemMargin),
                 float(screen.screenHeight - emblemHeight - emblemMargin), 0);
    const float w = float(emblemWidth), h = float(emblemHeight);
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1), glVertex2f(w, 0);
    glTexCoord2f(0, 1), glVertex2f(0, 0);
    glTexCoord2f(0, 0), glVertex2f(0, h);
    glTexCoord2f(1, 0), glVertex2f(w, h);
    glEnd();
}

void drawScanlines() {
    glLoadIdentity();
    if (show.texturesEnabled) glBindTexture(GL_TEXTURE_2D, scanlineTexture);
    // Each pixel becomes destination x (pattern + 0.75): one 2 x 2 pattern
    // row per pixel row.
    glBlendFunc(GL_DST_COLOR, GL_SRC_ALPHA);
    glColor4f(1, 1, 1, 0.75f);
    const float w = float(screen.screenWidth), h = float(screen.screenHeight);
    const float repeat = float(double(screen.screenHeight) * 0.5);
    // The quad covers each pixel row with one texel row, sampled at its
    // centre, and each texel row is one colour: the texture's linear filter
    // gives exactly the texel there, so the nearest texel draws the same
    // pixels for a fraction of the cost. The filter goes back afterwards, as
    // the texture stays bound while F3 has textures off and then is sampled
    // anywhere.
    if (show.texturesEnabled) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0), glVertex2f(w, 0);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(0, repeat), glVertex2f(0, h);
    glTexCoord2f(1, repeat), glVertex2f(w, h);
    glEnd();
    if (show.texturesEnabled) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
}
