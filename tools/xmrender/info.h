// --info: the module's facts and its length, as text or as one JSON object,
// found without mixing (the audible end, asked for, needs a render).
#pragma once

#include "tools/xmrender/options.h"

#include <string>

// Prints them; the status to end with.
int printInfoOf(const Options& options);
// The same onto the end of `out` (a failure's message goes to the standard error).
int infoOf(const Options& options, std::string& out);
