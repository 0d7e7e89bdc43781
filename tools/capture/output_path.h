// Where an output file is written: under a temporary name beside the file
// the path names, renamed onto it when complete. A symbolic link is
// followed, so the file it names is replaced and the link stays; a path
// that names something other than a regular file (a device, a pipe) is
// written directly.
#pragma once
#include <string>

struct OutputPath {
    std::string target;    // the file that takes the output in the end
    std::string temporary; // what is written; the target itself when direct
    bool direct = false;
};

OutputPath outputPath(const std::string& path);
