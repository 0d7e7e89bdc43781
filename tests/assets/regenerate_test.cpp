// Running the generator again writes the committed bitmaps byte for byte.
// Needs the generator (built where FreeType is found) and its fonts.
#include "bmp_reader.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(Regenerate, GeneratorReproducesTheCommittedBitmaps) {
#if !defined(BITMAPGEN_PATH)
    GTEST_SKIP() << "bitmapgen is not built (FreeType not found)";
#else
    // A missing font skips the test instead of failing it, since the output could not be compared.
    for (const char* font : {BITMAPGEN_MONO_FONT, BITMAPGEN_LOGO_FONT})
        if (!fs::exists(font)) GTEST_SKIP() << "font not installed: " << font;
    // The process id keeps runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("bitmapgen-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Each argument is quoted so that paths with spaces survive the shell.
    const std::string command = std::string("\"") + BITMAPGEN_PATH + "\" \"" + dir.string() + "\" \"" +
                                BITMAPGEN_MONO_FONT + "\" \"" + BITMAPGEN_LOGO_FONT + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"font.bmp", "logo.bmp", "emblem.bmp", "scanline.bmp"}) {
        const std::vector<uint8_t> made = readFileBytes((dir / name).string());
        const std::vector<uint8_t> committed = readFileBytes(assetPath(name));
        // Two unreadable files would both come back empty and compare equal, so emptiness is
        // tested separately.
        EXPECT_FALSE(made.empty()) << name;
        // Comparing inside EXPECT_TRUE keeps the file bytes out of the failure message.
        EXPECT_TRUE(made == committed) << name << " differs from the committed file; rebuild with the bitmaps target";
    }
    fs::remove_all(dir);
#endif
}
