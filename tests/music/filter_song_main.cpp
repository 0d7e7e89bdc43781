// Writes the filter song (filter_song.h).
// usage: music_filter_song OUTPUT.it
#include "filter_song.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: music_filter_song OUTPUT.it\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = writeIt(filterSong());
    std::FILE* out = std::fopen(argv[1], "wb");
    // The conditions run left to right, so nothing is written after a failed open. The result of
    // fclose counts too: buffered bytes may go out, and fail, only then.
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "music_filter_song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
