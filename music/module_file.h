// Where the loader's bytes come from: a source of five file callbacks, handed
// to each load, and the loader's stream wrapper around one open handle. The
// intro serves the module from an embedded resource; tools read files; tests
// and the fuzzer read a block of memory. Positions and counts are in bytes.
// A source is a plain value: nothing of it is kept between loads.
#pragma once

#include <cstdint>

// A module name is a path for the file-backed set, or an integer resource id
// carried in the pointer for the resource-backed set (see resourceName).
using ModuleName = const char*;
inline ModuleName resourceName(int id) { return reinterpret_cast<ModuleName>(static_cast<uintptr_t>(id)); }

struct ModuleSource;
using OpenCallback = void* (*)(const ModuleSource& source, ModuleName name); // null: cannot open
using CloseCallback = void (*)(void* handle);
using ReadCallback = int32_t (*)(void* destination, int32_t count, void* handle);
// Where a seek's offset counts from.
enum : uint8_t { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };
using SeekCallback = void (*)(void* handle, int32_t offset, uint8_t origin); // origin: a SEEK_FROM_ value
using TellCallback = int32_t (*)(void* handle);


// The in-memory file behind the resource- and memory-backed callbacks.
struct ModuleFile {
    int32_t size;
    int32_t position;          // 0..size
    const unsigned char* data; // not owned
};

// Embedded resources by integer id, supplied by the platform.
using ResourceLookup = const unsigned char* (*)(int id, uint32_t& size);

// The five callbacks and what the open callback serves.
struct ModuleSource {
    OpenCallback open;
    CloseCallback close;
    ReadCallback read;
    SeekCallback seek;
    TellCallback tell;
    const unsigned char* data;  // the memory-backed source's bytes (not owned)
    uint32_t size;
    ResourceLookup lookup;      // the resource-backed source's lookup
};
// A source of the five callbacks when none is null; one that opens nothing otherwise.
ModuleSource moduleSource(OpenCallback open, CloseCallback close, ReadCallback read, SeekCallback seek, TellCallback tell);
bool sourceComplete(const ModuleSource& source);

// The resource-backed callbacks (the source's lookup finds the bytes). A
// missing resource, or a source without a lookup, opens as an empty file.
void* moduleOpen(const ModuleSource& source, ModuleName name);
void moduleClose(void* file);
int32_t moduleRead(void* destination, int32_t count, void* file);
void moduleSeek(void* file, int32_t offset, uint8_t origin);
int32_t moduleTell(void* file);

// The resource-backed source.
ModuleSource resourceSource(ResourceLookup lookup);

// The largest input a module can be; the loader refuses anything larger.
constexpr int32_t moduleSizeLimit = 256 << 20; // 256 MiB
// A source that opens files by path. A file's bytes are read into
// memory only as far as the loader asks for them, so the first bytes are
// checked before anything large is read; a regular file's size comes from
// the file system, a pipe's or a device's from reading it to its end, at
// most moduleSizeLimit + 1 bytes (so a larger one reports that size). A path
// that cannot be opened, or names a directory, fails to open.
ModuleSource fileSource();
// A source whose every open serves the given bytes (not copied; they must
// outlive the load).
ModuleSource memorySource(const unsigned char* data, uint32_t size);

// The loader's wrapper around one open handle of a source (which must
// outlive the stream).
struct ModuleStream {
    void* handle;
    const ModuleSource* source;
};
ModuleStream* streamOpen(const ModuleSource& source, ModuleName name);
void streamClose(ModuleStream* stream);
int32_t streamRead(void* destination, int32_t count, ModuleStream* stream);
void streamSeek(ModuleStream* stream, int32_t offset, uint8_t origin);
int32_t streamTell(ModuleStream* stream);
// The stream's next bytes where they lie in memory (a memory- or
// resource-backed source), read in place: up to `count` of them (`count`
// becomes how many there are) and the position moves past them. Null, and
// nothing read, for any other source.
const unsigned char* streamBytesInPlace(ModuleStream* stream, int32_t& count);
