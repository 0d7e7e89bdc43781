// The resources built into the executable by tools/gen/embed (the SDL and web
// back-ends): the song's data by id, and the bitmaps in their stored form.
#include "platform/embedded.h"
#include "platform/platform.h"
#include "platform/stored_bitmap.h"

namespace platform {

const unsigned char* resourceData(int id, uint32_t& size) {
    for (const EmbeddedResource* r = embeddedResources; r->data; ++r) {
        if (r->id == id) {
            size = r->size;
            return r->data;
        }
    }
    size = 0;
    return nullptr;
}

bool loadBitmap(int id, Bitmap& bitmap) {
    uint32_t size = 0;
    const unsigned char* data = resourceData(id, size);
    return parseStoredBitmap(data, size, bitmap);
}

void releaseBitmap(Bitmap& bitmap) {
    // The stored form lives in the executable's data; nothing to release.
    bitmap.pixels = nullptr;
}

} // namespace platform
