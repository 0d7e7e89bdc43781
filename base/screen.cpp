/*
 * Derives the pixel sizes of the layers from the drawing area and loads one of two projections.
 * Both views leave the modelview matrix current, so later transforms do not touch the projection.
 */
#include "base/screen.h"
#include "base/state.h"
#include "platform/gl.h"

void setScreenMetrics(int32_t width, int32_t height) {
    screen.screenWidth = width;
    screen.screenHeight = height;
    screen.screenUnit = (width + height) / 2;
    screen.letterboxHeight = int32_t(double(height) * 0.125);
    // 0.01f lies slightly below 0.01, so 500 gives 4 and 1080 gives 10.
    screen.noiseBarHeight = int32_t(double(height) * double(0.01f));
}

void setPerspectiveView(int32_t width, int32_t height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Kept because fieldOfView can change while this projection is still in force.
    show.perspectiveFieldOfView = show.fieldOfView;
    gluPerspective(show.fieldOfView, double(width) / double(height), nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void setScreenView(int32_t width, int32_t height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is height and top is 0, which makes y grow downwards.
    gluOrtho2D(0, width, height, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
