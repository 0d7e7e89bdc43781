// Display lists 1 to 13: the clockwork gears with their stars and bolts (1 to
// 7), the ticker's flat gears (8 to 11), the backdrop (12) and the letterbox
// (13). Lists 8 to 13 bake in the screen size at start-up.
#pragma once

// Settings of the clockwork pieces.
extern const float gearRadii[7]; // root radii of gears 1 to 7
extern const float gearColor[3], gearShade;
extern const float starColor[3], starShade;
extern const float boltColor[3], boltShade;

enum : unsigned { backdropList = 12, letterboxList = 13 };

// Compiles lists 1 to 13 in order. Lists 1, 2, 3, 5 and 6 leave the
// modelview matrix moved, so callers reset it before drawing anything else.
void compileDisplayLists();
