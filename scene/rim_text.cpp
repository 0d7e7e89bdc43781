#include "scene/rim_text.h"
#include "assets/texts.h"
#include "scene/state.h"

#include <cstring>

namespace {
const float rimColorStep = 0.01f;
const float slotColors[3][3] = {{0.625f, 0.25f, 0.25f}, {0.25f, 0.5f, 0.75f}, {0.75f, 0.5f, 0}};
} // namespace

void selectRimText() {
    int32_t slot = scene.hiddenTextOn ? 2 : scene.rimTextSlot == 0 ? 1 : 0;
    scene.rimTextSlot = slot;
    scene.rimTextLength = int32_t(std::strlen(reinterpret_cast<const char*>(rimTexts[slot])));
    for (int k = 0; k < 3; ++k) {
        scene.rimColor[k] = 1;
        scene.rimColorTarget[k] = slotColors[slot][k];
    }
}

void easeRimColor() {
    for (int k = 0; k < 3; ++k) {
        if (scene.rimColor[k] > scene.rimColorTarget[k])
            scene.rimColor[k] = float(double(scene.rimColor[k]) - double(rimColorStep));
        else
            scene.rimColor[k] = scene.rimColorTarget[k];
    }
}

void toggleHiddenText() {
    scene.hiddenTextOn = !scene.hiddenTextOn;
    selectRimText();
}
