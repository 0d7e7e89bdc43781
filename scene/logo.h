// The logo section: the tile-flip reveal with the curtain columns, and the
// strip turn. Times are in showTime units.
#pragma once
#include <cstdint>

constexpr int32_t logoWidth = 600, logoHeight = 272; // the logo picture, pixels
constexpr int32_t logoColumns = logoWidth / 30, logoRows = logoHeight / 34; // tiles (20 x 8)
constexpr float logoBrightness = 1.0f;               // grey level of every logo quad
constexpr float logoTileHalf = 0.075f;               // half size of a square tile
constexpr float logoTileDepth = logoTileHalf * 0.2f; // z of the quad corners
constexpr float logoTravel = -3.5f;                  // amplitude of the depth travel
constexpr float logoTravelRate = 0.1f;               // its angular rate
constexpr int32_t curtainColumns = 16;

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
