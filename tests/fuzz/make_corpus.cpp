// Writes the fuzzer's seed corpus: small modules that reach the loader's and
// the engine's paths (effects, loops, envelopes, 8- and 16-bit samples,
// ADPCM-packed samples, instruments of many samples, MODs of 4 to 32 channels,
// S3Ms of every command with 8- and 16-bit samples and AdLib instruments,
// ITs of every command in sample and instrument mode, compressed samples too).
#include "tests/music/filter_song.h"
#include "tests/music/it_builder.h"
#include "tests/music/s3m_builder.h"
#include "tests/music/xm_builder.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
void saveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}
void save(const std::string& dir, const std::string& name, const XmModule& m) { saveBytes(dir + "/" + name + ".xm", writeXm(m)); }

// A MOD with a note on every other row of each channel and effect letter
// `effect` (-1: none) with a parameter that sweeps over the rows.
ModModule mod(const char* signature, int channels, int effect) {
    ModModule m;
    std::strcpy(m.signature, signature);
    m.channels = channels;
    m.orders = {0, 1, 0};
    addModPattern(m);
    addModPattern(m);
    for (int s = 0; s < 3; s++) {
        m.samples[s].values.assign(size_t(64 + 32 * s), 0);
        for (size_t i = 0; i < m.samples[s].values.size(); i++) m.samples[s].values[i] = (int(i) % 16 < 8 ? 60 : -60) >> s;
        m.samples[s].loopStart = s == 1 ? 16 : 0;
        m.samples[s].loopLength = s == 2 ? 0 : 32;
        m.samples[s].finetune = int8_t(s * 3 - 4);
    }
    const uint16_t periods[] = {856, 428, 214, 113, 381, 1712, 57};
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 64; r++)
            for (int c = 0; c < channels; c++) {
                ModCell& cell = modCell(m, p, r, c);
                if ((r + c) % 2 == 0) cell = {periods[(r + c) % 7], uint8_t(1 + (r + c) % 4), 0, 0};
                if (effect >= 0) {
                    cell.effect = uint8_t(effect);
                    cell.param = uint8_t(r * 4 + c);
                }
            }
    return m;
}

