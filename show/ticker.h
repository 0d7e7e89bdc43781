// The film-strip frame of the page section: moving teeth, four small gears,
// the text ring, the rotating credits and the sine scroller. Drawn in screen
// space (pixels, y down); every size is a multiple of screenUnit.
#pragma once
#include <cstdint>

int32_t tickerTeethCount(int32_t width, int32_t unit);  // teeth per row
int32_t scrollerSlotCount(int32_t width, int32_t unit); // glyph slots across the screen

// Credit level for time t; moves on to the next triple once per vanishing.
void updateCredit(float t);
// Scroll offset and index for time t on a screen `width` pixels wide.
void updateScroller(float t, int32_t width, int32_t unit);

// Sets additive blending, leaves texturing off.
void drawTickerBar();
