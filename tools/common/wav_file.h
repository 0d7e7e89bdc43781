// The WAV files the tools write: stereo, 16-bit or 24-bit integers or
// 32-bit floats, with an optional list of cue points that audio editors show
// as labelled markers. Only the bytes are made here; where they go (a
// temporary file renamed on success, a pipe) is the caller's.
//
// Layout: "RIFF" size "WAVE", then
//   s16: "fmt " of 16 bytes (PCM), the 44-byte header every player reads;
//   s24: "fmt " of 40 bytes (WAVE_FORMAT_EXTENSIBLE, PCM subtype, front left
//        and right), as 24-bit files are to be described;
//   f32: "fmt " of 18 bytes (IEEE float) and a "fact" chunk with the frames;
// then "data", and after it, when there are cues, "cue " (one point a cue,
// at its frame) and "LIST" "adtl" with one "labl" per cue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class WavFormat { s16, s24, f32 };

// "s16", "s24" or "f32"; false for another name.
bool wavFormatNamed(const std::string& name, WavFormat& format);
int wavBytesPerFrame(WavFormat format); // both channels

struct WavCue {
    uint32_t frame;    // from the first frame of the data
    std::string label; // shown by the editor
};

// The largest frame count whose data and cues the 32-bit sizes hold.
uint64_t wavMaxFrames(WavFormat format, const std::vector<WavCue>& cues = {});

// The bytes before the samples for `frames` frames at `rate`, the RIFF size
// counting the cue chunks that follow the data.
std::vector<uint8_t> wavHeader(WavFormat format, uint32_t rate, uint64_t frames, const std::vector<WavCue>& cues = {});
// The chunks after the samples (none without cues); an odd data size gets
// its pad byte here.
std::vector<uint8_t> wavTrailer(WavFormat format, uint64_t frames, const std::vector<WavCue>& cues);

// Interleaved stereo values as the file stores them, little-endian.
// `values` floats where 1.0 is the 16-bit value 32768: 24-bit values are
// rounded to the nearest (a half to the even one, as the 16-bit mix is) and
// clipped; floats are stored as they are, unclipped.
void wavEncode(WavFormat format, const float* values, size_t count, uint8_t* bytes);
void wavEncode16(const int16_t* values, size_t count, uint8_t* bytes);
