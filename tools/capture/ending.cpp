/*
 * Computes brightness levels from frame numbers and applies such levels to sound and pictures. The
 * level functions keep no state, so frames can be asked for in any order. The card is drawn from
 * the font atlas, which is loaded and released within the call.
 */
#include "tools/capture/ending.h"
#include "platform/platform.h"
#include "scene/textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const noticeText = "contains flashing lights";

double fadeLevel(int64_t boundary, int64_t endBoundary, int64_t frames) {
    if (frames <= 0) return 1;
    // With endBoundary 600 and frames 120, boundary 480 gives 1, 540 gives 0.5 and 600 gives 0;
    // the clamp holds the ends.
    const double left = double(endBoundary - boundary) / double(frames);
    return std::clamp(left, 0.0, 1.0);
}

void fadeSound(int16_t* samples, size_t count, double from, double to) {
    const size_t pairs = count / 2;
    if (from >= 1 && to >= 1) return;
    for (size_t i = 0; i < pairs; ++i) {
        // Counting from i + 1 puts the last pair exactly at `to`: four pairs from 1 to 0 get 0.75,
        // 0.5, 0.25 and 0. A next block starting from this `to` therefore joins without a jump or
        // a repeated gain.
        const double gain = from + (to - from) * double(i + 1) / double(pairs);
        for (size_t c = 0; c < 2; ++c) {
            int16_t& s = samples[i * 2 + c];
            s = int16_t(std::lround(double(s) * gain));
        }
    }
}

void fadePicture(std::vector<uint8_t>& rgb, double level) {
    if (level >= 1) return;
    uint8_t scaled[256];
    // One table entry per byte value spares rounding each byte of the picture. Levels of 1 and
    // above have returned already, so no entry passes 255.
    for (int v = 0; v < 256; ++v) scaled[v] = uint8_t(std::lround(v * std::max(level, 0.0)));
    for (uint8_t& byte : rgb) byte = scaled[byte];
}

Image noticeCard(int width, int height, double level) {
    Image card;
    card.width = width;
    card.height = height;
    // Starts all black; this is also the result when the font cannot be loaded.
    card.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    platform::Bitmap font = {};
    if (!platform::loadBitmap(fontTexture, font) || font.width < 16 || font.height < 16) return card;
    const int cellWidth = font.width / 16, cellHeight = font.height / 16;
    // Font rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes, stored as 32.
    const size_t stride = (size_t(font.width) * 3 + 3) & ~size_t(3);
    // The glyphs' height on the card: a twentieth of the screen's size unit.
    const int unit = (width + height) / 2;
    const int glyphHeight = std::max(8, unit / 20);
    // Keeps the cell's proportions: on a 1280 x 720 card the height is 50, and a 16 x 32 cell
    // becomes 25 wide.
    const int glyphWidth = std::max(4, glyphHeight * cellWidth / cellHeight);
    const int length = int(std::strlen(noticeText));
    const int left = (width - length * glyphWidth) / 2, top = (height - glyphHeight) / 2;
    const double ink[3] = {230 * level, 226 * level, 214 * level};
    // Each pixel takes the share of 4 x 4 points inside it that fall on the
    // glyph, so the letters are smooth at any size.
    const int points = 4;
    for (int i = 0; i < length; ++i) {
        const unsigned code = static_cast<unsigned char>(noticeText[i]);
        // The atlas is 16 x 16 cells in code order: 'c', code 99, is in column 3 of row 6.
        const int column = int(code % 16), row = int(code / 16);
        for (int y = 0; y < glyphHeight; ++y) {
            const int py = top + y;
            if (py < 0 || py >= height) continue;
            for (int x = 0; x < glyphWidth; ++x) {
                const int px = left + i * glyphWidth + x;
                if (px < 0 || px >= width) continue;
                int covered = 0;
                for (int sy = 0; sy < points; ++sy) {
                    // Rows are stored bottom-up; the atlas counts its cells from the top.
                    const int fy = row * cellHeight + (y * points + sy) * cellHeight / (glyphHeight * points);
                    const unsigned char* fontRow = font.pixels + size_t(font.height - 1 - fy) * stride;
                    for (int sx = 0; sx < points; ++sx) {
                        const int fx = column * cellWidth + (x * points + sx) * cellWidth / (glyphWidth * points);
                        // The pixel's middle byte decides for all three channels.
                        covered += fontRow[size_t(fx) * 3 + 1] >= 128;
                    }
                }
                uint8_t* pixel = &card.rgb[(size_t(py) * size_t(width) + size_t(px)) * 3];
                for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(std::lround(ink[c] * covered / (points * points)));
            }
        }
    }
    platform::releaseBitmap(font);
    return card;
}

double noticeLevel(int64_t index, int64_t frames, int fps) {
    // At 60 fps the ramp is 15 frames: the first and the last frame get 1/15, never 0. The lower
    // bound of 1 keeps very low rates from a ramp shorter than a frame.
    const double ramp = std::max(1.0, fps * 0.25);
    const double in = double(index + 1) / ramp, out = double(frames - index) / ramp;
    return std::clamp(std::min(in, out), 0.0, 1.0);
}
