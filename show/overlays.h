// The screen-space layers drawn each frame over the scene, in pixels with the
// origin top-left and y downwards. The backdrop and the letterbox are display
// lists 12 and 13 (scene/display_lists.h).
#pragma once
#include <cstdint>

constexpr int32_t emblemWidth = 32, emblemHeight = 32, emblemMargin = 6; // pixels

void drawNoiseBars(); // texturing off; draws from nextRandom every frame
void drawShutter();
void drawFlash();     // clears flashOn once its phase has passed a quarter turn
void drawEmblem();    // texturing on
void drawScanlines(); // texturing on
