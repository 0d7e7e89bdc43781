// Builds small S3M modules in memory for the tests and the fuzz corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One entry of a packed row: the fields a cell stores (255: not stored).
struct S3mCell {
    uint8_t note = 255;        // octave << 4 | semitone, 254 note cut, 255 none
    uint8_t instrument = 0;    // 0 none
    uint8_t volume = 255;      // 0..64, 255 none
    uint8_t command = 0;       // 1 = A .. 26 = Z, 0 none
    uint8_t info = 0;
};

struct S3mSample {
    std::vector<int> values;   // signed, -128..127 (8-bit) or -32768..32767 (16-bit)
    bool sixteenBit = false;
    uint32_t loopStart = 0, loopEnd = 0; // in values; a loop when loopEnd > loopStart
    uint8_t volume = 64;
    uint32_t c4Speed = 8363;
    uint8_t type = 1;          // 1 a sample, 2 and above AdLib
    std::vector<int> rightValues = {}; // a stereo sample's right channel, as many values as `values`; empty: mono
    uint8_t packing = 0;       // the header's packing byte (4: 4-bit ADPCM)
    std::vector<uint8_t> stored = {}; // when not empty, the data stored in place of the values (`values` gives the length)
    const char* name = "";
};

struct S3mModule {
    const char* title = "s3m builder";
    uint8_t channelSettings[32]; // 0..7 left, 8..15 right, 16.. AdLib, 255 unused; 4 channels by default
    std::vector<uint8_t> orders = {0}; // as stored: 254 skip, 255 end
    std::vector<std::vector<std::vector<S3mCell>>> patterns; // [pattern][row][channel], 64 rows
    std::vector<S3mSample> samples;
    uint16_t flags = 0, version = 0x1320, sampleFormat = 2; // 2: unsigned sample data, 1: signed
    uint8_t globalVolume = 64, speed = 6, tempo = 125, masterVolume = 0xB0; // stereo
    uint8_t ultraClick = 16;   // Scream Tracker 3's click removal; ModPlug Tracker wrote 0
    bool panTable = false;
    uint8_t pans[32] = {};     // with panTable: 0x20 | pan (0..15) for a channel of its own pan
    S3mModule();
    // One empty pattern more (64 rows of `channels` channels); returns its number.
    int addPattern(int channels = 4);
    S3mCell& cell(int pattern, int row, int channel) { return patterns[size_t(pattern)][size_t(row)][size_t(channel)]; }
};

std::vector<uint8_t> writeS3m(const S3mModule& module);
// An S3M note byte of an octave and a semitone (0..11).
constexpr uint8_t s3mNote(int octave, int semitone) { return uint8_t(octave << 4 | semitone); }
