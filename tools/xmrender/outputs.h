// The checks before anything is written: the input can be read, and
// nothing the user has may be written over by another of the run's files.
#pragma once

#include "tools/common/output_file.h"
#include "tools/xmrender/options.h"

// The input is a file that can be opened: 0, or the status to end with.
int checkInput(const Options& options);
// The input, then that no output is the input or another output (the same
// file, or one stream that would carry two of them interleaved): 0, or the
// status to end with. `output` is what the WAV goes to.
int checkPaths(const Options& options, bool toStdout, PathIdentity& output);
// The render's longest output against what a WAV holds: 0, or the status to end with.
int checkWavLimit(const Options& options);
