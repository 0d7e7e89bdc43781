/*
 * Looks at what the path names and, for a regular or new file, creates an empty temporary file in
 * the same folder, so that the later rename stays on one file system.
 */
#include "tools/capture/output_path.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

OutputPath outputPath(const std::string& path) {
    OutputPath out;
    out.target = path;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            out.temporary = path;
            out.direct = true;
            return out;
        }
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            out.target = real;
            std::free(real);
        }
    }
    const size_t slash = out.target.find_last_of('/');
    // For "out/a.mp4" the folder is "out/" and the pattern "out/.a.mp4.XXXXXX"; without a slash
    // the folder is empty and the file lands in the working directory.
    const std::string folder = slash == std::string::npos ? "" : out.target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out.target : out.target.substr(slash + 1);
    const std::string pattern = folder + "." + base + ".XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, null-ended copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    // The mode a new file would get, or the one the replaced file has.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    ::close(fd);
    out.temporary = name.data();
    return out;
}
