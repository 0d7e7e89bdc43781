#include "scene/logo.h"

int32_t curtainIndex = 0;
float logoDepth = 0;

void drawLogoTiles() {}
void drawLogoStrips() {}
void drawCurtain() {}
