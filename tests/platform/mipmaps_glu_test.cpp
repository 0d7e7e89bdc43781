// The web build's mipmaps against the system GLU's: every level of each of
// the intro's bitmaps, built as the intro builds them (BGR rows padded to
// four bytes), is the same, byte for byte. Needs an X server.
#include "platform/web/mipmaps.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

namespace {

// A width of 0 means that the picture could not be read; readBmp returns it so, and the test
// asserts on it.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> stored; // BGR, bottom row first, rows padded to 4 bytes
};

// Joins four bytes with the lowest first, whatever the machine's own byte order. There is no
// bounds check: the caller makes sure that at + 3 is inside the vector.
uint32_t little(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A missing file reads as no bytes and so fails the length check like a truncated one. Both give
// the empty Picture.
Picture readBmp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Picture p;
    if (bytes.size() < 54) return p;
    const uint32_t offset = little(bytes, 10);
    p.width = int(little(bytes, 18));
    p.height = int(little(bytes, 22));
    // Each row is rounded up to a multiple of 4: 5 pixels are 15 bytes, stored as 16.
    const size_t size = size_t((p.width * 3 + 3) / 4 * 4) * size_t(p.height);
    if (bytes[28] != 24 || offset + size > bytes.size()) return Picture();
    p.stored.assign(bytes.begin() + offset, bytes.begin() + offset + long(size));
    return p;
}

// Drops the row padding and swaps blue and red but keeps the bottom row first, the order in which
// glGetTexImage returns the rows. For x = 1, c = 0 it reads byte 5 of the row, the second pixel's
// red.
std::vector<uint8_t> packedRgb(const Picture& p) {
    const int row = (p.width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            for (int c = 0; c < 3; c++) rgb[(size_t(y) * p.width + x) * 3 + c] = p.stored[size_t(y) * row + x * 3 + 2 - c];
    return rgb;
}

class MipmapsAgainstGlu : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("mipmaps", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
    }
    // Also runs when an ASSERT in SetUp has failed, so the window or the context may still be
    // null.
    void TearDown() override {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

TEST_F(MipmapsAgainstGlu, EveryLevelOfTheIntrosBitmapsIsTheSame) {
    for (const char* name : {"font", "logo", "emblem", "scanline"}) {
        SCOPED_TRACE(name);
        const Picture picture = readBmp(std::string(ASSETS_DIR "/") + name + ".bmp");
        ASSERT_GT(picture.width, 0);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Matches the padded rows of `stored`, which are handed to GLU as they are.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, picture.width, picture.height, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                                    picture.stored.data()),
                  0);
        // With the default of 4, a level 2 pixels wide would be written in rows of 8 bytes, past
        // the end of the 12-byte buffer for 2x2.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);

        int w = mipmaps::powerOfTwoNear(picture.width), h = mipmaps::powerOfTwoNear(picture.height);
        std::vector<uint8_t> ours = packedRgb(picture);
        if (w != picture.width || h != picture.height) ours = mipmaps::scale(ours, picture.width, picture.height, w, h);
        for (int level = 0;; level++) {
            SCOPED_TRACE("level " + std::to_string(level));
            GLint gluWidth = 0, gluHeight = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &gluWidth);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &gluHeight);
            // The sides are asserted, not just expected: `theirs` is sized from w and h, and a
            // larger level would overrun it.
            ASSERT_EQ(gluWidth, w);
            ASSERT_EQ(gluHeight, h);
            std::vector<uint8_t> theirs(size_t(w) * h * 3);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, theirs.data());
            // Counting gives one message per level instead of one per byte.
            size_t differing = 0;
            for (size_t i = 0; i < theirs.size(); i++) differing += theirs[i] != ours[i];
            EXPECT_EQ(differing, 0u) << "of " << theirs.size() << " bytes at " << w << "x" << h;
            if (w == 1 && h == 1) break;
            // Needs the sides of the level just compared, so w and h change only afterwards. A
            // side stops at 1 while the other goes on: 8x2, 4x1, 2x1, 1x1.
            ours = mipmaps::halve(ours, w, h);
            w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
        }
        glDeleteTextures(1, &texture);
    }
}

} // namespace
