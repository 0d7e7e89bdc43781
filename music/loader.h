// The XM loader: a module file, read through the installed file callbacks,
// becomes a Song whose patterns are unpacked five-byte cells and whose
// samples are delta-decoded 16-bit values with a guard value behind each loop.
#pragma once

#include "music/module_file.h"
#include "music/song.h"

// A new song, or null; songLoadError() then says why.
Song* songLoad(ModuleName name, SampleProvider provider);
// Why the last songLoad returned null ("" after a success).
const char* songLoadError();
// Releases a song and everything it owns; null is ignored.
void releaseSong(Song* song);
// Installs the resource-backed callbacks and loads resource 244 into `song`.
void loadSongResource();

constexpr int songResourceId = 244;
