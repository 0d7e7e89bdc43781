// Which of the three rim texts rides on the 30-tooth gear, and the colour of
// its letters' front layer, easing from white to the text's own colour.
#pragma once
#include <cstdint>

// The next slot (0 and 1 in turn, 2 while hiddenTextOn), its length, and
// its colour easing from white (scene/state.h).
void selectRimText();
// One step of the easing, run by the timeline's periodic block.
void easeRimColor();
// F2: the hidden text in, or out again, at once.
void toggleHiddenText();
