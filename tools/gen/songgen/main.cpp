// songgen: writes the intro's song, synthesised and composed in code.
// usage: songgen OUTPUT.xm
#include <cstdio>

#include "tools/gen/songgen/song.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: songgen OUTPUT.xm\n");
        return 2;
    }
    std::vector<uint8_t> bytes = songgen::buildSong();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes\n", argv[1], bytes.size());
    return 0;
}
