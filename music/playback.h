// Playback control: a ring of blockCount blocks of blockFrames frames
// (two seconds of 16-bit stereo at mixRate) that the output device plays in a
// loop, refilled behind the play cursor by a mixing thread, and the song
// position as heard, read from the record of the block being played.
// The show's thread and the mixing thread share no lock: the flags, the
// heard block and the position records are atomics read and written whole.
#pragma once

#include "music/render.h"
#include "music/song.h"

// The sound device and the thread services the player needs, supplied by the
// platform (or a test).
struct OutputDevice {
    bool (*open)(int rate);                                  // 16-bit stereo; false = no device
    void (*playLoop)(const void* buffer, uint32_t bytes);    // play the ring in a loop, reading it directly
    uint32_t (*bytesPlayed)();                               // bytes played since playLoop, growing across passes
    void (*reset)();
    void (*close)();
    bool (*startThread)(void (*body)(void* context), void* context); // detached, time-critical priority
    void (*sleepMs)(int milliseconds);
    // The play position is what the listener hears, to the frame: the song
    // counts as heard from the first frame played (not from songPlay), a row
    // from the frame it begins at (not from the start of its block), and the
    // lead of playbackSetHeardLead applies. Without it (the capture tool's
    // device, whose pictures are fixed by the block rule) a block's position
    // is reported from the block's first frame on, and row 0 at songPlay.
    bool heardByFrame = false;
    // With heardByFrame, optional: how many frames it will be until the
    // first frame played is heard (0 once it is), or -1 while the device
    // cannot tell. Row 0 then counts as heard that many frames early when
    // that is within the lead, so that its picture comes with its sound.
    int32_t (*framesBeforeHeard)() = nullptr;
};
// The device the song plays through; null: songPlay fails to open.
void setOutputDevice(Song* song, const OutputDevice* device);

// (Re)starts a song from its beginning; false for null or when the device
// cannot be opened.
bool songPlay(Song* song);
// Stops playback and releases the output; false only for null.
bool songStop(Song* song);
// Stops playback and releases the song; false only for null.
bool songFree(Song* song);
// The order position, row and song time (ms) at the end of the block being
// heard; 0 for null or while nothing plays.
// With a device that reports heardByFrame, -1 (order and row) and 0 (time)
// after songPlay until the device has played its first frame (or, told by
// framesBeforeHeard, will within the lead); then the song's first row,
// until songGetRow has returned it once, however far a lead or a late
// refill would take the position past it.
int32_t songGetOrder(Song* song);
int32_t songGetRow(Song* song);
int32_t songGetTime(Song* song);

// With a heardByFrame device: the getters report the position that many
// frames after the one being heard (how long a picture of it takes to
// reach the screen). Kept across songPlay (0 until first set).
void playbackSetHeardLead(Song* song, int32_t frames);

// How long the mixing thread sleeps between two refill passes.
constexpr int refillIntervalMs = 5;

// One refill pass of a playing song: re-mixes every block the device has
// played since the last pass and returns how many; 0 while nothing plays.
// The mixing thread runs it every refillIntervalMs; a platform without threads calls it
// once a frame instead.
int32_t playbackRefill(Song* song);
// The body of the mixing thread; the context is the song's Playback.
void mixThreadMain(void* playback);

// For tests and tools: the ring state of a song as the mixing thread leaves it.
int32_t playbackHeardBlock(const Song* song);
int32_t playbackWriteBlock(const Song* song);
bool playbackThreadRunning(const Song* song); // a mixing thread was started and has not finished
