// Writes a module whose cost is mostly loading: one 16-bit sample of 698,000
// values (about 15.8 s at its base pitch) that two channels start again and
// again over six orders of one 64-row pattern (46 s), for the benchmark.
// usage: music_long_sample_song OUTPUT.xm
#include "xm_builder.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: music_long_sample_song OUTPUT.xm\n");
        return 2;
    }
    TinySong t(2, 1);
    std::vector<int> values(698000);
    uint32_t state = 12345;
    for (size_t i = 0; i < values.size(); i++) {
        state = state * 1103515245u + 12345u; // a noisy tone: every value differs
        values[i] = int(i % 200) * 150 - 15000 + int(state >> 24) - 128;
    }
    t.module.instruments[0] = simpleInstrument(values);
    t.module.orders.assign(6, 0);
    for (int r = 0; r < 64; r += 16) {
        t.cell(r, 0) = {uint8_t(49 + r / 16), 1, 0, 0, 0};
        t.cell(r + 8, 1) = {uint8_t(37 + r / 16), 1, 0x30, 0, 0};
    }
    const std::vector<uint8_t> bytes = writeXm(t.module);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "music_long_sample_song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
