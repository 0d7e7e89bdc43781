// SDL back-end: the sound stream, 16-bit stereo pulled from a fill function
// and the position of the sound heard, as the device says it. The intro's
// device (audio.cpp) fills it from its loop, escapement-play from the song
// it renders; both are told what is heard the same way.
//
// What is heard is the sound the driver has been given less what it still
// holds: the sound server's or ALSA's own latency of the stream. SDL tells
// neither, so a sound server (PulseAudio, or PipeWire through its PulseAudio
// service) and ALSA are played by a stream of our own: a thread asks the
// fill function for a chunk, writes it, and after each chunk asks the
// library how much of what was written is still to be heard; between two
// answers the position moves on with the clock, never past what was written
// and never back. Any other driver SDL has (its disk and dummy drivers among
// them, chosen with SDL_AUDIODRIVER) plays through SDL's callback, where the
// position lags what the callback took by the buffer being played and the
// one just handed over.
//
// One stream per process: it is the program's sound device.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
namespace sdl {
namespace soundStream {

// Writes `bytes` bytes (whole frames) of sound at `out`; called by the
// stream's thread, never at once with itself, and held off by lock().
using Fill = void (*)(void* context, unsigned char* out, uint32_t bytes);

// Opens the sound server, ALSA or SDL's device (SDL_AUDIODRIVER narrows the
// choice) at `rate`, asking a latency of `frames` frames of the server and
// ALSA (PULSE_LATENCY_MSEC overrides it for the server) and a buffer of as
// many of SDL. Nothing plays until start(). False with the reason (the
// first driver's failure, or the named driver's); the system libraries'
// own lines on standard error are kept quiet meanwhile.
bool open(int rate, int frames, std::string& failure);
// Starts pulling from `fill`, counting the bytes from 0; on the sound
// server and ALSA, returns once they have first told their latency (at
// most 50 ms).
void start(Fill fill, void* context);
// Holds the pulling off (true) or lets it go on; the sound already given
// to the device still plays and counts as heard once played.
void pause(bool paused);
// Keeps the stream's thread out of the fill function until unlock().
void lock();
void unlock();
// The bytes heard since start(), never back.
uint64_t bytesHeard();
// Before the first byte since start() is heard: how many frames it will be
// until it is, as the sound server or ALSA last told (their latency beyond
// what was written: the sink's own, the card's), moved on by the clock;
// 0 once it is heard; -1 while they have not told (nothing written yet,
// ALSA not started) and on SDL's own drivers.
int32_t framesBeforeHeard();
// The device stopped (a write failed, the server went away).
bool failed();
// Stops pulling and drops what the device still holds; start() again.
void stop();
void close();
// The rate the device plays at.
uint32_t rate();

} // namespace soundStream
} // namespace sdl
} // namespace platform
