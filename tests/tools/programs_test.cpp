// What every program says the same way, in one table: its --help fits a
// terminal of 80 columns, --version names it, and bad usage is one line
// that points to --help, with status 2.
#include "tests/music/temp_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {
struct Program {
    const char* name;
    const char* path;
};
// The paths are macros set by the build. Only xmrender is listed without a condition, so the table
// has at least one entry in any build that compiles.
const Program programs[] = {
    {"xmrender", XMRENDER_PATH},
#ifdef PLAY_PATH
    {"escapement-play", PLAY_PATH},
#endif
#ifdef CAPTURE_PATH
    {"escapement-capture", CAPTURE_PATH},
#endif
#ifdef INTRO_PATH
    {"escapement", INTRO_PATH},
#endif
};

struct Result {
    int status;
    std::string output, errors;
};
std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// `arguments` is shell text, split at spaces. Both output files have fixed names and are
// overwritten by the next run, so their text is read into the result at once. Input from /dev/null
// gives a program that reads it an immediate end instead of a wait.
Result run(const Program& p, const std::string& arguments) {
    const std::string output = tempFilePath("programs-out.txt"), errors = tempFilePath("programs-err.txt");
    const int raw = std::system((std::string(p.path) + " " + arguments + " >" + output + " 2>" + errors + " </dev/null").c_str());
    // -1 equals no exit status the test expects.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(output), readText(errors)};
}
} // namespace

TEST(Programs, HelpFitsEightyColumnsAndBadUsagePointsToIt) {
    EXPECT_GE(std::size(programs), 1u);
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        for (const char* help : {"--help", "-h"}) {
            const Result r = run(p, help);
            EXPECT_EQ(r.status, 0) << help;
            EXPECT_EQ(r.errors, "") << help;
            EXPECT_NE(r.output.find("usage: " + std::string(p.name)), std::string::npos) << help;
            std::istringstream lines(r.output);
            int number = 0;
            for (std::string line; std::getline(lines, line);) {
                number++;
                EXPECT_LE(line.size(), 80u) << help << " line " << number << ": " << line;
            }
        }
        const Result version = run(p, "--version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.output, std::string(p.name) + " " + ESCAPEMENT_VERSION + "\n");
        // An unknown long option, an unknown short one, and a value given to an option that takes
        // none.
        for (const char* arguments : {"--bogus", "-x", "--version=2"}) {
            const Result bad = run(p, arguments);
            EXPECT_EQ(bad.status, 2) << arguments;
            EXPECT_EQ(bad.output, "") << arguments;
            const std::string prefix = std::string(p.name) + ": ", hint = " (see --help)\n";
            EXPECT_EQ(bad.errors.compare(0, prefix.size(), prefix), 0) << bad.errors;
            // Must stop the test here: the sizes are unsigned, so on a shorter text the
            // subtraction below would wrap and substr would throw.
            ASSERT_GE(bad.errors.size(), hint.size()) << arguments;
            EXPECT_EQ(bad.errors.substr(bad.errors.size() - hint.size()), hint) << bad.errors;
            // The first newline being the last character proves that there is exactly one line.
            EXPECT_EQ(bad.errors.find('\n'), bad.errors.size() - 1) << "one line: " << bad.errors;
        }
    }
}
