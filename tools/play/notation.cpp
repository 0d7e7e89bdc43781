#include "notation.h"

#include <cmath>
#include <cstdio>

namespace {
const char* const noteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
const char* const digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The volume column: vNN sets the volume (hex, as the trackers show it);
// the other commands are a letter and their value.
std::string volumeText(int volume) {
    char text[4];
    const int command = volume >> 4, value = volume & 15;
    if (volume >= 0x10 && volume <= 0x50) {
        std::snprintf(text, sizeof text, "v%02X", volume - 0x10);
        return text;
    }
    // 6 slide down, 7 up, 8 fine down, 9 fine up, A vibrato speed, B depth,
    // C pan, D pan slide left, E right, F tone portamento.
    static const char letters[16] = {0, 0, 0, 0, 0, 0, 'd', 'c', 'b', 'a', 'u', 'h', 'p', 'l', 'r', 'g'};
    if (!letters[command]) return "...";
    std::snprintf(text, sizeof text, "%c%02X", letters[command], value);
    return text;
}
} // namespace

std::string noteText(int note) {
    if (note == 97) return "===";
    if (note == 98) return "^^^";
    if (note < 1 || note > 96) return "...";
    char text[4];
    std::snprintf(text, sizeof text, "%s%d", noteNames[(note - 1) % 12], (note - 1) / 12);
    return text;
}

std::string cellText(const escapement_cell& cell, bool mod) {
    char text[32];
    char instrument[3] = {'.', '.', 0};
    if (cell.instrument) std::snprintf(instrument, sizeof instrument, "%02X", cell.instrument);
    char effect[4] = {'.', '.', '.', 0};
    if (cell.effect || cell.parameter)
        std::snprintf(effect, sizeof effect, "%c%02X", cell.effect < 36 ? digits[cell.effect] : '?', cell.parameter);
    std::snprintf(text, sizeof text, "%s %s %s %s", noteText(cell.note).c_str(), instrument,
                  mod ? "..." : volumeText(cell.volume).c_str(), effect);
    return text;
}

std::string timeText(double seconds) {
    if (!(seconds >= 0)) return "-:--";
    const long whole = long(std::floor(seconds));
    char text[32];
    if (whole >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}
