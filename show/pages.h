// The typewriter pages typed into the clockwork scene, glyph by glyph.
#pragma once
#include <cstdint>

extern int32_t pageLength, pageLineCount, pageLongestLine, pageColumn, pageLine, typedCount;
extern float pageStartTime, pagePenX, pagePenY;

// Measures pageText (set by the timeline), restarts the typing and ends the
// previous page's fade-out.
void startPage();
void drawPage();
