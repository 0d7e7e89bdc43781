#include "music/module_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
OpenCallback openCallback = nullptr;
CloseCallback closeCallback = nullptr;
ReadCallback readCallback = nullptr;
SeekCallback seekCallback = nullptr;
TellCallback tellCallback = nullptr;

ResourceLookup resourceLookup = nullptr;

const unsigned char* memoryData = nullptr;
uint32_t memorySize = 0;

// A file read whole into memory; the ModuleFile comes first so the shared
// read, seek and tell work on it.
struct OwnedFile {
    ModuleFile file;
    unsigned char* bytes;
};

ModuleFile* newModuleFile(const unsigned char* data, uint32_t size) {
    auto* file = static_cast<ModuleFile*>(std::calloc(1, sizeof(ModuleFile)));
    if (!file) return nullptr;
    if (data && size <= 0x7FFFFFFFu) {
        file->data = data;
        file->size = int32_t(size);
    }
    return file;
}

void* memoryOpen(ModuleName) { return newModuleFile(memoryData, memorySize); }

void* fileOpen(ModuleName name) {
    if (!name) return nullptr;
    std::FILE* in = std::fopen(name, "rb");
    if (!in) return nullptr;
    auto* owned = static_cast<OwnedFile*>(std::calloc(1, sizeof(OwnedFile)));
    size_t capacity = 0, used = 0;
    bool ok = owned != nullptr;
    while (ok) {
        if (used == capacity) {
            capacity = capacity ? capacity * 2 : 65536;
            if (capacity > 0x80000000u) { ok = false; break; }
            auto* grown = static_cast<unsigned char*>(std::realloc(owned->bytes, capacity));
            if (!grown) { ok = false; break; }
            owned->bytes = grown;
        }
        size_t got = std::fread(owned->bytes + used, 1, capacity - used, in);
        used += got;
        if (got == 0) {
            ok = !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    if (!ok || used > 0x7FFFFFFFu) {
        if (owned) std::free(owned->bytes);
        std::free(owned);
        return nullptr;
    }
    owned->file.data = owned->bytes;
    owned->file.size = int32_t(used);
    return owned;
}

void fileClose(void* handle) {
    auto* owned = static_cast<OwnedFile*>(handle);
    if (!owned) return;
    std::free(owned->bytes);
    std::free(owned);
}
} // namespace

void setFileCallbacks(OpenCallback open, CloseCallback close, ReadCallback read, SeekCallback seek, TellCallback tell) {
    bool all = open && close && read && seek && tell;
    openCallback = all ? open : nullptr;
    closeCallback = all ? close : nullptr;
    readCallback = all ? read : nullptr;
    seekCallback = all ? seek : nullptr;
    tellCallback = all ? tell : nullptr;
}

bool fileCallbacksInstalled() {
    return openCallback && closeCallback && readCallback && seekCallback && tellCallback;
}

void setResourceLookup(ResourceLookup lookup) { resourceLookup = lookup; }

void* moduleOpen(ModuleName name) {
    uint32_t size = 0;
    const unsigned char* data = nullptr;
    if (resourceLookup) data = resourceLookup(int(reinterpret_cast<uintptr_t>(name)), size);
    return newModuleFile(data, data ? size : 0);
}

void moduleClose(void* file) { std::free(file); }

int32_t moduleRead(void* destination, int32_t count, void* handle) {
    auto* file = static_cast<ModuleFile*>(handle);
    if (!file || count <= 0) return 0;
    if (int64_t(file->position) + count >= file->size) count = file->size - file->position;
    if (count > 0) std::memcpy(destination, file->data + file->position, size_t(count));
    file->position += count;
    return count;
}

void moduleSeek(void* handle, int32_t offset, uint8_t origin) {
    auto* file = static_cast<ModuleFile*>(handle);
    if (!file) return;
    int64_t position = file->position;
    if (origin == 0) position = offset;
    else if (origin == 1) position += offset;
    else if (origin == 2) position = int64_t(file->size) + offset;
    if (position < 0) position = 0;
    if (position > file->size) position = file->size;
    file->position = int32_t(position);
}

int32_t moduleTell(void* handle) {
    auto* file = static_cast<ModuleFile*>(handle);
    return file ? file->position : 0;
}

void useResourceCallbacks() { setFileCallbacks(moduleOpen, moduleClose, moduleRead, moduleSeek, moduleTell); }

void useFileCallbacks() { setFileCallbacks(fileOpen, fileClose, moduleRead, moduleSeek, moduleTell); }

void useMemoryCallbacks(const unsigned char* data, uint32_t size) {
    memoryData = data;
    memorySize = size;
    setFileCallbacks(memoryOpen, moduleClose, moduleRead, moduleSeek, moduleTell);
}

ModuleStream* streamOpen(ModuleName name) {
    if (!openCallback) return nullptr;
    auto* stream = static_cast<ModuleStream*>(std::calloc(1, sizeof(ModuleStream)));
    if (!stream) return nullptr;
    stream->handle = openCallback(name);
    if (!stream->handle) {
        std::free(stream);
        return nullptr;
    }
    return stream;
}

void streamClose(ModuleStream* stream) {
    if (!stream) return;
    if (closeCallback) closeCallback(stream->handle);
    std::free(stream);
}

int32_t streamRead(void* destination, int32_t count, ModuleStream* stream) {
    return stream && readCallback ? readCallback(destination, count, stream->handle) : 0;
}

void streamSeek(ModuleStream* stream, int32_t offset, uint8_t origin) {
    if (stream && seekCallback) seekCallback(stream->handle, offset, origin);
}

int32_t streamTell(ModuleStream* stream) {
    return stream && tellCallback ? tellCallback(stream->handle) : 0;
}
