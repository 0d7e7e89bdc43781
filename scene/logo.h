// The logo section: the tile-flip reveal with the curtain columns, and the
// strip turn.
#pragma once
#include <cstdint>

extern int32_t curtainIndex; // column being opened; never reset
extern float logoDepth;      // z of the logo plane in this frame

void drawLogoTiles();
void drawLogoStrips();
void drawCurtain();
