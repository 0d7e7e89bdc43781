// Where an output file is written: under a temporary name of its own
// beside the file the path names (".NAME.XXXXXX", made unique when the path
// is looked at, so runs side by side never share one and no other file is
// taken over), renamed onto it when complete. A symbolic link is followed,
// so the file it names is replaced and the link stays; a path that names
// something other than a regular file (a device, a pipe) is written
// directly.
#pragma once
#include <string>

struct OutputPath {
    std::string target;    // the file that takes the output in the end
    std::string temporary; // what is written; the target itself when direct
    bool direct = false;
    int error = 0;         // errno when no temporary file could be made (temporary is then empty)
};

// Makes the temporary file (empty, with the mode the target has or a new
// file would get); whoever writes it removes it unless it is renamed.
OutputPath outputPath(const std::string& path);
