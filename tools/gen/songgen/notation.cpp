/*
 * Turns the score's short texts into numbers and holds the cells of one pattern while it is
 * written. Note and chord names share one table of pitch classes, and a melody's start rows come
 * from adding up the lengths before them. Every writer of the grid goes through at(), which throws
 * outside the grid. note() and effect() fill different fields of a cell, while keyOff() clears the
 * whole cell, so an effect meant to accompany a key-off has to be written after it.
 */
#include "tools/gen/songgen/notation.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace songgen {

namespace {

int pitchClass(char letter) {
    switch (letter) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: return -1;
    }
}

}  // namespace

int noteNumber(const std::string& name) {
    if (name.size() < 2) return -1;
    int pc = pitchClass(name[0]);
    if (pc < 0) return -1;
    size_t i = 1;
    if (name[i] == '#') { ++pc; ++i; }
    else if (name[i] == 'b') { --pc; ++i; }
    // Exactly one octave digit must be left here, so "C#" and "C10" are both turned down.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '7') return -1;
    return (name[i] - '0') * 12 + pc;
}

Chord chordNamed(const std::string& name) {
    Chord c;
    c.root = pitchClass(name.empty() ? '?' : name[0]);
    if (c.root < 0) throw std::invalid_argument("chord " + name);
    size_t i = 1;
    // A flat adds 11 instead of taking 1 away, so Cb wraps round to 11 and the root never goes
    // negative.
    if (i < name.size() && name[i] == '#') { c.root = (c.root + 1) % 12; ++i; }
    else if (i < name.size() && name[i] == 'b') { c.root = (c.root + 11) % 12; ++i; }
    c.minor = i < name.size() && name[i] == 'm';
    return c;
}

int rootFrom(const Chord& c, int lowest) {
    // With lowest = 16, A gives 12 + 9 = 21, while C gives 12, which is too low and moves up to
    // 24.
    int n = lowest - lowest % 12 + c.root;
    if (n < lowest) n += 12;
    return n;
}

std::vector<MelodyNote> parseMelody(const std::string& text) {
    std::vector<MelodyNote> out;
    std::istringstream in(text);
    std::string token;
    int row = 0;
    while (in >> token) {
        size_t colon = token.find(':');
        if (colon == std::string::npos) throw std::invalid_argument("melody token " + token);
        MelodyNote m;
        std::string name = token.substr(0, colon);
        if (!name.empty() && name[0] == '~') {
            m.slide = true;
            name.erase(0, 1);
        }
        m.note = name == "r" ? -1 : noteNumber(name);
        if (name != "r" && m.note < 0) throw std::invalid_argument("melody note " + token);
        m.row = row;
        // A length counts sixteenths and a sixteenth is two rows, so "E5:4" lasts 8 rows.
        m.rows = 2 * std::atoi(token.c_str() + colon + 1);
        row += m.rows;
        out.push_back(m);
    }
    return out;
}

PatternGrid::PatternGrid(int channelCount, int rowCount) : channels(channelCount) {
    data.rows = rowCount;
    data.cells.assign(size_t(rowCount * channelCount), XmCell{});
}

XmCell& PatternGrid::at(int row, int channel) {
    if (row < 0 || row >= data.rows || channel < 0 || channel >= channels)
        throw std::out_of_range("pattern cell");
    return data.cells[size_t(row * channels + channel)];
}

void PatternGrid::note(int row, int channel, int n, int instrument, int volume) {
    XmCell& c = at(row, channel);
    c.note = uint8_t(n + 1);
    c.instrument = uint8_t(instrument);
    c.volume = setVolume(volume);
}

void PatternGrid::keyOff(int row, int channel) {
    XmCell& c = at(row, channel);
    c = XmCell{};
    c.note = XM_KEY_OFF;
}

void PatternGrid::effect(int row, int channel, uint8_t e, uint8_t param) {
    XmCell& c = at(row, channel);
    c.effect = e;
    c.param = param;
}

}  // namespace songgen
