// The screen metrics for a drawing area, and the two projections every
// frame switches between.
#pragma once
#include <cstdint>

// Sets the screen metrics (base/state.h) for a drawing area of width x
// height pixels: unit = (w + h) / 2, letterbox = trunc(h x 0.125), noise bar
// = trunc(h x 0.01f).
void setScreenMetrics(int32_t width, int32_t height);

// Perspective with show.fieldOfView, nearPlane and farPlane over the whole
// viewport; modelview identity and current.
void setPerspectiveView(int32_t width, int32_t height);
// Pixels, origin top left, y downwards; modelview identity and current.
void setScreenView(int32_t width, int32_t height);