XmModule base(int rows = 16) {
    XmModule m;
    m.channels = 4;
    m.patterns.push_back(emptyPattern(4, rows));
    std::vector<int> wave(64);
    for (int i = 0; i < 64; i++) wave[size_t(i)] = (i < 32 ? 1 : -1) * 8000;
    m.instruments.push_back(simpleInstrument(wave, LOOP_FORWARD, 0, 64));
    XmInstrument pingPong = simpleInstrument(wave, LOOP_PINGPONG, 8, 40);
    pingPong.samples[0].bits = 8;
    for (int& v : pingPong.samples[0].values) v /= 256;
    pingPong.volume.points = {{0, 64}, {4, 20}, {8, 50}, {16, 0}};
    pingPong.volume.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
    pingPong.volume.sustain = 2;
    pingPong.volume.loopStart = 1;
    pingPong.volume.loopEnd = 2;
    pingPong.panning.points = {{0, 0}, {6, 64}};
    pingPong.panning.flags = ENVELOPE_ON;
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
        for (int r = 0; r < 16; r++) cellAt(m, 0, r, 2) = {uint8_t(50 + r), 2, 0x45, EFFECT_EXTENDED, uint8_t(sub << 4 | (r % 4))};
        save(dir, "extended" + std::to_string(sub), m);
    }
    XmModule classic = base();
    classic.flags = 0; // the classic period table
    cellAt(classic, 0, 0, 0) = {49, 1, 0, 0, 0x37};
    save(dir, "classic", classic);
    XmModule orders = base();
    orders.orders = {0, 3, 1, 0};
    orders.restart = 2;
    save(dir, "orders", orders);

    // ADPCM-packed samples, looped both ways.
    XmModule packed = base();
    for (XmInstrument& ins : packed.instruments) {
        XmSample& s = ins.samples[0];
        s.bits = 8;
        const int8_t table[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
        std::memcpy(s.adpcmTable, table, 16);
        for (size_t i = 0; i < 63; i++) s.adpcmIndices.push_back(uint8_t((i * 7) % 16));
    }
    cellAt(packed, 0, 0, 0) = {49, 1, 0, 0, 0};
    cellAt(packed, 0, 4, 1) = {60, 2, 0, EFFECT_SAMPLE_OFFSET, 0x01};
    save(dir, "adpcm", packed);
    // An instrument of 24 samples whose map names each, and some it lacks.
    XmModule many = base();
    many.instruments[0].samples.assign(24, many.instruments[0].samples[0]);
    for (int n = 0; n < 96; n++) many.instruments[0].keymap[n] = uint8_t(n % 26);
    for (int r = 0; r < 16; r++) cellAt(many, 0, r, r % 4) = {uint8_t(30 + r * 3), 1, 0, 0, 0};
    save(dir, "many-samples", many);
    // A 16-bit sample of an odd byte length, and long pattern headers.
    XmModule odd = base();
    odd.instruments[0].samples[0].storedBytesOverride = 129;
    odd.patterns[0].headerLength = 40;
    cellAt(odd, 0, 0, 0) = {49, 1, 0, 0, 0};
    cellAt(odd, 0, 1, 1) = {49, 2, 0, 0, 0};
    save(dir, "odd-length", odd);

    // MODs: every effect letter on 4 and 8 channels, and the other signatures.
    for (int effect = -1; effect < 16; effect++) {
        saveBytes(dir + "/mod4-effect" + std::to_string(effect) + ".mod", writeMod(mod("M.K.", 4, effect)));
        saveBytes(dir + "/mod8-effect" + std::to_string(effect) + ".mod", writeMod(mod("8CHN", 8, effect)));
    }
    const struct { const char* signature; int channels; } signatures[] = {{"M!K!", 4}, {"FLT4", 4}, {"6CHN", 6}, {"12CH", 12}, {"32CH", 32}};
    for (auto sig : signatures) saveBytes(dir + "/mod-" + sig.signature + ".mod", writeMod(mod(sig.signature, sig.channels, 0xE)));

    // S3Ms: each command letter over a sweep of its info byte, on 8 channels.
    for (int command = 1; command <= 26; command++) {
        S3mModule s3m;
        for (int c = 0; c < 8; c++) s3m.channelSettings[c] = uint8_t(c < 4 ? c : 8 + c);
        s3m.addPattern(8);
        s3m.addPattern(8);
        s3m.orders = {0, 254, 1, 255};
        S3mSample looped, wide, fm;
        for (int i = 0; i < 200; i++) looped.values.push_back((i * 37) % 256 - 128);
        looped.loopStart = 50;
        looped.loopEnd = 200;
        for (int i = 0; i < 300; i++) wide.values.push_back(i * 200 - 30000);
        wide.sixteenBit = true;
        wide.c4Speed = 22050;
        if (command % 2) { // odd letters: the 16-bit sample in stereo, the looped one packed as ADPCM
            for (int i = 0; i < 300; i++) wide.rightValues.push_back(30000 - i * 150);
            looped.packing = 4;
            for (int i = 0; i < 16; i++) looped.stored.push_back(uint8_t(i < 8 ? 1 << i : -(1 << (i - 8))));
            for (int i = 0; i < 100; i++) looped.stored.push_back(uint8_t(i * 29));
        }
        fm.type = 2;
        s3m.samples = {looped, wide, fm};
        for (int p = 0; p < 2; p++)
            for (int r = 0; r < 64; r++)
                s3m.cell(p, r, r % 8) = {r % 4 ? uint8_t(255) : s3mNote(2 + r % 5, r % 12), uint8_t(r % 5 ? 0 : 1 + r % 3),
                                         uint8_t(r % 3 ? 255 : r), uint8_t(command), uint8_t(r * 37 + p)};
        saveBytes(dir + "/s3m-command" + std::string(1, char('A' + command - 1)) + ".s3m", writeS3m(s3m));
    }

    // ITs: each command letter over a sweep of its info byte and of the
    // volume column, on 6 channels; odd letters in instrument mode (with
    // envelopes), compressed samples of either kind beside plain ones, some
    // in stereo.
    for (int command = 1; command <= 26; command++) {
        ItModule it;
        it.addPattern(6, 64);
        it.addPattern(6, 32);
        it.orders = {0, 254, 1, 255};
        ItSample packed, packed215, wide;
        for (int i = 0; i < 400; i++) packed.values.push_back(i % 50 < 25 ? i % 5 - 2 : (i * 37) % 256 - 128);
        packed.compressed = true;
        packed.loopStart = 100;
        packed.loopEnd = 400;
        packed215 = packed;
        packed215.doubleDelta = true;
        packed215.pingPong = true;
        packed215.sustainStart = 10;
        packed215.sustainEnd = 90;
        for (int i = 0; i < 300; i++) wide.values.push_back(i * 200 - 30000);
        wide.sixteenBit = true;
        wide.compressed = command % 3 == 0;
        wide.c5Speed = 22050;
        wide.globalVolume = 40;
        // Some in stereo: the wide one, plain or compressed, and the one with a sustain loop.
        if (command % 4 == 1)
            for (int i = 0; i < 300; i++) wide.rightValues.push_back(30000 - i * 150);
        if (command % 4 == 2) packed215.rightValues.assign(packed.values.rbegin(), packed.values.rend());
        it.samples = {packed, packed215, wide};
        if (command % 2) {
            ItInstrument a(1), b(2);
            for (int n = 60; n < 120; n++) a.noteSample[n] = 3;
            a.volume.flags = 1 | 2 | 4;
            a.volume.points = {{0, 64}, {4, 20}, {8, 50}, {16, 0}};
            a.volume.loopStart = 1;
            a.volume.loopEnd = 2;
            a.pan.flags = 1;
            a.pan.points = {{0, uint8_t(-32)}, {10, 32}};
            a.fadeout = 64;
            b.newNoteAction = 3;
            it.instruments = {a, b};
        }
        for (int p = 0; p < 2; p++)
            for (int r = 0; r < (p ? 32 : 64); r++)
                it.cell(p, r, r % 6) = {r % 4 ? -1 : 36 + r % 48, r % 5 ? -1 : 1 + r % 3, r % 3 ? -1 : (r * 53) % 213, uint8_t(command),
                                        uint8_t(r * 37 + p)};
        if (command == 26) { // Zxx: the filter's settings, its envelope, macros of every kind
            it.instruments = {ItInstrument(1), ItInstrument(3)};
            it.instruments[0].cutoff = 128 | 40;
            it.instruments[0].resonance = 128 | 90;
            it.instruments[0].pitch.flags = 1 | 2 | 128;
            it.instruments[0].pitch.points = {{0, 32}, {6, uint8_t(-32)}, {12, 0}};
            it.instruments[0].pitch.loopEnd = 2;
            it.embedMacros = true;
            it.parametricMacros[0] = "F0F000z";
            it.parametricMacros[1] = "F0 F0 01 z";
            it.fixedMacros[0] = "F0F0007F F0F00108";
            it.fixedMacros[1] = "9n 7F F0F000v F0F001u F0F000x F0F001y";
            it.fixedMacros[2] = "F0F0";
            it.fixedMacros[3] = std::string(32, 'z');
            it.fixedMacros[4] = "F0F002FF F0F000FF F0F0017";
        }
        saveBytes(dir + "/it-command" + std::string(1, char('A' + command - 1)) + ".it", writeIt(it));
    }
    // An IT that keeps the resonant filter busy.
    saveBytes(dir + "/it-filters.it", writeIt(filterSong()));
    return 0;
}
