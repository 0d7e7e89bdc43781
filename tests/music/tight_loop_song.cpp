// Writes the mixer's worst case for loop turns (tightLoopModule) as an XM
// file, for the benchmark.
// usage: music_tight_loop_song OUTPUT.xm [forward|pingpong]
#include "xm_builder.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: music_tight_loop_song OUTPUT.xm [forward|pingpong]\n");
        return 2;
    }
    const bool forward = argc == 3 && std::string(argv[2]) == "forward";
    const std::vector<uint8_t> bytes = writeXm(tightLoopModule(32, forward ? LOOP_FORWARD : LOOP_PINGPONG));
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "music_tight_loop_song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
