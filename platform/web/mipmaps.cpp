/*
 * Resamples RGB bytes on the CPU, each call returning a new buffer and keeping no state. A side
 * from powerOfTwoNear is meant as a target size for scale, and halve then takes each result down
 * one level. The width and height passed must match the buffer, as they alone bound the reads.
 */
#include "platform/web/mipmaps.h"

#include <cmath>

namespace mipmaps {

// Side 5 lies 1 above 4 and 3 below 8 and gives 4; side 6 is 2 from both and gives 8.
int powerOfTwoNear(int side) {
    int lower = 1;
    while (lower * 2 <= side) lower *= 2;
    return side - lower < lower * 2 - side ? lower : lower * 2;
}

std::vector<uint8_t> scale(const std::vector<uint8_t>& source, int width, int height, int newWidth, int newHeight) {
    std::vector<uint8_t> out(size_t(newWidth) * newHeight * 3);
    const double sx = double(width) / newWidth, sy = double(height) / newHeight;
    for (int y = 0; y < newHeight; y++) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < newWidth; x++) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double sum[3] = {0, 0, 0}, weightSum = 0;
            // The height test stops a y1 rounded just past the last row from reading beyond the
            // source.
            for (int yy = int(y0); yy < height && yy < y1; yy++) {
                // The part of source row yy inside y0 to y1: going from 3 rows to 2, row 1 counts
                // half for each new row.
                const double wy = std::fmin(y1, yy + 1.0) - std::fmax(y0, double(yy));
                for (int xx = int(x0); xx < width && xx < x1; xx++) {
                    const double w = wy * (std::fmin(x1, xx + 1.0) - std::fmax(x0, double(xx)));
                    if (w <= 0) continue;
                    const uint8_t* p = &source[(size_t(yy) * width + xx) * 3];
                    for (int c = 0; c < 3; c++) sum[c] += w * p[c];
                    weightSum += w;
                }
            }
            for (int c = 0; c < 3; c++) out[(size_t(y) * newWidth + x) * 3 + c] = uint8_t(sum[c] / weightSum);
        }
    }
    return out;
}

std::vector<uint8_t> halve(const std::vector<uint8_t>& source, int width, int height) {
    const int newWidth = width > 1 ? width / 2 : 1, newHeight = height > 1 ? height / 2 : 1;
    const int dx = width > 1 ? 1 : 0, dy = height > 1 ? 1 : 0;
    std::vector<uint8_t> out(size_t(newWidth) * newHeight * 3);
    for (int y = 0; y < newHeight; y++)
        for (int x = 0; x < newWidth; x++)
            for (int c = 0; c < 3; c++) {
                auto at = [&](int sx, int sy) { return unsigned(source[(size_t(sy) * width + sx) * 3 + c]); };
                // A side of one pixel has step 0 here, so x0 or y0 stays 0 and no neighbour
                // outside the picture is read.
                const int x0 = x * (dx + 1), y0 = y * (dy + 1);
                uint8_t& q = out[(size_t(y) * newWidth + x) * 3 + c];
                // Adding 2 before dividing by 4 rounds: a sum of 7 gives 2, not 1.
                if (dx && dy) q = uint8_t((at(x0, y0) + at(x0 + 1, y0) + at(x0, y0 + 1) + at(x0 + 1, y0 + 1) + 2) / 4);
                else q = uint8_t((at(x0, y0) + at(x0 + dx, y0 + dy)) / 2);
            }
    return out;
}

} // namespace mipmaps
