// What the format readers share: a reader that yields zeros past the end
// of the file, the refusal reason, and the sample steps after the header
// (bounding by the bytes present, the 16-bit buffer, the loop guard).
#pragma once

#include "music/loader.h"
#include "music/module_file.h"
#include "music/song.h"

#include <cstdint>

namespace load {

struct Reader {
    ModuleStream* stream;
    int32_t fileSize;   // 0 until the format is known and the size measured
    LoadError* error;   // where the refusal's reason goes; null: nowhere
    bool cutShort = false; // a read stopped before the end the size gives
    bool factsOnly = false; // the samples' data is skipped (their lengths and loops are read), and the cells that do not steer

    uint8_t u8();
    uint16_t u16();   // little-endian
    uint16_t u16be(); // big-endian (MOD)
    uint32_t u32();   // little-endian
    int32_t tell();
    void skip(int32_t bytes);
    void seekTo(int64_t position);  // clamped to 0..2^31 - 1
    // Reads up to `count` bytes; what the file does not hold stays as it is.
    void bytes(void* destination, uint64_t count);
    // Bytes from `position` to the end of the file (0 past it).
    uint64_t bytesFrom(int64_t position) const;
    // Sets the reason of the refusal and returns false.
    bool fail(const char* reason);
    // The same with printf-style arguments.
    bool failf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    // A read through the stream that notes when it ends before the file's
    // size: the file could not be read (an I/O error, or it shrank while it
    // was read), so what the loader has is not the file.
    int32_t read(void* destination, int32_t count);
};

// Bounds a sample to `availableValues` values and its loop to its length; a
// loop that starts beyond the length or comes out empty becomes no loop.
void boundSample(Sample& s, uint64_t availableValues);
// Gives a sample of non-zero length its zero-filled buffer of length + 8 values.
bool allocateSampleData(Reader& in, Sample& s);
// Writes the loop guard behind the loop end (the value interpolation needs).
void writeLoopGuard(Sample& s);
// Gives a stereo sample its right channel (Sample::right): a copy of its
// length, loops and settings, without data yet. Null (the reason set) when
// out of memory.
Sample* addRightChannel(Reader& in, Sample& s);
// Reads 8-bit values packed as 4-bit ADPCM into raw[0..length): 16 signed
// deltas, then (length + 1) / 2 bytes of two indices into them (low nibble
// first), each value the one before plus its delta, from 0.
void readAdpcmValues(Reader& in, unsigned char* raw, uint32_t length);
// Under rules that play no stereo sample, each plays its left channel alone.
void dropRightChannels(Song* song);
// Turns off an XM's envelopes of fewer than two points (the intro's rules).
void dropOnePointEnvelopes(Song* song);
// Gives the song's short forward loops their unrolled copies (Sample::unrolled),
// as long as the copies together stay within unrolledBudgetBytes; a copy that
// cannot be had is left out (the mixer plays the loop without it).
constexpr uint32_t shortLoopLimit = 1024;      // loops of at most this many values
constexpr uint32_t unrolledMinimum = 2048;     // values a copy holds at least
constexpr uint64_t unrolledBudgetBytes = 4u << 20;
void unrollShortLoops(Song* song);

// The format readers; `in` stands anywhere, the file's size is known.
bool readXm(Reader& in, Song* song);
// Sample headers of a MOD, and of the first Soundtrackers' files.
constexpr int modSampleCount = 31, soundtrackerSampleCount = 15;
// How a file of the MOD family lays out its parts.
struct ModLayout {
    enum Kind : uint8_t {
        patterns, // whole patterns of `channels` channels
        halves,   // each pattern stored as two 4-channel patterns
        tracks,   // 64-row single tracks; each order position names four
    };
    Kind kind = patterns;
    int channels = 4;
    int samples = modSampleCount; // or soundtrackerSampleCount
    int64_t ordersAt = 950;    // order count, then restart (or track count), then the list
    int64_t patternsAt = 1084;
    bool finetune = true;      // false where the tracker had none
    bool signedMK = false;     // "M.K.", which one tracker wrote on 8-channel files too
    uint8_t signature[4] = {}; // at 1080 or 1464 as the file has it; zeros without one (15 samples)
};
bool readMod(Reader& in, Song* song, const ModLayout& layout);
// Makes `ins` an instrument of one sample, as a MOD's, an S3M's and a sample
// mode IT's are: its first slot a new zero-filled sample, every other slot the
// empty one. Null (the reason set) when out of memory.
Sample* soleSample(Reader& in, Instrument& ins);
// An S3M: "SCRM" at 0x2C.
bool isS3m(Reader& in);
bool readS3m(Reader& in, Song* song);
// An IT: "IMPM" at 0.
bool isIt(Reader& in);
bool readIt(Reader& in, Song* song);
// An IT command (1 = A .. 26 = Z) and its info byte as the engine's effect:
// an S3M's (s3mEffect) but for IT's hexadecimal C, P's sides, V and W of
// 0..128 and X of 0..255.
void itEffect(NoteCell& cell, uint8_t command, uint8_t info);
// An S3M command (1 = A .. 26 = Z) and its info byte as the engine's effect.
void s3mEffect(NoteCell& cell, uint8_t command, uint8_t info);
// Whether the file is of the MOD family, from its first 1468 bytes: 1 with
// its layout; 0 when it is not; -1 when it is one this loader refuses (the
// reason set). Told by the signature at 1080 (31 samples), at 1464 (single
// tracks), or by a plausible 15-sample header.
int modLayout(Reader& in, ModLayout& layout);
// Once the file's size is known: false when a 15-sample file's patterns do
// not fit in it (it is none); an "M.K." file of the 8-channel size has 8.
bool modLayoutBySize(Reader& in, ModLayout& layout);

} // namespace load
