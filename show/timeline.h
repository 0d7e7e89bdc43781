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

// The scene events, by number; each acts at the rows named beside it.
enum SceneEvent : uint8_t {
    titleEvent = 0,       // row 0: the title opens with its first line, the noise ends
    secondTitleEvent = 1, // row 0: the second title line; cueRow: it closes up
    logoEvent = 2,        // row 0: the logo tiles and the swarm
    stripsEvent = 3,      // cueRow: the logo strips; shutterRow: the shutter closes
    pagesEvent = 4,       // row 0: the clockwork, the ticker and the first page
    fadeEvent = 5,        // cueRow: the page fades out
    // Row 0: the next page, in the slot order 1, 5, 2, 3, 4, 0, with the
    // next rim text.
    firstPageEvent = 6,
    lastPageEvent = 11,
    noEvent = 12,
};
// The rows within a position at which events act besides row 0: cueRow for
// the title's collapse, the logo strips and the page's fade, shutterRow for
// the shutter.
constexpr int32_t cueRow = 48, shutterRow = 58;

// Order position -> scene event; noEvent for none. Positions above
// lastEventOrder have none.
constexpr int32_t lastEventOrder = 28;
extern const uint8_t orderEventTable[lastEventOrder + 1];
