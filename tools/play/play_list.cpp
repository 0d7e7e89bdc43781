/*
 * Expands the given paths into one flat list: a folder is replaced by its own module files, and
 * every other path is passed on untouched.
 */
#include "play_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace {
// A folder's modules: the files whose names end as modules' do.
bool looksLikeModule(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "xm" || ext == "mod" || ext == "s3m" || ext == "it";
}
} // namespace

std::vector<std::string> playList(const std::vector<std::string>& paths) {
    std::vector<std::string> list;
    for (const std::string& path : paths) {
        struct stat info;
        // A path that stat cannot examine also takes the else branch, so it stays in the list
        // instead of vanishing here.
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::vector<std::string> names;
            if (DIR* dir = opendir(path.c_str())) {
                while (dirent* e = readdir(dir)) {
                    const std::string name = e->d_name;
                    struct stat entry;
                    const std::string full = path + (path.back() == '/' ? "" : "/") + name;
                    // The name tests come first, so stat runs only on candidates; subfolders fail
                    // S_ISREG and are not descended into.
                    if (name[0] != '.' && looksLikeModule(name) && stat(full.c_str(), &entry) == 0 && S_ISREG(entry.st_mode))
                        names.push_back(full);
                }
                closedir(dir);
            }
            // readdir gives no useful order; this sorts by byte value, capitals before small
            // letters.
            std::sort(names.begin(), names.end());
            list.insert(list.end(), names.begin(), names.end());
        } else {
            list.push_back(path);
        }
    }
    return list;
}
