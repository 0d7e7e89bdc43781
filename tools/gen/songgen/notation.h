// Small text notations the score is written in, and a pattern grid to write
// cells into.
#pragma once
#include <string>
#include <vector>

#include "tools/gen/songgen/xm_module.h"

namespace songgen {

// Volume-column byte that sets volume v (0..64).
constexpr uint8_t setVolume(int v) { return uint8_t(0x10 + v); }

// "A4", "G#5": note number 0..95 (C-0 = 0, A-4 = 57); -1 for anything else.
int noteNumber(const std::string& name);

struct Chord {
    int root = 0;  // pitch class, C = 0
    bool minor = false;
    // Arpeggio parameter: the third and the fifth above the root.
    uint8_t arpeggio() const { return minor ? 0x37 : 0x47; }
};

// "Am", "F", "Bb", "G#m".
Chord chordNamed(const std::string& name);

// The chord's root placed in the octave that starts at note `lowest`.
int rootFrom(const Chord& c, int lowest);

// A melody event: note (-1 rest), start and length in rows, slide flag.
struct MelodyNote {
    int note = -1;
    int row = 0;
    int rows = 0;
    bool slide = false;  // tone portamento into this note
};

// Tokens "E5:4", "r:2", "~C6:4"; lengths in sixteenths of two rows.
std::vector<MelodyNote> parseMelody(const std::string& text);

class PatternGrid {
public:
    explicit PatternGrid(int channels, int rows = 64);
    XmCell& at(int row, int channel);
    // A note cell: note number 0..95 (stored +1), instrument, volume 0..64.
    void note(int row, int channel, int note, int instrument, int volume);
    void keyOff(int row, int channel);
    void effect(int row, int channel, uint8_t effect, uint8_t param);
    const XmPattern& pattern() const { return data; }
    int rows() const { return data.rows; }

private:
    int channels;
    XmPattern data;
};

}  // namespace songgen
