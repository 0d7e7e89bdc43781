// The module as the generator builds it, and its serialisation to the XM
// file format (little-endian, version 0x0104, delta-coded sample data).
#pragma once
#include "music/loader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

struct XmCell {
    uint8_t note = 0;        // 0 none, 1..96 (1 = C-0), 97 key-off
    uint8_t instrument = 0;  // 0 none, 1..31
    uint8_t volume = 0;      // volume-column byte
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;  // rows x channels, row-major
};

struct EnvelopePoint {
    uint16_t tick;   // in replay ticks
    uint16_t value;  // 0..64
};

struct XmEnvelope {
    std::vector<EnvelopePoint> points;  // at most 12
    bool on = false;
    bool sustainOn = false;
    bool loopOn = false;
    uint8_t sustainPoint = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
};

struct XmSample {
    std::string name;
    std::vector<int16_t> data;  // -128..127 when sixteenBit is false
    bool sixteenBit = false;
    uint32_t loopStart = 0;   // in sample values
    uint32_t loopLength = 0;  // in sample values
    uint8_t loop = LOOP_NONE; // LOOP_NONE, LOOP_FORWARD or LOOP_PINGPONG, as the player keeps it
    uint8_t volume = 64;
    int8_t finetune = 0;    // 1/128 semitone
    uint8_t panning = 128;  // 0 left .. 255 right
    int8_t relativeNote = 0;
};

struct XmInstrument {
    std::string name;
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;  // per tick, out of 32768
    XmSample sample;       // every instrument declares exactly one sample
};

struct XmModule {
    std::string name;
    std::string tracker;
    uint16_t restartPosition = 0;
    uint16_t channels = 4;
    uint16_t flags = SONG_LINEAR_FREQUENCIES;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Fixed sizes of the records this writer emits.
constexpr uint32_t kHeaderSize = 276;            // counted from offset 60
constexpr uint32_t kInstrumentHeaderSize = 263;  // with one or more samples
constexpr uint32_t kSampleHeaderSize = 40;

std::vector<uint8_t> writeXm(const XmModule& module);

}  // namespace songgen
