// The render of the mix: the WAV (a file, or a pipe written as it goes),
// with the positions, the events and the cues, and the stems after it.
#pragma once

#include "tools/xmrender/options.h"

// Renders as the options say; the status to end with.
int renderToFiles(const Options& options);
