// Which of the three rim texts rides on the 30-tooth gear, the colour of its
// letters' front layer, easing from white to the text's own colour, and the
// ring of letters itself.
#pragma once
#include <cstdint>

// The next slot (0 and 1 in turn, 2 while hiddenTextOn), its length, and
// its colour easing from white (scene/state.h).
void selectRimText();
// One step of the easing, run by the timeline's periodic block.
void easeRimColor();
// F2: the hidden text in, or out again, at once.
void toggleHiddenText();
// Later in the frame than the clockwork: font bound, texturing on, blend
// (ONE, ONE), no depth test, no fog. Uses the sway, offset and centre
// drawClockwork saved (scene/clockwork.h).
void drawRimText();
