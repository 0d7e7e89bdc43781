// The fill floor of the show's sections: what the renderer takes to fill the
// pixels a section must change, with the same blend factors, textures,
// filters, fog and depth test, and nothing else (no geometry to speak of, no
// state that changes within a layer, no CPU work between layers). A frame is
// timed as escapement-capture times the show's: draw and glFinish, then swap
// and glFinish.
//
// usage: bench-floor ASSETS_DIR WxH FRAMES
// Prints one line per section: its name and the mean milliseconds of a frame.
//
// Each layer is drawn as bands across the screen (a whole screen at a time,
// then the rest) of the share of the screen's pixels that layer must change in
// a mean frame of the section: every fragment of it that adds or takes away
// something. A text draws each glyph in layers, and every layer's inked
// texels add to the pixels under them, so a text's share is that of its inked
// fragments summed over its layers, not of the pixels it covers once. The
// shares were counted on the show itself (fragments that pass with the font
// and logo taking an alpha of their brightest channel and an alpha test
// dropping those that sample black), over the first 40 seconds at 60 frames
// a second, at 800 x 500 and 1920 x 1080 (a size takes the shares of the one
// nearer its shape). Not counted: the glyph cells' black fragments, which add
// nothing, and gear faces hidden behind others (the gears count the pixels
// they cover once), so the floor is a lower bound.
#include <SDL.h>
#include <SDL_opengl.h>
#include <GL/glu.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum Texture { none, font, logo, emblem, scanline, textureCount };
const char* const bitmapNames[textureCount] = {nullptr, "font.bmp", "logo.bmp", "emblem.bmp", "scanline.bmp"};

struct Layer {
    GLenum source, destination;
    Texture texture;
    bool nearest;   // the scanline pass samples the nearest texel
    bool fog, depth;
    float share[2]; // of the screen's pixels, at 800 x 500 and at 1920 x 1080
};

struct Section {
    const char* name;
    std::vector<Layer> layers;
};

// The show's layers per section, in the show's order.
const Layer scanlinePass = {GL_DST_COLOR, GL_SRC_ALPHA, scanline, true, false, false, {1.0f, 1.0f}};
// The letterbox's two bands, each an eighth of the height.
const Layer letterboxPass = {GL_SRC_COLOR, GL_SRC_ALPHA, none, false, false, false, {0.248f, 0.25f}};

const std::vector<Section> sections = {
    {"titles",
     {
         {GL_ONE, GL_ONE, font, false, false, false, {0.4446f, 0.3135f}}, // the letters' 48 layers
         {GL_ONE, GL_ONE, none, false, false, false, {0.120f, 0.108f}},   // their stars
         letterboxPass,
         {GL_ONE, GL_ONE, none, false, false, false, {0.1215f, 0.1215f}}, // the flashes
         scanlinePass,
     }},
    {"logo",
     {
         {GL_SRC_COLOR, GL_ONE, none, false, true, false, {0.2946f, 0.2985f}}, // swarm
         {GL_SRC_COLOR, GL_ONE, logo, false, false, false, {0.0493f, 0.0430f}}, // logo tiles and strips
         letterboxPass,
         {GL_SRC_COLOR, GL_SRC_ALPHA, none, false, false, false, {0.2194f, 0.2194f}}, // curtain
         {GL_SRC_COLOR, GL_SRC_ALPHA, none, false, false, false, {0.036f, 0.036f}}, // shutter
         scanlinePass,
     }},
    {"clockwork with pages",
     {
         {GL_SRC_COLOR, GL_SRC_ALPHA, none, false, true, false, {1.0f, 1.0f}}, // backdrop
         {GL_ONE, GL_ZERO, none, false, true, true, {0.33f, 0.33f}},          // gears, opaque
         // The see-through stars' fragments that pass the depth test (drawn
         // without it here, as the gears' band would hide them).
         {GL_SRC_COLOR, GL_DST_ALPHA, none, false, true, false, {0.024f, 0.022f}},
         {GL_ONE, GL_ONE, font, false, false, false, {0.1514f, 0.1312f}},      // rim text, 6 layers
         {GL_ONE, GL_ONE, font, false, false, false, {0.3165f, 0.2130f}},      // page, 11 layers
         letterboxPass,
         {GL_ONE, GL_ONE, font, false, false, false, {0.0710f, 0.0687f}}, // ticker
         {GL_ONE, GL_ONE, none, false, false, false, {0.0195f, 0.0195f}}, // the flash
         {GL_SRC_COLOR, GL_ONE, emblem, false, false, false, {0.0f, 0.0f}}, // emblem, 32 x 32
         scanlinePass,
     }},
};

GLuint textures[textureCount];
GLsizei textureWidth[textureCount], textureHeight[textureCount];

