// Writes the four bitmaps of the intro into a folder.
// usage: bitmapgen OUTPUT_DIR MONO_FONT.ttf LOGO_FONT.ttf
//   MONO_FONT: the monospaced bold face of the font atlas;
//   LOGO_FONT: the face the logo's lettering is cut from.
// The output depends only on the font files: the same fonts give the same bytes.
#include "bmp_file.h"
#include "emblem.h"
#include "font_atlas.h"
#include "logo.h"
#include "scanline.h"
#include <cstdio>
#include <string>

using namespace bitmapgen;

namespace {

bool save(const std::string& dir, const char* name, const Image& image) {
    const std::string path = dir + "/" + name;
    if (!writeBmpFile(path, image)) {
        std::fprintf(stderr, "bitmapgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bitmapgen OUTPUT_DIR MONO_FONT.ttf LOGO_FONT.ttf\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string error;
    Image font, logo;
    if (!buildFontAtlas(argv[2], font, error) || !buildLogo(argv[3], logo, error)) {
        std::fprintf(stderr, "bitmapgen: %s\n", error.c_str());
        return 1;
    }
    const bool ok = save(dir, "font.bmp", font) && save(dir, "logo.bmp", logo) &&
                    save(dir, "emblem.bmp", buildEmblem()) && save(dir, "scanline.bmp", buildScanline());
    return ok ? 0 : 1;
}
