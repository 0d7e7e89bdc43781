// A sound device whose play position moves only when told: tests and the
// frame-capture tool step the mixing thread with it deterministically.
// advance() moves the position, wakes the mixing thread and returns once the
// thread has seen the new position, refilled the ring and gone back to sleep.
#pragma once

#include "music/playback.h"

#include <cstdint>
#include <vector>

namespace virtualOutput {

// The device to hand to setOutputDevice (one at a time: it is the one
// simulated sound card of the process).
const OutputDevice* device();

// Makes the next opens fail (true) or succeed (false, the default).
void setOpenFails(bool fails);
bool isOpen();

// Moves the play position on by `bytes` (keep it below the ring size minus
// one block, as a real device never runs that far ahead of its refills).
// When `heard` is given, the bytes played are appended to it first.
void advance(uint32_t bytes, std::vector<int16_t>* heard = nullptr);
uint32_t position();

// The ring handed to playLoop (null when none), and its size in bytes.
const int16_t* ring();
uint32_t ringBytes();

// True while a thread started through the device is running.
bool threadRunning();
// Waits (up to a second) until no such thread runs; false if one still does.
bool waitForThreadEnd();

} // namespace virtualOutput
