// --stems: one WAV per channel that plays anything, each as long as the
// mix, rendered in threads (one player each). 16- and 24-bit stems carry
// each value's rounding on to the next channel's, so that the stems of a
// frame add up to the mix rounded once: within 1 of it.
#pragma once

#include "tools/common/output_file.h"
#include "tools/xmrender/options.h"

#include <cstdint>

// Renders them into `dir` (made when missing), `frames` output frames each;
// the status to end with. `input` is the module's file, which no stem may be.
int renderStems(const Options& options, const char* dir, int64_t frames, const PathIdentity& input);
