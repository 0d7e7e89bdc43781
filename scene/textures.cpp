#include "scene/textures.h"
#include "base/state.h"
#include "platform/gl.h"
#include "platform/platform.h"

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
    platform::releaseBitmap(bitmap);
}

void toggleTextures() {
    show.texturesEnabled = !show.texturesEnabled;
    glPolygonMode(GL_FRONT, show.texturesEnabled ? GL_FILL : GL_LINE);
}
