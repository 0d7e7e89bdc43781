// Which of the three rim texts rides on the 30-tooth gear, and the colour of
// its letters' front layer, easing from white to the text's own colour.
#pragma once
#include <cstdint>

extern const unsigned char* const rimTexts[3]; // slots 0 and 1 alternate, 2 is hidden (F2)
extern int32_t rimTextSlot, rimTextLength;
extern float rimColor[3], rimColorTarget[3];
extern bool hiddenTextOn;

void selectRimText();
void easeRimColor();
