#include "music/module_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Where a seek lands (origin SEEK_FROM_START, _CURRENT or _END; any other: where it
// stands), at least 0; the caller clamps it to the end. `end` gives the size.
template <class End>
int64_t seekTarget(int64_t current, int32_t offset, uint8_t origin, End end) {
    int64_t position = current;
    if (origin == SEEK_FROM_START) position = offset;
    else if (origin == SEEK_FROM_CURRENT) position += offset;
    else if (origin == SEEK_FROM_END) position = end() + offset;
    return position < 0 ? 0 : position;
}

ModuleFile* newModuleFile(const unsigned char* data, uint32_t size) {
    auto* file = static_cast<ModuleFile*>(std::calloc(1, sizeof(ModuleFile)));
    if (!file) return nullptr;
    if (data && size <= 0x7FFFFFFFu) {
        file->data = data;
        file->size = int32_t(size);
    }
    return file;
}

void* memoryOpen(const ModuleSource& source, ModuleName) { return newModuleFile(source.data, source.size); }

// A file read into memory as far as the reads and seeks reach, at most
// moduleSizeLimit + 1 bytes: enough to see that a larger one is too large.
struct FileHandle {
    std::FILE* in;
    unsigned char* bytes;
    int64_t filled;    // bytes read so far
    int64_t capacity;
    int64_t size;      // total size (at most the limit + 1), -1 until known
    bool ended;        // nothing more to read
    bool direct;       // a regular file: large reads go straight to their destination
    int64_t position;  // 0..size
};
constexpr int64_t mostBytes = int64_t(moduleSizeLimit) + 1;
constexpr int64_t readChunk = 65536;

// Reads until `want` bytes are there (or the file ends).
void fill(FileHandle* h, int64_t want) {
    if (want > mostBytes) want = mostBytes;
    if (h->size >= 0 && want > h->size) want = h->size;
    while (h->filled < want && !h->ended) {
        if (h->filled == h->capacity) {
            int64_t grown = h->capacity * 2 > want ? h->capacity * 2 : want;
            if (grown < readChunk) grown = readChunk;
            if (grown > mostBytes) grown = mostBytes;
            if (h->size >= 0 && grown > h->size) grown = h->size;
            auto* bytes = static_cast<unsigned char*>(std::realloc(h->bytes, size_t(grown)));
            if (!bytes) {
                h->ended = true;
                break;
            }
            h->bytes = bytes;
            h->capacity = grown;
        }
        const size_t got = std::fread(h->bytes + h->filled, 1, size_t(h->capacity - h->filled), h->in);
        h->filled += int64_t(got);
        if (got == 0) h->ended = true;
    }
    if (h->filled >= mostBytes) h->ended = true;
}

// The size, reading to the end when the file system does not tell it.
int64_t sizeOf(FileHandle* h) {
    if (h->size < 0) {
        fill(h, mostBytes);
        h->size = h->filled;
    }
    return h->size;
}

void* fileOpen(const ModuleSource&, ModuleName name) {
    if (!name) return nullptr;
    std::FILE* in = std::fopen(name, "rb");
    if (!in) return nullptr;
    auto* h = static_cast<FileHandle*>(std::calloc(1, sizeof(FileHandle)));
    if (!h) {
        std::fclose(in);
        return nullptr;
    }
    h->in = in;
    h->size = -1;
    // A regular file tells its size; a pipe cannot seek, and a device that
    // says 0 may still have bytes to read: both are measured by reading.
    if (std::fseek(in, 0, SEEK_END) == 0) {
        const long end = std::ftell(in);
        if (end > 0) h->size = end > mostBytes ? mostBytes : int64_t(end);
        if (std::fseek(in, 0, SEEK_SET) != 0) h->size = -1;
        h->direct = h->size > 0;
    }
    // A directory opens on some systems but reads nothing: it is no file.
    fill(h, 1);
    if (std::ferror(in)) {
        std::fclose(in);
        std::free(h->bytes);
        std::free(h);
        return nullptr;
    }
    return h;
}

void fileClose(void* handle) {
    auto* h = static_cast<FileHandle*>(handle);
    if (!h) return;
    std::fclose(h->in);
    std::free(h->bytes);
    std::free(h);
}

// A large read of a regular file beyond what is in memory (a sample's data)
// goes from the file straight into its destination: the bytes are read once,
// into their final place. What is in memory already is copied from there.
int32_t readDirect(FileHandle* h, unsigned char* destination, int32_t count) {
    int64_t done = 0;
    if (h->position < h->filled) {
        done = h->filled - h->position;
        std::memcpy(destination, h->bytes + h->position, size_t(done));
    }
    const int64_t at = h->position + done;
    int64_t want = count - done;
    if (at + want > h->size) want = h->size - at;
    if (want > 0 && std::fseek(h->in, long(at), SEEK_SET) == 0) {
        done += int64_t(std::fread(destination + done, 1, size_t(want), h->in));
        // Back to where the buffered reads go on.
        if (std::fseek(h->in, long(h->filled), SEEK_SET) != 0) h->ended = true;
    }
    h->position += done;
    return int32_t(done);
}

