// The Windows resource script: each file it names is found by its path from
// the source root, the one folder the build gives the resource compiler, so
// no file of the same name elsewhere on the compiler's search path (a user's
// song.xm beside the sources, say) is built into the executable in its place.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {
const std::string root = std::string(ASSET_DIR) + "/..";

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(ResourceScript, NamesEachFileByItsPathFromTheSourceRoot) {
    std::ifstream in(root + "/platform/win32/escapement.rc");
    ASSERT_TRUE(in) << "no resource script";
    const std::regex named(R"(^\s*(#include|[A-Z_]+_ID\s+[A-Z]+)\s+\"([^\"]+)\")");
    int files = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, named)) continue;
        files++;
        EXPECT_TRUE(isFile(root + "/" + m[2].str())) << m[2] << " is not a file from the source root";
    }
    EXPECT_EQ(files, 7) << "the ids' header, the four bitmaps, the song and the icon";
}
} // namespace
