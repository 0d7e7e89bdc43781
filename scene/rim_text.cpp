#include "scene/rim_text.h"
#include "assets/texts.h"

#include <cstring>

int32_t rimTextSlot = 1, rimTextLength = 0;
float rimColor[3] = {0, 0, 0}, rimColorTarget[3] = {0, 0, 0};
bool hiddenTextOn = false;

namespace {
const float rimColorStep = 0.01f;
const float slotColors[3][3] = {{0.625f, 0.25f, 0.25f}, {0.25f, 0.5f, 0.75f}, {0.75f, 0.5f, 0}};
} // namespace

void selectRimText() {
    int32_t slot = hiddenTextOn ? 2 : rimTextSlot == 0 ? 1 : 0;
    rimTextSlot = slot;
    rimTextLength = int32_t(std::strlen(reinterpret_cast<const char*>(rimTexts[slot])));
    for (int k = 0; k < 3; ++k) {
        rimColor[k] = 1;
        rimColorTarget[k] = slotColors[slot][k];
    }
}

void easeRimColor() {
    for (int k = 0; k < 3; ++k) {
        if (rimColor[k] > rimColorTarget[k])
            rimColor[k] = float(double(rimColor[k]) - double(rimColorStep));
        else
            rimColor[k] = rimColorTarget[k];
    }
}
