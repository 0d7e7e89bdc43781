#include "scene/display_lists.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/geometry.h"

// clang-format off
const GearDesign gearDesigns[7] = {
    // teeth root   tip     inner       hub    band   faceZ  tipZ    recessZ
    {15,     5,     5.75f,  2.5f,       0,     0.5f,  0.75f, 0.5f,   0.5f},
    {10,     3,     3.75f,  3 * 0.235f, 0,     0.25f, 0.75f, 0.5f,   0.5f},
    {30,     10,    10.75f, 8,          7.25f, 0.25f, 0.75f, 0.5f,   0.625f},
    {7,      2,     2.75f,  1.25f,      0,     0.25f, 0.75f, 0.5f,   0.625f},
    {14,     3,     3.5f,   2,          0,     0.25f, 0.75f, 0.5f,   0.5f},
    {12,     4,     4.75f,  2.75f,      0,     0.25f, 0.75f, 0.5f,   0.625f},
    {60,     12,    12.25f, 11,         10.5f, 0.2f,  1.5f,  1.375f, 1.25f}, // the backdrop wheel
};
// clang-format on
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

void gear(const GearDesign& d) {
    drawGear(d.teeth, d.root, d.tip, d.inner, d.hub, d.band, d.faceZ, d.tipZ, d.recessZ, gearColor[0], gearColor[1],
             gearColor[2], gearShade);
}
void star(float size) { drawTriStar(true, size, 0.125f, starColor[0], starColor[1], starColor[2], starShade); }
void bolt(float nut, float stud, float halfLength, float studHeight) {
    drawBolt(nut, stud, halfLength, studHeight, boltColor[0], boltColor[1], boltColor[2], boltShade);
}

// Every piece is placed by a chain of translations and rotations inside the
// list; the last of them is not undone.
void gearOne() {
    gear(gearDesigns[0]);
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
    gear(gearDesigns[1]);
    translate(0, 0, 0.5f);
    star(gearDesigns[1].root - 0.25f);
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
    gear(gearDesigns[2]);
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

void gearFour() { gear(gearDesigns[3]); }

void gearFive() {
    gear(gearDesigns[4]);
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
    gear(gearDesigns[5]);
    const float r6 = gearDesigns[5].root;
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

void gearSeven() { gear(gearDesigns[6]); }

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
