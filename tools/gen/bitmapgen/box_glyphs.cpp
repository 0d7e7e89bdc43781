#include "box_glyphs.h"

namespace bitmapgen {

namespace {

// The centred band of the lines: columns of the vertical one, rows of the
// horizontal one (inclusive). 18 and 40 are even, so a 4-pixel band is exact.
constexpr int bandLeft = 7, bandRight = 10;
constexpr int bandTop = 18, bandBottom = 21;

enum Arm { ARM_LEFT = 1, ARM_RIGHT = 2, ARM_UP = 4, ARM_DOWN = 8 };

struct Piece {
    int code;
    int arms;
};

constexpr Piece linePieces[] = {
    {179, ARM_UP | ARM_DOWN},                       // vertical
    {180, ARM_UP | ARM_DOWN | ARM_LEFT},            // vertical and left
    {191, ARM_LEFT | ARM_DOWN},                     // down and left
    {192, ARM_UP | ARM_RIGHT},                      // up and right
    {193, ARM_LEFT | ARM_RIGHT | ARM_UP},           // horizontal and up
    {194, ARM_LEFT | ARM_RIGHT | ARM_DOWN},         // horizontal and down
    {195, ARM_UP | ARM_DOWN | ARM_RIGHT},           // vertical and right
    {196, ARM_LEFT | ARM_RIGHT},                    // horizontal
    {197, ARM_LEFT | ARM_RIGHT | ARM_UP | ARM_DOWN}, // cross
    {217, ARM_UP | ARM_LEFT},                       // up and left
    {218, ARM_DOWN | ARM_RIGHT},                    // down and right
};

struct Block {
    int code;
    int x0, y0, x1, y1; // inclusive cell pixels
};

constexpr Block blockPieces[] = {
    {219, 0, 0, cellWidth - 1, cellHeight - 1},                 // full
    {220, 0, cellHeight / 2, cellWidth - 1, cellHeight - 1},    // lower half
    {221, 0, 0, cellWidth / 2 - 1, cellHeight - 1},             // left half
    {222, cellWidth / 2, 0, cellWidth - 1, cellHeight - 1},     // right half
    {223, 0, 0, cellWidth - 1, cellHeight / 2 - 1},             // upper half
};

void fill(Image& atlas, int left, int top, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) atlas.set(left + x, top + y, {255, 255, 255});
}

} // namespace

bool drawBoxGlyph(int code, Image& atlas, int left, int top) {
    for (const Piece& p : linePieces) {
        if (p.code != code) continue;
        // Each arm covers the centre square too, so corners and joints are solid.
        if (p.arms & ARM_LEFT) fill(atlas, left, top, 0, bandTop, bandRight, bandBottom);
        if (p.arms & ARM_RIGHT) fill(atlas, left, top, bandLeft, bandTop, cellWidth - 1, bandBottom);
        if (p.arms & ARM_UP) fill(atlas, left, top, bandLeft, 0, bandRight, bandBottom);
        if (p.arms & ARM_DOWN) fill(atlas, left, top, bandLeft, bandTop, bandRight, cellHeight - 1);
        return true;
    }
    for (const Block& b : blockPieces) {
        if (b.code != code) continue;
        fill(atlas, left, top, b.x0, b.y0, b.x1, b.y1);
        return true;
    }
    return false;
}

} // namespace bitmapgen
