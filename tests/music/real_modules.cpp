/*
 * Lists the module files in the modules folder as full paths, picked by their lower-case
 * extension; a folder that can't be opened gives an empty list, not an error.
 */
#include "real_modules.h"

#include <algorithm>
#include <dirent.h>

const char* realModulesDir() { return MODULES_DIR; }

std::vector<std::string> realModules() {
    std::vector<std::string> found;
    if (DIR* dir = opendir(MODULES_DIR)) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos && (name.substr(dot) == ".xm" || name.substr(dot) == ".mod" || name.substr(dot) == ".s3m" ||
                                          name.substr(dot) == ".it"))
                found.push_back(std::string(MODULES_DIR) + "/" + name);
        }
        closedir(dir);
    }
    // readdir gives no set order, so the sort makes the list repeatable.
    std::sort(found.begin(), found.end());
    return found;
}
