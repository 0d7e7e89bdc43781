// The show's director: the periodic block (run by the 0.01-second step) and
// the event dispatch on every change of the row being heard.
#pragma once
#include <cstdint>

void runPeriodicBlock();
void dispatchEvents();

void triggerFlash();
void triggerBeat();
void triggerFade();

// Seconds of secondsNow before the song starts (at the first gate opening after them).
constexpr float musicDelay = 0.75f;

// Where the timeline hears the song: the player by default; tests script it.
struct SongPositionSource {
    void (*play)();     // start the song; its result is not looked at
    int32_t (*row)();   // row being heard
    int32_t (*order)(); // order position being heard
};
void setSongPositionSource(const SongPositionSource* source); // null: the player

// Order position -> scene event; 12 is no event. Positions above 28 have none.
extern const uint8_t orderEventTable[29];
