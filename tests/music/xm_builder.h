// Builds small XM modules in memory for the tests and the fuzz corpus, and
// loads them through the memory-backed callbacks.
#pragma once

#include "music/song.h"
#include "test_source.h"

#include <cstdint>
#include <vector>

struct XmSample {
    std::vector<int> values;   // plain values, written delta-coded
    int bits = 16;             // 8 or 16
    uint32_t loopStart = 0;    // in values
    uint32_t loopLength = 0;   // in values
    uint8_t loopMode = LOOP_NONE; // LOOP_NONE, LOOP_FORWARD or LOOP_PINGPONG
    int loopBitsOverride = -1; // the type byte's two loop bits instead of loopMode's
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    // Packed as 4-bit ADPCM when `adpcmIndices` is not empty: 8-bit, one
    // table index per value (values is then not used), the 16 deltas first.
    std::vector<uint8_t> adpcmIndices;
    int8_t adpcmTable[16] = {};
    int64_t storedBytesOverride = -1; // the header's byte length instead of the data's
};

struct XmEnvelope {
    std::vector<EnvelopePoint> points;
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
    uint8_t flags = 0;         // ENVELOPE_ON, ENVELOPE_SUSTAIN, ENVELOPE_LOOP
    int countOverride = -1;    // written instead of points.size() when >= 0
};

struct XmInstrument {
    std::vector<XmSample> samples;
    uint8_t keymap[96] = {};
    XmEnvelope volume, panning;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;      // file value (the loader doubles it)
    uint32_t headerSize = 263;
    int sampleCountOverride = -1;
};

struct XmPattern {
    int rows = 64;
    std::vector<NoteCell> cells; // rows x channels; missing cells are empty
    bool emptyData = false;      // packed size 0
    uint32_t headerLength = 9;   // stored; bytes past 9 are written as zeros
};

struct XmModule {
    int channels = 4;
    std::vector<uint8_t> orders = {0};
    int restart = 0;
    uint16_t flags = SONG_LINEAR_FREQUENCIES;
    int speed = 6;
    int bpm = 125;
    uint32_t headerSize = 276;
    int storedPatternsOverride = -1;
    int songLengthOverride = -1;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    uint16_t version = 0x0104;             // 0x0102 and 0x0103 are written in their own layouts
    const char* title = "test song";        // NUL-padded (FastTracker 2 padded with spaces)
    const char* trackerName = "xm builder"; // the writer the header names
    std::vector<uint8_t> trailing;          // bytes after the last instrument
};

std::vector<uint8_t> writeXm(const XmModule& module);

// A pattern of `rows` empty rows for `channels` channels.
XmPattern emptyPattern(int channels, int rows = 64);
NoteCell& cellAt(XmModule& module, int pattern, int row, int channel);

// An instrument with one 16-bit sample: all notes map to it.
XmInstrument simpleInstrument(std::vector<int> values, uint8_t loopMode = LOOP_NONE, uint32_t loopStart = 0,
                              uint32_t loopLength = 0);

// A 31-sample MOD: cells of period, sample number and effect; sample data
// plain signed 8-bit; lengths and loops in bytes (stored in words).
struct ModCell {
    uint16_t period = 0;       // 0 no note
    uint8_t sample = 0;        // 0 none, 1..31
    uint8_t effect = 0, param = 0;
};
struct ModSampleData {
    std::vector<int> values;   // -128..127
    uint32_t loopStart = 0, loopLength = 2; // bytes, even; loop length 0 or 2: no loop (ProTracker writes 2)
    uint8_t volume = 64;
    int8_t finetune = 0;       // -8..7
};
struct ModModule {
    char signature[5] = "M.K.";
    int channels = 4;
    std::vector<uint8_t> orders = {0};
    int restart = 127;
    std::vector<std::vector<ModCell>> patterns; // 64 rows x channels each
    ModSampleData samples[31];
    int storedPatternsOverride = -1; // patterns written instead of all of `patterns`
};
std::vector<uint8_t> writeMod(const ModModule& module);
// One empty 64-row pattern more; returns its number.
int addModPattern(ModModule& module);
ModCell& modCell(ModModule& module, int pattern, int row, int channel);

// Loads bytes through the memory-backed callbacks (the bytes are copied and
// kept until the next call).
Song* loadXm(const std::vector<uint8_t>& bytes, RuleSet rules = RuleSet::intro);

// A small song for stepping the engine: `channels` channels, one 64-row
// pattern per order entry given, instrument 1 = a looped 16-bit sample of
// 1000 values, linear frequencies, speed 6, 125 BPM. Edit `module`, then
// load(); the engine state is in `song` (its channels[] and voices[]).
struct TinySong {
    XmModule module;
    RuleSet rules = RuleSet::intro; // the rules load() plays it by
    Song* song = nullptr;
    explicit TinySong(int channels = 2, int patterns = 1);
    ~TinySong();
    NoteCell& cell(int row, int channel, int pattern = 0) { return cellAt(module, pattern, row, channel); }
    void load();
    void tick(int count = 1);
    // Ticks until `rows` more rows have been processed; returns (order, row) of each.
    std::vector<std::pair<int, int>> playRows(int rows);
};

// The costliest loops for the mixer: `channels` channels that all play, from
// the first row on, one 16-bit sample of two values (4 bytes) whose loop is
// one value long (LOOP_FORWARD or LOOP_PINGPONG), at relative note +127, so
// that every frame's step crosses the loop many times.
XmModule tightLoopModule(int channels = 32, uint8_t loopMode = LOOP_PINGPONG);
