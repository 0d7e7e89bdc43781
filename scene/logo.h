// The logo section: the tile-flip reveal with the curtain columns, and the
// strip turn. Times are in showTime units.
#pragma once
#include <cstdint>

extern const int32_t logoWidth, logoHeight; // 600 x 272, the logo picture
extern const int32_t logoColumns, logoRows; // 20 x 8 tiles
extern const float logoBrightness;          // grey level of every logo quad
extern const float logoTileHalf;            // 0.075: half size of a square tile
extern const float logoTileDepth;           // 0.015: z of the quad corners
extern const float logoTravel;              // -3.5: amplitude of the depth travel
extern const float logoTravelRate;          // 0.1: its angular rate
extern const int32_t curtainColumns;        // 16

// Flip angle in degrees (0 to 180) of tile (column, row) at time t.
float tileFlipAngle(float t, int32_t column, int32_t row);
// Opacity of curtain column i with curtainIndex n at step phase p
// (0 black, 1 open).
float curtainOpacity(int32_t i, int32_t n, float p);

// Perspective view, logoTexture bound, blend (source colour, one).
void drawLogoTiles();
void drawLogoStrips();
// Screen view, untextured; each column multiplies the picture by its opacity.
void drawCurtain();
