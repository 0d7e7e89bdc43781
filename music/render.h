// The block renderer: mixes one block of the playing song, running the replay
// engine whenever a tick's frames are used up, and reports the song position
// reached at the end of the block. Used by the mixing thread and by tools.
#pragma once

#include "music/song.h"

// Derived from mixRate (all integer arithmetic): blocks of blockMilliseconds
// rounded up to whole groups of 4 frames, a ring of twice bufferMilliseconds.
constexpr int32_t bufferMilliseconds = 1000;
constexpr int32_t blockMilliseconds = 20;
constexpr int32_t blockFrames = (mixRate * blockMilliseconds / 1000 + 3) / 4 * 4;         // 884
constexpr int32_t ringFrames = blockFrames * (bufferMilliseconds / blockMilliseconds) * 2; // 88,400
constexpr int32_t blockCount = ringFrames / blockFrames;                                  // 100

// The song position at the end of a block.
struct PositionRecord {
    uint8_t order;    // low 8 bits of orderPosition
    uint8_t row;      // low 8 bits of row
    int32_t timeMs;
    int32_t rowFrame; // the frame of the block where that row began; 0 when it began before the block
};

// Puts the song, its voices and its channels at the start of the song:
// voices cleared with their index and step 1, replay fields reset, tempo set.
void songReset(Song* song);

// Renders the song at `rate` frames a second (clamped to minRate..maxRate)
// from its next tick on: the tick length, the voices' ramps, and the steps
// of every voice the engine updates. Meant before the first tick after a
// songReset; a voice already playing keeps its step until its next update.
void songSetRate(Song* song, int32_t rate);

// Mixes blockFrames frames into mix (2 floats per frame, zeroed first) and
// pcm (2 values per frame), and stores the position at the block's end.
void fillBlock(Song* song, float* mix, int16_t* pcm, PositionRecord& record);

// The same with another mixer of the voices (the tests' reference mixer): it
// adds `frames` frames of voices 0..63 into output (two floats a frame) with
// the song's mixer path.
using VoiceMixer = void (*)(Voice* voices, int count, float* output, int frames, MixerPath path);
void fillBlockWith(VoiceMixer mixer, Song* song, float* mix, int16_t* pcm, PositionRecord& record);
