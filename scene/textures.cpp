#include "scene/textures.h"
#include "base/state.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "scene/state.h"

#include <cstddef>
#include <cstdint>

// The texture's level 0 is the font bitmap scaled by areas to 256 x 512, a
// texel 1.125 x 1.25 pixels, so a texel next to a cell reads only pixels
// within 2 of it, and a bilinear sample inside the cell reads no texel beyond
// its neighbours.
void findBlankFontCells(const platform::Bitmap& bitmap) {
    constexpr int32_t ring = 2;
    const int32_t w = bitmap.width, h = bitmap.height, cellW = w / 16, cellH = h / 16;
    const int32_t rowBytes = (w * 3 + 3) / 4 * 4;
    for (int32_t code = 0; code < 256; ++code) {
        const int32_t x0 = code % 16 * cellW, y0 = h - (code / 16 + 1) * cellH; // bottom-up rows
        bool blank = cellW > 0 && cellH > 0;
        for (int32_t y = y0 - ring; blank && y < y0 + cellH + ring; ++y) {
            const unsigned char* row = bitmap.pixels + std::size_t((y % h + h) % h) * std::size_t(rowBytes);
            for (int32_t x = x0 - ring; blank && x < x0 + cellW + ring; ++x) {
                const unsigned char* p = row + std::size_t((x % w + w) % w) * 3;
                blank = (p[0] | p[1] | p[2]) == 0;
            }
        }
        scene.fontCellBlank[code] = blank;
    }
}

void loadBitmapTexture(unsigned resourceId, int wrapMode) {
    platform::Bitmap bitmap = {};
    if (!platform::loadBitmap(int(resourceId), bitmap)) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4); // rows are padded to 4 bytes
    glBindTexture(GL_TEXTURE_2D, resourceId);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, bitmap.width, bitmap.height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, bitmap.pixels);
    // GLU scales sides that are not powers of two and loads every level,
    // replacing the level 0 above.
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, bitmap.width, bitmap.height, GL_BGR_EXT, GL_UNSIGNED_BYTE, bitmap.pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);
    if (resourceId == fontTexture) findBlankFontCells(bitmap);
    platform::releaseBitmap(bitmap);
}

void toggleTextures() {
    show.texturesEnabled = !show.texturesEnabled;
    glPolygonMode(GL_FRONT, show.texturesEnabled ? GL_FILL : GL_LINE);
}
