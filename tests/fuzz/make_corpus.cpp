// Writes the fuzzer's seed corpus: small modules that reach the loader's and
// the engine's paths (effects, loops, envelopes, 8- and 16-bit samples).
#include "../music/xm_builder.h"

#include <cstdio>
#include <string>

namespace {
void save(const std::string& dir, const std::string& name, const XmModule& m) {
    std::vector<uint8_t> bytes = writeXm(m);
    std::FILE* out = std::fopen((dir + "/" + name + ".xm").c_str(), "wb");
    if (!out) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

XmModule base(int rows = 16) {
    XmModule m;
    m.channels = 4;
    m.patterns.push_back(emptyPattern(4, rows));
    std::vector<int> wave(64);
    for (int i = 0; i < 64; i++) wave[size_t(i)] = (i < 32 ? 1 : -1) * 8000;
    m.instruments.push_back(simpleInstrument(wave, 1, 0, 64));
    XmInstrument pingPong = simpleInstrument(wave, 2, 8, 40);
    pingPong.samples[0].bits = 8;
    for (int& v : pingPong.samples[0].values) v /= 256;
    pingPong.volume.points = {{0, 64}, {4, 20}, {8, 50}, {16, 0}};
    pingPong.volume.flags = 7;
    pingPong.volume.sustain = 2;
    pingPong.volume.loopStart = 1;
    pingPong.volume.loopEnd = 2;
    pingPong.panning.points = {{0, 0}, {6, 64}};
    pingPong.panning.flags = 1;
    pingPong.vibratoType = 1;
    pingPong.vibratoDepth = 8;
    pingPong.vibratoSweep = 3;
    pingPong.vibratoRate = 20;
    pingPong.fadeout = 0x400;
    m.instruments.push_back(pingPong);
    return m;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    save(dir, "plain", base());
    // One module per effect number, with a note on every other row.
    for (int effect = 0; effect < 36; effect++) {
        XmModule m = base();
        for (int r = 0; r < 16; r++) {
            cellAt(m, 0, r, 0) = {uint8_t(r % 2 ? 0 : 40 + r), uint8_t(1 + r % 3), uint8_t(r * 16), uint8_t(effect), uint8_t(r * 17)};
            cellAt(m, 0, r, 1) = {uint8_t(r % 4 ? 0 : 97), 2, 0, uint8_t(effect), uint8_t(0xF0 - r)};
        }
        save(dir, "effect" + std::to_string(effect), m);
    }
    for (int sub = 0; sub < 16; sub++) {
        XmModule m = base();
        for (int r = 0; r < 16; r++) cellAt(m, 0, r, 2) = {uint8_t(50 + r), 2, 0x45, 0x0E, uint8_t(sub << 4 | (r % 4))};
        save(dir, "extended" + std::to_string(sub), m);
    }
    XmModule classic = base();
    classic.flags = 0;
    cellAt(classic, 0, 0, 0) = {49, 1, 0, 0, 0x37};
    save(dir, "classic", classic);
    XmModule orders = base();
    orders.orders = {0, 3, 1, 0};
    orders.restart = 2;
    save(dir, "orders", orders);
    return 0;
}
