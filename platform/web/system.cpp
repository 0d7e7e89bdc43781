// Web back-end: questions, time, threads (none) and the resources built in.
#include "platform/platform.h"
#include "platform/stored_bitmap.h"
#include "platform/sdl/resources.h" // the table tools/embed writes

#include <emscripten.h>
#include <cstdio>

namespace platform {

// The page asks nothing: its start button was the answer (a window the size
// the page chose); a message goes to the console.
bool messageBox(const char* text, const char* caption, Buttons buttons, Icon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return buttons == Buttons::Ok;
}

void sleepMs(int) {}

// No threads: the page's animation callback refills the sound ring itself.
bool startThread(void (*)(void*), void*, bool) { return false; }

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

void releaseBitmap(Bitmap& bitmap) { bitmap.pixels = nullptr; }

} // namespace platform