bool loadTexture(const std::string& dir, Texture t) {
    SDL_Surface* bitmap = SDL_LoadBMP((dir + "/" + bitmapNames[t]).c_str());
    if (!bitmap) return false;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(bitmap, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(bitmap);
    if (!rgb) return false;
    glGenTextures(1, &textures[t]);
    glBindTexture(GL_TEXTURE_2D, textures[t]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgb->pitch / 3);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, rgb->w, rgb->h, GL_RGB, GL_UNSIGNED_BYTE, rgb->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    textureWidth[t] = rgb->w, textureHeight[t] = rgb->h;
    SDL_FreeSurface(rgb);
    return true;
}

void screenView(int w, int h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// One band of `share` of the screen's height across its width, centred.
void drawBand(const Layer& l, int w, int h, float share) {
    float bandW = float(w), bandH = float(h) * share;
    if (l.texture == emblem) bandW = 32, bandH = 32;
    if (bandH <= 0) return;
    const float top = (float(h) - bandH) / 2;
    float s = 1, t = 1;
    // The scanline pattern repeats every two pixel rows; the other textures
    // are drawn at about one texel per pixel.
    if (l.texture == scanline) s = 1, t = bandH * 0.5f;
    else if (l.texture != none && l.texture != emblem)
        s = bandW / float(textureWidth[l.texture]), t = bandH / float(textureHeight[l.texture]);
    // Fogged layers lie at a depth between the fog's start and end.
    glLoadIdentity();
    const float z = l.fog ? -0.5f : 0.0f;
    glColor4f(0.8f, 0.7f, 0.6f, 0.75f);
    glBegin(GL_QUADS);
    glTexCoord2f(s, 0), glVertex3f(bandW, top, z);
    glTexCoord2f(0, 0), glVertex3f(0, top, z);
    glTexCoord2f(0, t), glVertex3f(0, top + bandH, z);
    glTexCoord2f(s, t), glVertex3f(bandW, top + bandH, z);
    glEnd();
}

// The layer's share of the pixels at this size: whole screens, then a band.
void drawLayer(const Layer& l, int w, int h) {
    // 800 x 500 is 1.6 wide to 1 high, 1920 x 1080 about 1.78.
    const float share = l.share[float(w) / float(h) < 1.69f ? 0 : 1];
    if (l.fog) glEnable(GL_FOG); else glDisable(GL_FOG);
    if (l.depth) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    if (l.source == GL_ONE && l.destination == GL_ZERO) glDisable(GL_BLEND);
    else {
        glEnable(GL_BLEND);
        glBlendFunc(l.source, l.destination);
    }
    if (l.texture != none) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textures[l.texture]);
        const GLint filter = l.nearest ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, l.nearest ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    if (l.texture == emblem) return drawBand(l, w, h, share);
    float left = share;
    for (; left >= 1; left -= 1) drawBand(l, w, h, 1);
    drawBand(l, w, h, left);
}

} // namespace

int main(int argc, char** argv) {
    int w = 0, h = 0, frames = 0;
    if (argc != 4 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 ||
        (frames = std::atoi(argv[3])) <= 0) {
        std::fprintf(stderr, "usage: bench-floor ASSETS_DIR WxH FRAMES\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window = SDL_CreateWindow("bench-floor", 0, 0, w, h, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "bench-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    for (int t = font; t < textureCount; ++t)
        if (!loadTexture(argv[1], Texture(t))) {
            std::fprintf(stderr, "bench-floor: cannot load %s/%s\n", argv[1], bitmapNames[t]);
            return 1;
        }
    glViewport(0, 0, w, h);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    const float fogColor[4] = {0.1f, 0.05f, 0.07f, 1};
    glFogfv(GL_FOG_COLOR, fogColor);
    glHint(GL_FOG_HINT, GL_NICEST);
    glClearColor(0.1f, 0.05f, 0.07f, 1);
    screenView(w, h);

    for (const Section& section : sections) {
        double total = 0;
        bool depthTested = false;
        for (const Layer& l : section.layers) depthTested = depthTested || l.depth;
        // The first frames compile the driver's state; they are left out.
        const int warm = 3;
        for (int n = 0; n < warm + frames; ++n) {
            const auto start = std::chrono::steady_clock::now();
            // As the show, depth is cleared only where a layer tests it.
            glClear(depthTested ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
            for (const Layer& l : section.layers) drawLayer(l, w, h);
            glFinish();
            SDL_GL_SwapWindow(window);
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (n >= warm) total += ms;
            SDL_Event e;
            while (SDL_PollEvent(&e)) {}
        }
        std::printf("%s\t%.3f\n", section.name, total / frames);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
