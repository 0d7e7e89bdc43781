#include "show/ticker.h"

void drawTickerBar() {}
