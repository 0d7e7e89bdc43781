// Spins are in degrees per unit of showTime; teeth x spin is 360 for gears 1
// to 6, so meshing teeth move together. Gear 7 meshes with nothing.
#include "scene/clockwork.h"
#include "base/state.h"
#include "platform/gl.h"
#include "scene/display_lists.h"
#include "scene/geometry.h"
#include "scene/state.h"

#include <cmath>

namespace {

// The camera's sway and offset, the same for every piece of the train.
void trainFrame() {
    glLoadIdentity();
    glTranslatef(scene.clockworkOffset[0], scene.clockworkOffset[1], scene.clockworkOffset[2]);
    glRotatef(scene.clockworkSway, 0.5f, 1, 0);
}

struct Placement {
    DisplayList list;
    double distance;  // from gear 1's centre
    double direction; // radians
    double spinRate, spinStart; // spin = rate x showTime + start, degrees
};

} // namespace

void drawClockwork() {
    const GearDesign* g = gearDesigns;
    const double t = frameClock.showTime;
    const float c = float(std::cos(t * 0.25));
    scene.clockworkSway = 40 * c;
    scene.clockworkOffset[0] = 4 * c + 3;
    scene.clockworkOffset[1] = -6 - c;
    scene.clockworkOffset[2] = -18 - c;

    trainFrame();
    glRotatef(float(24 * t), 0, 0, 1);
    glCallList(gearOneList);

    const Placement train[5] = {
        {gearTwoList, double(g[0].root) + g[1].root + double(0.8f), 0, -36, -5},
        {gearThreeList, double(g[0].root) + g[2].root + double(0.8f), double(2.3561945f), -12, 0},
        {gearFourList, double(g[0].root) + g[3].root + double(0.8f), double(1.0471976f), double(-51.42857f),
         double(15.5f)},
        {gearFiveList, double(g[2].root) + double(1.625f), double(2.3561945f), double(-25.714285f), -9},
        {gearSixList, double(g[0].root) + g[1].root + g[5].root + double(2.625f), double(1.0471976f), 30, -8},
    };
    for (const Placement& p : train) {
        const float distance = float(p.distance);
        const float x = float(distance * std::cos(p.direction)), y = float(distance * std::sin(p.direction));
        if (p.list == gearThreeList) scene.rimGearCenter[0] = x, scene.rimGearCenter[1] = y;
        trainFrame();
        glTranslatef(x, y, 0);
        glRotatef(float(p.spinRate * t + p.spinStart), 0, 0, 1);
        glCallList(p.list);
    }

    // The backdrop wheel, 8 units further away.
    glLoadIdentity();
    glTranslatef(scene.clockworkOffset[0], scene.clockworkOffset[1], scene.clockworkOffset[2] - 8);
    glRotatef(scene.clockworkSway, 0.5f, 1, 0);
    glTranslatef(2, 7, 0);
    glRotatef(float(9 * t), 0, 0, 1);
    glCallList(gearSevenList);

    // Two see-through stars in its turning frame, one wound for each side. The
    // framebuffer has no alpha bits, so the destination factor is 1 and each
    // adds the square of its colour.
    glTranslatef(0, 0, -1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_COLOR, GL_DST_ALPHA);
    glRotatef(10.5f, 0, 0, 1);
    const float size = g[6].root * 0.9f;
    drawTriStar(false, size, 2.0f, starColor[0], starColor[1], starColor[2], 0.2f);
    drawTriStar(true, size, 2.0f, starColor[0], starColor[1], starColor[2], 0.2f);
    glDisable(GL_BLEND);
}
