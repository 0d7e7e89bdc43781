// The tests' module source: one source at a time, chosen the way a test
// reads best (a block of memory, files, or five callbacks of its own), and
// the reason of the last refused load. Only the tests keep such state; the
// player takes a source and a LoadError with each load.
#pragma once

#include "music/loader.h"
#include "music/module_file.h"

// The source the loads below read from (none until one is chosen).
void useMemoryCallbacks(const unsigned char* data, uint32_t size);
void useFileCallbacks();
void useResourceCallbacks(ResourceLookup lookup);
void setFileCallbacks(OpenCallback open, CloseCallback close, ReadCallback read, SeekCallback seek, TellCallback tell);
const ModuleSource& testSource();

// songLoad from the chosen source; songLoadError() says why it returned null.
Song* songLoad(ModuleName name, SampleProvider provider, RuleSet rules = RuleSet::intro);
const char* songLoadError();
