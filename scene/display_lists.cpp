#include "scene/display_lists.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/geometry.h"

const float gearRadii[7] = {5, 3, 10, 2, 3, 4, 12};
const float gearColor[3] = {0.45f, 0.4f, 0.35f}, gearShade = 0.1f;
const float starColor[3] = {0.75f, 0.625f, 0.5f}, starShade = 0.25f;
const float boltColor[3] = {0.45f, 0.425f, 0.375f}, boltShade = 0.125f;

namespace {

// While the clockwork lists are compiled, the builders' primitives go into
// one GL_QUADS batch per placed piece, a triangle as a quad whose last corner
// repeats its third. The faces, their order, corner orders and colours stay
// as the builders give them, and each triangle covers the same pixels; a
// list then replays a few draws instead of one per bolt face, which matters
// to a software renderer. The batch is closed before every placement and at
// the end of the list.
struct QuadBatch {
    bool open = false;
    unsigned mode = 0; // primitive the builder began
    int corners = 0;   // corners of the builder's current triangle
};
QuadBatch batch;

void batchBegin(unsigned mode) {
    if (!batch.open) glBegin(GL_QUADS);
    batch.open = true;
    batch.mode = mode;
    batch.corners = 0;
}
void batchColor(float r, float g, float b) { glColor3f(r, g, b); }
void batchVertex(float x, float y, float z) {
    glVertex3f(x, y, z);
    if (batch.mode == GL_TRIANGLES && ++batch.corners == 3) {
        glVertex3f(x, y, z);
        batch.corners = 0;
    }
}
void batchEnd() {}
const VertexSink quadBatchSink = {batchBegin, batchColor, batchVertex, batchEnd};

void closeBatch() {
    if (batch.open) glEnd();
    batch.open = false;
}
void translate(float x, float y, float z) {
    closeBatch();
    glTranslatef(x, y, z);
}
void rotate(float degrees) {
    closeBatch();
    glRotatef(degrees, 0, 0, 1);
}

void gear(float teeth, float root, float tip, float inner, float hub, float band, float faceZ, float tipZ,
          float recessZ) {
    drawGear(teeth, root, tip, inner, hub, band, faceZ, tipZ, recessZ, gearColor[0], gearColor[1], gearColor[2],
             gearShade);
}
void star(float size) { drawTriStar(true, size, 0.125f, starColor[0], starColor[1], starColor[2], starShade); }
void bolt(float nut, float stud, float halfLength, float studHeight) {
    drawBolt(nut, stud, halfLength, studHeight, boltColor[0], boltColor[1], boltColor[2], boltShade);
}

// Every piece is placed by a chain of translations and rotations inside the
// list; the last of them is not undone.
void gearOne() {
    const float r1 = gearRadii[0];
    gear(15, r1, r1 + 0.75f, r1 * 0.5f, 0, 0.5f, 0.75f, 0.5f, 0.5f);
    for (int k = 0; k < 3; ++k) { // stars turned 0, 120, 240 degrees
        translate(0, 3.2f, 0.625f);
        star(1.0f);
        translate(0, -3.2f, -0.625f);
        rotate(120);
    }
    rotate(-180); // bolts turned 180, 300, 60 degrees
    for (int k = 0; k < 3; ++k) {
        translate(0, 3.5f, 0.625f);
        bolt(0.625f, 0.25f, 0.2f, 0.125f);
        if (k == 2) break;
        translate(0, -3.5f, -0.625f);
        rotate(120);
    }
}

void gearTwo() {
    const float r2 = gearRadii[1];
    gear(10, r2, r2 + 0.75f, r2 * 0.235f, 0, 0.25f, 0.75f, 0.5f, 0.5f);
    translate(0, 0, 0.5f);
    star(r2 - 0.25f);
    translate(0, 0, -0.5f);
    rotate(60); // bolts turned 60, 180, 300 degrees
    for (int k = 0; k < 3; ++k) {
        translate(0, 2.05f, 0.75f);
        bolt(0.4f, 0.2f, 0.1f, 0.1f);
        if (k == 2) break;
        translate(0, -2.05f, -0.75f);
        rotate(120);
    }
}

void gearThree() {
    const float r3 = gearRadii[2];
    gear(30, r3, r3 + 0.75f, r3 - 2, r3 - 2.75f, 0.25f, 0.75f, 0.5f, 0.625f);
    // The z offset of the first translation stays for all three stars.
    translate(0, 8.65f, 0.625f);
    star(1.0f);
    for (int k = 0; k < 2; ++k) {
        translate(0, -8.65f, 0);
        rotate(120);
        translate(0, 8.65f, 0);
        star(1.0f);
    }
}

void gearFour() {
    const float r4 = gearRadii[3];
    gear(7, r4, r4 + 0.75f, r4 - 0.75f, 0, 0.25f, 0.75f, 0.5f, 0.625f);
}

void gearFive() {
    const float r5 = gearRadii[4];
    gear(14, r5, r5 + 0.5f, r5 - 1, 0, 0.25f, 0.75f, 0.5f, 0.5f);
    rotate(6.5f);
    translate(0, 2.35f, 0.625f);
    for (int k = 0; k < 7; ++k) { // bolts turned 6.5 + k x 51.42857 degrees, k = 1 to 7
        translate(0, -2.35f, 0);
        rotate(51.42857f);
        translate(0, 2.35f, 0);
        bolt(0.3f, 0.125f, 0.125f, 0.1f);
    }
}

void gearSix() {
    const float r6 = gearRadii[5];
    gear(12, r6, r6 + 0.75f, r6 - 1.25f, 0, 0.25f, 0.75f, 0.5f, 0.625f);
    rotate(22.5f);
    translate(0, r6 - 0.8f, 0.75f);
    bolt(0.35f, 0.125f, 0.1f, 0.1f);
    for (int k = 0; k < 5; ++k) {
        translate(0, 0.8f - r6, 0);
        rotate(60);
        translate(0, r6 - 0.8f, 0);
        bolt(0.35f, 0.125f, 0.1f, 0.1f);
    }
}

void gearSeven() {
    const float r7 = gearRadii[6];
    gear(60, r7, r7 + 0.25f, r7 - 1, r7 - 1.5f, 0.2f, 1.5f, 1.375f, 1.25f);
}

// The ticker's flat gears, sized in screen units.
float units(float factor) { return float(double(factor) * double(float(screen.screenUnit))); }
void tickerGear(float teeth, float root, float tip, float inner) {
    drawFlatGear(teeth, units(root), units(tip), units(inner), 0.1f, 0.1f, 0.1f);
}

// Black at the top-right and bottom-left corners, a bright band across the
// middle, warm on the right and cool on the left.
void backdrop() {
    const float w = float(screen.screenWidth), h = float(screen.screenHeight), mid = float(screen.screenHeight / 2);
    glBlendFunc(GL_SRC_COLOR, GL_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 1), glVertex2f(w, 0);
    glColor4f(0.1f, 0, 0.3f, 1), glVertex2f(0, 0);
    glColor4f(0.4f, 0.5f, 0.6f, 1), glVertex2f(0, mid);
    glColor4f(0.6f, 0.5f, 0.4f, 1), glVertex2f(w, mid);
    glColor4f(0.6f, 0.5f, 0.4f, 1), glVertex2f(w, mid);
    glColor4f(0.4f, 0.5f, 0.6f, 1), glVertex2f(0, mid);
    glColor4f(0, 0, 0, 1), glVertex2f(0, h);
    glColor4f(0.3f, 0, 0.1f, 1), glVertex2f(w, h);
    glEnd();
}

// Black with alpha 0 at the screen edge and 1 letterboxHeight pixels in:
// each pixel becomes destination x alpha.
void letterbox() {
    const float w = float(screen.screenWidth), h = float(screen.screenHeight), l = float(screen.letterboxHeight);
    glLoadIdentity();
    glBlendFunc(GL_SRC_COLOR, GL_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0), glVertex2f(w, 0);
    glColor4f(0, 0, 0, 0), glVertex2f(0, 0);
    glColor4f(0, 0, 0, 1), glVertex2f(0, l);
    glColor4f(0, 0, 0, 1), glVertex2f(w, l);
    glColor4f(0, 0, 0, 1), glVertex2f(w, h - l);
    glColor4f(0, 0, 0, 1), glVertex2f(0, h - l);
    glColor4f(0, 0, 0, 0), glVertex2f(0, h);
    glColor4f(0, 0, 0, 0), glVertex2f(w, h);
    glEnd();
}

} // namespace

void compileDisplayLists() {
    static void (*const builders[lastDisplayList])() = {
        gearOne,
        gearTwo,
        gearThree,
        gearFour,
        gearFive,
        gearSix,
        gearSeven,
        [] { tickerGear(10, 0.03f, 0.04f, 0.02f); },
        [] { tickerGear(13, 0.05f, 0.06f, 0.035f); },
        [] { tickerGear(8, 0.025f, 0.035f, 0.01625f); },
        [] { tickerGear(6, 0.019f, 0.0275f, 0.01f); },
        backdrop,
        letterbox,
    };
    for (unsigned n = firstDisplayList; n <= lastDisplayList; ++n) {
        glNewList(n, GL_COMPILE);
        if (n <= lastClockworkList) {
            setVertexSink(&quadBatchSink);
            builders[n - firstDisplayList]();
            closeBatch();
            setVertexSink(nullptr);
        } else {
            builders[n - firstDisplayList]();
        }
        glEndList();
    }
}
