// The single window, its GL context, the screen metrics and the two
// projections every frame switches between.
#pragma once
#include "platform/platform.h"
#include <cstdint>

// Settings.
extern const int32_t windowedWidth, windowedHeight; // 800 x 500
extern const int32_t colorBits, depthBits;          // 32, 16
extern const float baseFieldOfView;                 // 70 degrees
extern const float nearPlane, farPlane;             // 0.5, 1000

// Screen metrics, fixed at window creation. screenUnit is the size unit of
// every screen-space layer: (width + height) / 2.
extern int32_t screenWidth, screenHeight, screenUnit, letterboxHeight, noiseBarHeight;

extern float fieldOfView; // degrees; starts at baseFieldOfView
extern bool fullscreen;
extern bool windowActive;  // false while minimised
extern bool keyDown[256];  // by virtual-key code: held now
// Presses latched since the main loop last took them: a key that went down
// and up again between two frames still acts once.
extern bool keyPressed[256];

// Held now, or pressed since the last take.
bool keyPressedSinceFrame(int key);
// The same, and clears both states of the key, so that a press acts once.
bool takeKeyPress(int key);

// Sets the screen metrics for a drawing area: unit = (w + h) / 2,
// letterbox = trunc(h * 0.125), noise bar = trunc(h * 0.01f).
void setScreenMetrics(int32_t width, int32_t height);

bool createShowWindow(const char* title);
void destroyShowWindow();
void handleWindowMessage(const platform::Event& event);

void setPerspectiveView(int32_t width, int32_t height);
void setScreenView(int32_t width, int32_t height);
