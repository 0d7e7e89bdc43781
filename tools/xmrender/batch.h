// Many inputs in one run: renders into a folder, or --info for each, on a
// number of threads, in the inputs' order.
#pragma once

#include "tools/xmrender/options.h"

// The status to end with: 0 when every input succeeded, else 1 (2 for a bad
// use found before any work).
int runBatch(const Options& options);
