// Real people's modules, fetched from Debian's game data packages by the
// install step of make test, make check and make bench
// (tools/dev/fetch-modules.sh) into the build's modules folder.
#pragma once

#include <string>
#include <vector>

// The folder the modules are in.
const char* realModulesDir();
// The paths of its .xm, .mod and .s3m files, sorted by name.
std::vector<std::string> realModules();
// The number of them the fetch gives: four XMs, eight MODs and eleven S3Ms.
constexpr size_t realModuleCount = 23;
