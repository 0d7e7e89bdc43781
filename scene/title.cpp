#include "scene/title.h"

void drawTitle() {}
