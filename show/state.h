// The show director's own state: the typewriter page being typed and the
// ticker bar's motion, each written by its layer as the fields say; and the
// intro's song. resetDirectorState() puts the page and ticker state back to
// the values given here. The show state every layer reads (switches, fog,
// envelopes, start times) is in base/state.h.
#pragma once
#include <cstdint>

struct DirectorState {
    // The page (show/pages.cpp): measured by startPage, typed by drawPage.
    int32_t pageLength = 0;      // bytes of pageText
    int32_t pageLineCount = 0;   // CRs in it
    int32_t pageLongestLine = 0; // most characters between two CRs
    int32_t pageColumn = 0;      // the pen's column in the line being typed, 5 per character
    int32_t pageLine = -1;       // the line being typed; -1 before the first CR
    int32_t typedCount = 0;      // characters typed so far, at most pageLength; negative while the typing waits
    float pageStartTime = 0;     // showTime when the page started
    float pagePenX = 0, pagePenY = 0; // the pen, in the page's plane

    // The ticker bar (show/ticker.cpp), in pixels unless said otherwise.
    float tickerPitch = 0;       // tooth pitch in pixels (toothPitch screen units, show/ticker.cpp)
    float tickerOffset = 0;      // the teeth's phase, 0..tickerPitch
    float barY = 0;              // the bar's y
    int32_t creditIndex = 1;     // first slot of the credit triple shown: 1, 4, 7, 10, 13
    float creditLevel = 0;       // 0 to 0.625
    bool creditShown = false;    // the triple has been lit since it was chosen
    int32_t scrollIndex = -1000; // text index of scroller slot 0; the first frame puts it at the right edge
    float scrollOffset = 0;      // 0..scrollStep
    float scrollStep = 0;        // the scroller's slot width
    // The texts' lengths, measured once in the first ticker frame: the
    // scroll text, and the credit table's (slot 0 the ring); -1 before.
    int32_t scrollLength = -1;
    int32_t creditLengths[16] = {};

    // Field by field; a reset makes the record equal to DirectorState{}.
    bool operator==(const DirectorState&) const = default;
};
extern DirectorState director;

struct Song;
// The intro's song (show/song_resource.h): loaded at start-up, started by
// the timeline, freed by the shell at the end; null when there is none.
// Not touched by resetDirectorState.
extern Song* song;

// Puts director back to the values above.
void resetDirectorState();
