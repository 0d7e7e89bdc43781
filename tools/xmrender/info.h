// --info: the module's facts and its length, as text or as one JSON object,
// found without mixing (the audible end, asked for, needs a render).
#pragma once

#include "tools/xmrender/options.h"

// Prints them; the status to end with.
int printInfoOf(const Options& options);
