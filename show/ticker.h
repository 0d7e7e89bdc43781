// The film-strip frame of the page section: moving teeth, four small gears,
// the text ring, the rotating credits and the sine scroller.
#pragma once

void drawTickerBar();
