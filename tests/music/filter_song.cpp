/*
 * Builds a one-pattern IT module in memory, the same on every call because its samples come from
 * integer formulas. The wave helper turns one formula into a sample; instruments name samples by
 * number from 1, and cells name instruments likewise. The row loop then gives the channels their
 * separate parts, channel 2 playing the instrument without filter settings.
 */
#include "filter_song.h"

#include <cmath>

namespace {
ItSample wave(int length, int (*value)(int), bool sixteen, uint32_t loopStart, uint32_t loopEnd, bool pingPong) {
    ItSample s;
    for (int i = 0; i < length; i++) s.values.push_back(value(i));
    s.sixteenBit = sixteen;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.pingPong = pingPong;
    return s;
}
int saw(int i) { return (i * 1031) % 60000 - 30000; }
// Unsigned multiplication wraps by definition, so every build gets the same values, from -25000 to
// 24999.
int noise(int i) {
    uint32_t x = uint32_t(i) * 2654435761u;
    x ^= x >> 13;
    return int(x % 50000) - 25000;
}
int square(int i) { return (i / 50) % 2 ? 100 : -100; } // 8-bit
} // namespace

ItModule filterSong() {
    ItModule m;
    m.title = "filter song";
    m.speed = 3;
    m.tempo = 140;
    m.samples = {wave(1200, saw, true, 200, 1200, true), wave(5000, noise, true, 0, 5000, false), wave(400, square, false, 0, 400, false),
                 wave(3000, noise, true, 0, 0, false)};
    ItInstrument resonant(1); // low cutoff, high resonance
    resonant.cutoff = 128 | 40;
    resonant.resonance = 128 | 100;
    ItInstrument swept(2); // the filter envelope, looping; notes go on in the background
    swept.newNoteAction = 1;
    swept.fadeout = 64;
    swept.pitch.flags = 1 | 2 | 128;
    swept.pitch.points = {{0, 32}, {10, -20}, {25, 10}, {40, -32}};
    swept.pitch.loopStart = 1;
    swept.pitch.loopEnd = 3;
    ItInstrument plain(3);
    ItInstrument hot(4); // the highest resonance at the highest cutoff: outputs at the limits
    hot.cutoff = 128 | 127;
    hot.resonance = 128 | 127;
    m.instruments = {resonant, swept, plain, hot};
    const int p = m.addPattern(4, 64);
    // The pattern plays twice: 128 rows of 3 ticks, at 2.5 / 140 s a tick, last about 6.9 s.
    m.orders = {0, 0};
    for (int r = 0; r < 64; r++) {
        if (r % 8 == 0) m.cell(p, r, 0) = {36 + (r / 8) % 5 * 3, 1, 48, 0, 0};
        else m.cell(p, r, 0) = {-1, -1, -1, 26, uint8_t((r * 11) % 128)}; // Z00..Z7F: the cutoff
        if (r % 16 == 0) m.cell(p, r, 1) = {48 + (r / 16) * 2, 2, 40, 0, 0};
        if (r % 16 == 8) m.cell(p, r, 1) = {-1, -1, -1, 26, uint8_t(0x80 + (r / 8) % 16)}; // Z80..Z8F: the resonance
        if (r % 4 == 0) m.cell(p, r, 2) = {60 + r % 12, 3, 30, 0, 0};
        if (r % 32 == 0) m.cell(p, r, 3) = {60, 4, 20, 0, 0};
        if (r % 32 == 12) m.cell(p, r, 3) = {-1, -1, -1, 26, 0x20};
        if (r % 32 == 20) m.cell(p, r, 3) = {72, 1, 20, 19, 0xF1};   // SF1: an empty macro for Z00..Z7F
        if (r % 32 == 24) m.cell(p, r, 3) = {-1, -1, -1, 26, 0x10};  // runs nothing
        // The macro chosen by SFx outlasts its row, so SF0 has to bring the cutoff macro back
        // before the Z20 of row 44.
        if (r % 32 == 28) m.cell(p, r, 3) = {-1, -1, -1, 19, 0xF0};
    }
    return m;
}
