// The files to play: those named, and the modules of each folder named.
#pragma once

#include <string>
#include <vector>

// Each path in order; a folder gives the modules in it by name (the files
// named *.xm, *.mod, *.s3m, *.it in any case, not hidden ones).
std::vector<std::string> playList(const std::vector<std::string>& paths);
