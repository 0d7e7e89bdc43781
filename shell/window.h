// The single window and its GL context, made in the platform's steps, and
// the window messages: activity, close, and keys (handed to shell/keys.h).
#pragma once
#include "platform/platform.h"
#include <cstdint>

// Settings.
constexpr int32_t windowedWidth = 800, windowedHeight = 500;
constexpr int32_t colorBits = 32, depthBits = 16;

// The window start-up of the intro: the screen metrics for the desktop (full
// screen) or 800 x 500, the display mode with its fall-back question, the
// window, pixel format and context, shown, and the perspective view. On a
// failure the user has been told (a box with the caption "ERROR" and one
// line on standard error) and everything made so far is released.
bool createShowWindow(const char* title);
// Releases in reverse order whatever exists, reporting each failure with the
// caption "SHUTDOWN ERROR" and going on; restores the display mode; destroys
// the show's clock.
void destroyShowWindow();
// A start-up step after the window failed: releases the window, then tells
// the user as createShowWindow does.
void abandonShowWindow(const char* message);

// The steps that the intro and the capture tool share: the drawing area's
// screen metrics with the frame statistics started afresh, and then, once
// the class is registered, the platform's steps from window creation to the
// current GL context. The latter returns the message of the first step that
// failed, or null; it reports and releases nothing.
void prepareDrawingArea(int32_t width, int32_t height);
const char* createWindowAndContext(const platform::WindowRequest& request);

void handleWindowMessage(const platform::Event& event);
