/*
 * Keeps one module source and one load error for the whole test program: choosing callbacks
 * replaces the source, the three-argument songLoad passes both to the loader's overload, and
 * songLoadError reads the reason stored there.
 */
#include "test_source.h"

namespace {
ModuleSource source{};
LoadError lastError{};
} // namespace

void useMemoryCallbacks(const unsigned char* data, uint32_t size) { source = memorySource(data, size); }
void useFileCallbacks() { source = fileSource(); }
void useResourceCallbacks(ResourceLookup lookup) { source = resourceSource(lookup); }
void setFileCallbacks(OpenCallback open, CloseCallback close, ReadCallback read, SeekCallback seek, TellCallback tell) {
    source = moduleSource(open, close, read, seek, tell);
}
const ModuleSource& testSource() { return source; }

Song* songLoad(ModuleName name, SampleProvider provider, RuleSet rules) {
    return songLoad(source, name, provider, rules, &lastError);
}
const char* songLoadError() { return lastError.reason; }
