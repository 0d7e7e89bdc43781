/*
 * Reads frames from OpenGL, writes them as PNG files and lays them out on a labelled sheet. Pixels
 * are three bytes each in rows without padding, top row first, and the index arithmetic throughout
 * relies on that. Only the read-back has to turn the rows over; the PNG writer and the sheet take
 * them as they are.
 */
#include "tools/capture/image.h"
#include "platform/gl.h"

#include <algorithm>
#include <cstdio>
#include <png.h>

Image readBackBuffer(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * size_t(height) * 3);
    std::vector<uint8_t> rows(image.rgb.size());
    glReadBuffer(GL_BACK);
    // OpenGL pads rows to 4 bytes by default. At width 5 a row would take 16 bytes instead of 15,
    // overrunning the buffer and skewing the copy below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const size_t rowBytes = size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + size_t(height - 1 - y) * rowBytes, rowBytes, image.rgb.data() + size_t(y) * rowBytes);
    return image;
}

bool writePng(const std::string& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any png call below
    // ends in this branch, which frees the structs and closes the file. It must come before the
    // first call that can fail that way.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + size_t(y) * size_t(image.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show only here.
    return std::fclose(file) == 0;
}

namespace {

// 3 x 5 glyphs, one row per entry, bit 2 the left column.
struct LabelGlyph {
    char c;
    // Top row first; a 6 is binary 110, lighting the left and middle columns.
    uint8_t rows[5];
};
const LabelGlyph labelFont[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'-', {0, 0, 7, 0, 0}},
    {':', {0, 2, 0, 2, 0}}, {'s', {0, 3, 6, 1, 6}},
};
// 16 pixels: 10 for the glyph and 6 spare, which contactSheet splits into 3 above and 3 below.
const int labelScale = 2, labelHeight = 5 * labelScale + 6;

void drawLabel(Image& sheet, int x0, int y0, const std::string& text) {
    int x = x0;
    for (char c : text) {
        for (const LabelGlyph& g : labelFont) {
            if (g.c != c) continue;
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col) {
                    // Column 0 tests bit 4, column 1 bit 2 and column 2 bit 1.
                    if (!(g.rows[row] & (4 >> col))) continue;
                    for (int dy = 0; dy < labelScale; ++dy)
                        for (int dx = 0; dx < labelScale; ++dx) {
                            int px = x + col * labelScale + dx, py = y0 + row * labelScale + dy;
                            // Long labels are cut at the sheet's edge, but can run into the next
                            // cell's strip.
                            if (px < 0 || py < 0 || px >= sheet.width || py >= sheet.height) continue;
                            uint8_t* p = &sheet.rgb[(size_t(py) * size_t(sheet.width) + size_t(px)) * 3];
                            p[0] = p[1] = p[2] = 255;
                        }
                }
        }
        // Three columns and one of space, 8 pixels in all. A character without a glyph advances
        // too, leaving a blank.
        x += 4 * labelScale;
    }
}

} // namespace

Image contactSheet(const std::vector<Image>& frames, const std::vector<std::string>& labels) {
    Image sheet;
    if (frames.empty()) return sheet;
    const int gap = 4, columns = frames.size() < 4 ? int(frames.size()) : 4;
    // Rounds up: 9 frames in 4 columns give (9 + 3) / 4 = 3 rows.
    const int rowsOfFrames = (int(frames.size()) + columns - 1) / columns;
    // The first frame sets the size of every cell, so later frames must be at least as large: the
    // averaging reads up to twice the thumbnail's size. An odd last row or column is left out.
    const int cellW = frames[0].width / 2, cellH = frames[0].height / 2 + labelHeight;
    sheet.width = columns * (cellW + gap) + gap;
    sheet.height = rowsOfFrames * (cellH + gap) + gap;
    // Dark grey shows in the gaps, behind the labels and in unused cells.
    sheet.rgb.assign(size_t(sheet.width) * size_t(sheet.height) * 3, 24);
    for (size_t n = 0; n < frames.size(); ++n) {
        const Image& f = frames[n];
        const int x0 = gap + int(n % size_t(columns)) * (cellW + gap), y0 = gap + int(n / size_t(columns)) * (cellH + gap);
        // Each thumbnail pixel is the mean of a 2 x 2 square.
        for (int y = 0; y < cellH - labelHeight; ++y)
            for (int x = 0; x < cellW; ++x)
                for (int k = 0; k < 3; ++k) {
                    auto at = [&](int fx, int fy) { return int(f.rgb[(size_t(fy) * size_t(f.width) + size_t(fx)) * 3 + size_t(k)]); };
                    int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                    sheet.rgb[(size_t(y0 + y) * size_t(sheet.width) + size_t(x0 + x)) * 3 + size_t(k)] = uint8_t(sum / 4);
                }
        // A missing label leaves its strip empty.
        drawLabel(sheet, x0 + 2, y0 + cellH - labelHeight + 3, n < labels.size() ? labels[n] : std::string());
    }
    return sheet;
}
