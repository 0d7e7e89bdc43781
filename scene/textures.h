// Textures from the embedded bitmaps. A texture's name is its bitmap's
// resource id; no names are generated.
#pragma once
#include "assets/resource_ids.h"

enum : unsigned {
    fontTexture = FONT_BITMAP_ID,
    scanlineTexture = SCANLINE_BITMAP_ID,
    emblemTexture = EMBLEM_BITMAP_ID,
    logoTexture = LOGO_BITMAP_ID,
};

// Loads bitmap resource `resourceId` as the mipmapped image of texture name
// `resourceId`; wrapMode is GL_REPEAT or GL_CLAMP. A missing bitmap is
// skipped silently and leaves the texture without an image.
void loadBitmapTexture(unsigned resourceId, int wrapMode);

// F3 (the main loop's keys): show.texturesEnabled flips, and the polygon
// mode with it: filled while textures are on, wireframe while they are off.
void toggleTextures();
