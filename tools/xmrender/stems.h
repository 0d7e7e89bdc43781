// --stems: one WAV per channel that plays anything, each as long as the
// mix, rendered in threads (one player each), with the mix once more beside
// them: the stems of a value add up to the mix's value exactly (integer
// stems) or within float addition (f32 stems), except where the mix or a
// stem goes past full scale (docs/xmrender.md, "How the stems add up").
#pragma once

#include "tools/common/output_file.h"
#include "tools/xmrender/options.h"

#include <cstdint>
#include <vector>

// Makes the folder of the stems when it is missing (`made` then true), before
// anything is rendered: 0, or the status to end with.
int prepareStemsFolder(const char* dir, bool& made);

// Renders them into `dir`, `frames` output frames each: 0 with `files` the
// finished stems under their names, for the caller to commit with the
// run's other outputs; or the status to end with, nothing left behind.
// `input` is the module's file, which no stem may be.
int renderStems(const Options& options, const char* dir, int64_t frames, const PathIdentity& input,
                std::vector<OutputFile>& files);
