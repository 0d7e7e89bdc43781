// The song model: one loaded XM module and the mixer's voices.
// Sample data is signed 16-bit; play positions and steps are fixed point with
// 32 integer and 32 fraction bits; volumes and pans of a voice are 0..255.
// Every record of a song is allocated zero-filled and belongs to the song.
#pragma once

#include <cstdint>

// Output frames per second of everything the player renders.
constexpr int32_t mixRate = 44100;

struct Song;
using TickHandler = void (*)(Song* song);
// Writes `bytes` bytes of plain (not delta-coded) values of `bits` bits into
// `destination` for sample `sample` of instrument `instrument` (both 0-based).
using SampleProvider = void (*)(void* destination, uint32_t bytes, int bits, int instrument, int sample);

#pragma pack(push, 1)
struct NoteCell {
    uint8_t note;          // 0 none, 1..96 note, 255 key-off
    uint8_t instrument;    // 0 none, 1..128
    uint8_t volumeColumn;
    uint8_t effect;
    uint8_t effectParam;
};
#pragma pack(pop)
static_assert(sizeof(NoteCell) == 5, "cells are stored packed");

struct Pattern {
    int32_t rowCount;
    NoteCell* cells;       // rowCount x channelCount, row-major
};

struct EnvelopePoint {
    uint16_t pointTick;
    uint16_t pointValue;   // 0..64
};

struct Sample {
    int16_t* data;         // length values, then 8 zero values; loop guard at loopStart + loopLength
    uint32_t length;       // in values
    uint32_t loopStart;    // in values
    uint32_t loopLength;   // in values; == length without loop; never 0 when there is data
    uint8_t volume;        // 0..64
    int8_t finetune;
    int32_t panning;       // 0..255
    uint8_t bits;          // 16 after loading
    uint8_t loopMode;      // 1 none, 2 forward, 4 ping-pong; 0 only for emptySample
    int8_t relativeNote;
    // For the mixer, a short forward loop unrolled: its values from loopStart
    // repeated to unrolledLength values (a whole number of loop lengths),
    // then the guard (the loop start's value) and 7 zeros. Null when there
    // is none; the sound is the same either way, the copy only makes the
    // mixer's runs longer.
    int16_t* unrolled;
    uint32_t unrolledLength;
};

// An instrument holds up to 255 samples (a note map byte names 0..255; the
// last number is always empty). The first 16 sit in `samples`, any others in
// `moreSamples`; instrumentSample() reads both.
constexpr int instrumentSampleSlots = 16;
constexpr int maxInstrumentSamples = 255;

struct Instrument {
    int32_t sampleCount;   // 0..255
    Sample* samples[instrumentSampleSlots]; // the first 16; slots from sampleCount on are &emptySample
    uint8_t keymap[96];    // sample number per note, as stored
    EnvelopePoint volumeEnvelope[12];
    EnvelopePoint panningEnvelope[12];
    uint8_t volumePointCount, panningPointCount;
    uint8_t volumeSustainPoint, volumeLoopStart, volumeLoopEnd;
    uint8_t panningSustainPoint, panningLoopStart, panningLoopEnd;
    uint8_t volumeEnvelopeFlags, panningEnvelopeFlags; // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t vibratoType, vibratoSweep, vibratoDepth, vibratoRate;
    uint16_t fadeout;      // per tick, twice the file's value
    Sample** moreSamples;  // samples 16..sampleCount-1 (sampleCount - 16 entries); null for 16 or fewer
};

struct Song {
    Pattern* patterns;
    Instrument* instruments;
    int32_t tickFramesLeft;
    int32_t samplesPerTick;
    int16_t songLength;
    int16_t restartPosition;
    int16_t channelCount;
    int32_t usedPatternCount;
    int32_t patternCount;
    int16_t instrumentCount;
    uint16_t flags;        // bit 0: linear frequency table
    int16_t defaultSpeed;
    int16_t defaultBpm;
    uint8_t orders[256];
    uint8_t initialGlobalVolume;
    int32_t globalVolume;  // 0..64
    uint8_t globalVolumeSlideMemory;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t orderPosition;
    int32_t patternDelayTicks;
    int32_t nextRow;           // -1 none
    int32_t nextOrderPosition; // -1 none
    int32_t timeMs;
    TickHandler tickHandler;
    SampleProvider sampleProvider;
};

struct Voice {
    int32_t index;
    int32_t volume;            // 0..255
    int32_t pan;               // 0..255
    uint32_t startOffset;
    const Sample* sample;      // null: silent
    int32_t volumeLeft;        // targets 0..255
    int32_t volumeRight;
    uint32_t position;         // 32.32 play position
    uint32_t positionFraction;
    uint32_t stepFraction;     // 32.32 step per output frame
    uint32_t stepWhole;
    int32_t direction;         // 1 forward, 2 backward
    int32_t rampTargetLeft, rampTargetRight;
    int32_t currentLeft, currentRight; // applied volume x 256, 0..65280
    float rampStepLeft, rampStepRight; // gain change per frame
    int32_t rampFramesLeft;
};

// Shared all-zero stand-ins for missing samples and instruments; never written.
extern Sample emptySample;
extern Instrument emptyInstrument;

// Sample `number` of an instrument, or emptySample when it has no such sample.
inline Sample* instrumentSample(const Instrument* ins, unsigned number) {
    if (number >= unsigned(ins->sampleCount)) return &emptySample;
    Sample* s = number < unsigned(instrumentSampleSlots) ? ins->samples[number] : ins->moreSamples[number - instrumentSampleSlots];
    return s ? s : &emptySample;
}

constexpr int voiceCount = 256;  // the mixer mixes entries 0..63
constexpr int mixedVoiceCount = 64;
extern Voice voices[voiceCount];

// The song the program loads at start-up (null when there is none).
extern Song* song;
