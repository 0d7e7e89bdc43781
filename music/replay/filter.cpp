// The filter's coefficients, its settings at a note, and the macros of Zxx.
#include "music/replay/filter.h"

#include <cmath>

namespace {
constexpr double twoPi = 6.283185307179586;
constexpr double ln2 = 0.6931471805599453;
constexpr double log2Of10 = 3.321928094887362;

// The filter's MIDI messages: F0 F0 00 v sets the cutoff, F0 F0 01 v the resonance.
constexpr uint8_t filterMessage = 0xF0, cutoffMessage = 0x00, resonanceMessage = 0x01;

void setFilter(Channel* ch, uint8_t what, uint8_t value) {
    if (value > filterTop) return;
    if (what == cutoffMessage) ch->filterCutoff = value;
    else if (what == resonanceMessage) ch->filterResonance = value;
    else return;
    ch->updateFlags |= UPDATE_FILTER;
}

int hexDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; }

// A macro's text as Impulse Tracker sends it: hexadecimal digits in pairs
// (upper case), lower-case letters for values of the moment; spaces and
// anything else are passed over. The filter's messages in it act.
void runMacroText(const Song* song, Channel* ch, const char* text, int z) {
    uint8_t bytes[impulseMacroLength];
    int count = 0, high = -1;
    for (int i = 0; i < impulseMacroLength && text[i] && count < impulseMacroLength; i++) {
        const char c = text[i];
        const int digit = hexDigit(c);
        if (digit >= 0) {
            if (high < 0) high = digit;
            else bytes[count++] = uint8_t(high << 4 | digit), high = -1;
            continue;
        }
        if (c < 'a' || c > 'z') continue;
        if (high >= 0) bytes[count++] = uint8_t(high), high = -1; // a lone digit before a letter is a byte
        int value = 0;
        const Voice* v = ch->voice;
        switch (c) {
        case 'z': value = z; break;
        case 'n': value = ch->note + impulseNoteOffset; break; // the note, as IT numbers it
        // The note's volume as a velocity, and the volume heard as the last
        // tick left it (full scale 127), both 1..127 (a velocity of 0 would
        // be a note off).
        case 'v': value = ch->volume * 2 < 1 ? 1 : ch->volume * 2; break;
        case 'u': value = v && std::lrint(v->exactVolume) > 1 ? int(std::lrint(v->exactVolume)) : 1; break;
        case 'x': value = ch->pan / 2; break;                  // the channel's pan
        case 'y': value = v ? v->pan / 2 : 0; break;           // the pan heard
        default: break;
        }
        bytes[count++] = uint8_t(value > 127 ? 127 : value < 0 ? 0 : value);
    }
    (void)song;
    for (int i = 0; i + 3 < count;) {
        if (bytes[i] == filterMessage && bytes[i + 1] == filterMessage) {
            setFilter(ch, bytes[i + 2], bytes[i + 3]);
            i += 4;
        } else {
            i++;
        }
    }
}
} // namespace

double powerOfTwo(double x) {
    const double whole = std::floor(x);
    const double f = (x - whole) * ln2; // 0 <= f < ln 2
    double sum = 1.0;
    for (int k = 18; k >= 1; k--) sum = 1.0 + f * sum / double(k); // e^f, Horner's way
    return std::ldexp(sum, int(whole));
}

namespace {
// powerOfTwo's steps for a table made while compiling: the same operations
// (the whole part and the scaling by 2^whole are exact either way), so the
// same values on every build.
constexpr double tablePowerOfTwo(double x) {
    double whole = double(int64_t(x));
    if (whole > x) whole -= 1.0;
    const double f = (x - whole) * ln2;
    double sum = 1.0;
    for (int k = 18; k >= 1; k--) sum = 1.0 + f * sum / double(k);
    for (; whole > 0; whole -= 1.0) sum *= 2.0;
    for (; whole < 0; whole += 1.0) sum *= 0.5;
    return sum;
}

// The damping of each resonance 0..255: the coefficients change every tick
// a filter envelope moves, the resonance seldom.
constexpr int dampingCount = 256;
struct DampingTable {
    double values[dampingCount] = {};
    constexpr DampingTable() {
        for (int r = 0; r < dampingCount; r++) values[r] = tablePowerOfTwo(-double(r) * (24.0 / 2560.0) * log2Of10);
    }
};
constexpr DampingTable dampingTable;

double resonanceDamping(int resonance) {
    if (resonance >= 0 && resonance < dampingCount) return dampingTable.values[resonance];
    return powerOfTwo(-double(resonance) * (24.0 / 2560.0) * log2Of10);
}
} // namespace

FilterCoefficients filterCoefficients(int cutoff, int resonance, int32_t envelope, int32_t rate) {
    const double exponent = 0.25 + double(cutoff) * (double(envelope) + double(filterEnvelopeTop)) / (24.0 * 2.0 * double(filterEnvelopeTop));
    double corner = 110.0 * powerOfTwo(exponent);
    if (corner > double(rate) / 2.0) corner = double(rate) / 2.0;
    const double r = double(rate) / (twoPi * corner);
    const double damping = resonanceDamping(resonance);
    const double d = damping * r + damping - 1.0, e = r * r;
    const double a = 1.0 / (1.0 + d + e);
    return {a, (d + e + e) * a, -e * a};
}

void updateVoiceFilter(const Channel* ch, Voice* v, const Song* song, bool noteStarts) {
    const int32_t envelope = ch->filterEnvelope;
    const bool open = int64_t(ch->filterCutoff) * (int64_t(envelope) + filterEnvelopeTop) >= int64_t(filterTop) * 2 * filterEnvelopeTop;
    if (open && ch->filterResonance == 0) {
        if (noteStarts) v->filtered = 0;
        return;
    }
    const FilterCoefficients k = filterCoefficients(ch->filterCutoff, ch->filterResonance, envelope, song->rate);
    v->filterA = k.a;
    v->filterB = k.b;
    v->filterC = k.c;
    v->filtered = 1;
}

void takeInstrumentFilter(Channel* ch, const Instrument* ins) {
    const ImpulseInstrument* it = ins->impulse;
    if (!it) return;
    if (it->cutoff != impulseNoFilter) ch->filterCutoff = uint8_t(it->cutoff);
    if (it->resonance != impulseNoFilter) ch->filterResonance = uint8_t(it->resonance);
}

void runMidiMacro(Song* song, Channel* ch, uint8_t parameter) {
    const ImpulseMacros* macros = song->impulse ? song->impulse->macros : nullptr;
    if (macros) {
        if (parameter < 0x80) runMacroText(song, ch, macros->parametric[ch->macroSelect & 15], parameter);
        else runMacroText(song, ch, macros->fixed[parameter - 0x80], 0);
        return;
    }
    // Impulse Tracker's own macros: SF0 is F0 F0 00 z (the cutoff), the other
    // parametric ones are empty; Z80..Z8F are F0 F0 01 (x - 80) x 8 (the
    // resonance), the other fixed ones are empty.
    if (parameter < 0x80) {
        if (ch->macroSelect == 0) setFilter(ch, cutoffMessage, parameter);
    } else if (parameter < 0x90) {
        setFilter(ch, resonanceMessage, uint8_t((parameter & 15) * 8));
    }
}