int32_t fileRead(void* destination, int32_t count, void* handle) {
    auto* h = static_cast<FileHandle*>(handle);
    if (!h || count <= 0) return 0;
    if (h->direct && count >= readChunk && h->position + count > h->filled)
        return readDirect(h, static_cast<unsigned char*>(destination), count);
    fill(h, h->position + count);
    int64_t n = h->filled - h->position;
    if (n > count) n = count;
    if (n <= 0) return 0;
    std::memcpy(destination, h->bytes + h->position, size_t(n));
    h->position += n;
    return int32_t(n);
}

void fileSeek(void* handle, int32_t offset, uint8_t origin) {
    auto* h = static_cast<FileHandle*>(handle);
    if (!h) return;
    const int64_t position = seekTarget(h->position, offset, origin, [h] { return sizeOf(h); });
    if (h->size < 0) fill(h, position); // a known size needs no reading to clamp to
    const int64_t end = h->size >= 0 ? h->size : h->ended ? h->filled : mostBytes;
    h->position = position > end ? end : position;
}

int32_t fileTell(void* handle) {
    auto* h = static_cast<FileHandle*>(handle);
    return h ? int32_t(h->position) : 0;
}
} // namespace

ModuleSource moduleSource(OpenCallback open, CloseCallback close, ReadCallback read, SeekCallback seek, TellCallback tell) {
    if (!(open && close && read && seek && tell)) return ModuleSource{};
    return ModuleSource{open, close, read, seek, tell, nullptr, 0, nullptr};
}

bool sourceComplete(const ModuleSource& source) {
    return source.open && source.close && source.read && source.seek && source.tell;
}

void* moduleOpen(const ModuleSource& source, ModuleName name) {
    uint32_t size = 0;
    const unsigned char* data = nullptr;
    if (source.lookup) data = source.lookup(int(reinterpret_cast<uintptr_t>(name)), size);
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
    int64_t position = seekTarget(file->position, offset, origin, [file] { return int64_t(file->size); });
    if (position > file->size) position = file->size;
    file->position = int32_t(position);
}

int32_t moduleTell(void* handle) {
    auto* file = static_cast<ModuleFile*>(handle);
    return file ? file->position : 0;
}

ModuleSource resourceSource(ResourceLookup lookup) {
    ModuleSource source = moduleSource(moduleOpen, moduleClose, moduleRead, moduleSeek, moduleTell);
    source.lookup = lookup;
    return source;
}

ModuleSource fileSource() { return moduleSource(fileOpen, fileClose, fileRead, fileSeek, fileTell); }

ModuleSource memorySource(const unsigned char* data, uint32_t size) {
    ModuleSource source = moduleSource(memoryOpen, moduleClose, moduleRead, moduleSeek, moduleTell);
    source.data = data;
    source.size = size;
    return source;
}

ModuleStream* streamOpen(const ModuleSource& source, ModuleName name) {
    if (!sourceComplete(source)) return nullptr;
    auto* stream = static_cast<ModuleStream*>(std::calloc(1, sizeof(ModuleStream)));
    if (!stream) return nullptr;
    stream->source = &source;
    stream->handle = source.open(source, name);
    if (!stream->handle) {
        std::free(stream);
        return nullptr;
    }
    return stream;
}

void streamClose(ModuleStream* stream) {
    if (!stream) return;
    stream->source->close(stream->handle);
    std::free(stream);
}

int32_t streamRead(void* destination, int32_t count, ModuleStream* stream) {
    return stream ? stream->source->read(destination, count, stream->handle) : 0;
}

void streamSeek(ModuleStream* stream, int32_t offset, uint8_t origin) {
    if (stream) stream->source->seek(stream->handle, offset, origin);
}

int32_t streamTell(ModuleStream* stream) {
    return stream ? stream->source->tell(stream->handle) : 0;
}

const unsigned char* streamBytesInPlace(ModuleStream* stream, int32_t& count) {
    if (!stream || stream->source->read != moduleRead || !stream->handle) return nullptr;
    auto* file = static_cast<ModuleFile*>(stream->handle);
    if (!file->data) return nullptr;
    const int32_t left = file->size - file->position;
    if (count > left) count = left;
    if (count < 0) count = 0;
    const unsigned char* at = file->data + file->position;
    file->position += count;
    return at;
}
