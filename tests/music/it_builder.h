// Builds small IT modules in memory for the tests and the fuzz corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One cell of a pattern; the writer packs the fields that are set.
struct ItCell {
    int note = -1;             // 0..119, 254 cut, 255 off; -1 none
    int instrument = -1;       // 1..; -1 none
    int volume = -1;           // the volume column's byte 0..212; -1 none
    uint8_t command = 0;       // 1 = A .. 26 = Z, 0 none
    uint8_t info = 0;
};

struct ItSample {
    std::vector<int> values;   // signed, -128..127 (8-bit) or -32768..32767 (16-bit)
    std::vector<int> rightValues; // a stereo sample's right channel, as many values as `values`; empty: mono
    bool sixteenBit = false;
    bool compressed = false;   // IT 2.14 compression (blocks of up to 0x8000 bytes of values; a stereo sample's right channel's after the left's)
    bool doubleDelta = false;  // with compressed: IT 2.15's
    bool isSigned = true;
    uint32_t loopStart = 0, loopEnd = 0;       // a loop when loopEnd > loopStart
    bool pingPong = false;
    uint32_t sustainStart = 0, sustainEnd = 0; // a sustain loop when sustainEnd > sustainStart
    bool sustainPingPong = false;
    uint8_t volume = 64, globalVolume = 64;
    int pan = -1;              // 0..64; -1 none
    uint32_t c5Speed = 8363;
    uint8_t vibrato[4] = {};   // speed, depth, rate, type
    std::string name;
};

struct ItEnvelope {
    uint8_t flags = 0;         // 1 on, 2 loop, 4 sustain loop, 8 carry, 128 filter
    uint8_t loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
    std::vector<std::pair<int, int>> points; // (tick, value)
};

struct ItInstrument {
    std::string name;
    uint8_t newNoteAction = 0, duplicateCheck = 0, duplicateAction = 0;
    uint16_t fadeout = 0;
    int8_t pitchPanSeparation = 0;
    uint8_t pitchPanCentre = 60, globalVolume = 128, defaultPan = 32 | 128, randomVolume = 0, randomPan = 0;
    uint8_t cutoff = 0, resonance = 0;  // bit 7: given
    uint8_t noteNote[120], noteSample[120]; // by note: the note and sample (1-based) it plays
    ItEnvelope volume, pan, pitch;
    explicit ItInstrument(int sample = 1);
};

struct ItModule {
    std::string title = "it builder";
    std::vector<uint8_t> orders = {0}; // as stored: 254 skip, 255 end
    std::vector<std::vector<std::vector<ItCell>>> patterns; // [pattern][row][channel]
    std::vector<ItSample> samples;
    std::vector<ItInstrument> instruments; // none: sample mode
    uint16_t createdWith = 0x0214, compatibleWith = 0x0214;
    uint16_t flags = 1 | 8;    // stereo, linear slides; 4 (instruments) is set when there are any
    uint8_t globalVolume = 128, mixVolume = 48, speed = 6, tempo = 125, separation = 128;
    uint8_t pans[64], volumes[64];
    std::string message;       // '\r' ends its lines in the file
    bool oldInstruments = false; // the layout before format version 2.00 (compatibleWith below 0x200)
    bool compact = true;       // pack with the channels' kept masks and last values
    bool embedMacros = false;  // the MIDI configuration after the offsets: these macros (SF0..SFF, Z80..ZFF)
    std::string parametricMacros[16], fixedMacros[128];
    ItModule();
    // One empty pattern more of `rows` rows and `channels` channels; returns its number.
    int addPattern(int channels = 4, int rows = 64);
    ItCell& cell(int pattern, int row, int channel) { return patterns[size_t(pattern)][size_t(row)][size_t(channel)]; }
};

std::vector<uint8_t> writeIt(const ItModule& module);
// IT 2.14 (or 2.15, doubleDelta) compressed bytes of 8- or 16-bit values:
// a block for each 0x8000 bytes of values.
std::vector<uint8_t> compressIt(const std::vector<int>& values, bool sixteen, bool doubleDelta);
