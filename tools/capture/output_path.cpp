#include "tools/capture/output_path.h"

#include <cstdlib>
#include <sys/stat.h>

OutputPath outputPath(const std::string& path) {
    OutputPath out;
    out.target = path;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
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
    out.temporary = out.target + ".part";
    return out;
}
