// Display lists 1 to 13: the clockwork gears with their stars and bolts (1 to
// 7), the ticker's flat gears (8 to 11), the backdrop (12) and the letterbox
// (13). Lists 8 to 13 bake in the screen size at start-up.
#pragma once

// The design of a clockwork gear, in scene units: its teeth; the radii of
// the tooth roots and tips, of the recessed face's inner edge and of the hub
// ring (0 for none: spokes reach the bore); the width of the flat bands; and
// the depth of the face, of the tips and of the recess.
struct GearDesign {
    float teeth, root, tip, inner, hub, band, faceZ, tipZ, recessZ;
};

// Settings of the clockwork pieces.
extern const GearDesign gearDesigns[7]; // gears 1 to 7
extern const float gearColor[3], gearShade;
extern const float starColor[3], starShade;
extern const float boltColor[3], boltShade;

// The list names, compiled in this order.
enum DisplayList : unsigned {
    gearOneList = 1, // gear 1, 15 teeth, with three stars and three bolts
    gearTwoList = 2, // gear 2, 10 teeth, with a star and three bolts
    gearThreeList = 3, // gear 3, 30 teeth, with three stars; the rim text rides on it
    gearFourList = 4, // gear 4, 7 teeth
    gearFiveList = 5, // gear 5, 14 teeth, with seven bolts
    gearSixList = 6, // gear 6, 12 teeth, with six bolts
    gearSevenList = 7, // the backdrop wheel, 60 teeth, meshing with nothing
    tickerCornerGearList = 8, // the ticker's 10-tooth gear in the top-right corner
    tickerRingGearList = 9,   // its 13-tooth gear on the bar, the hub of the text ring
    tickerSecondGearList = 10, // its 8-tooth gear beside the ring gear
    tickerLeftGearList = 11,  // its 6-tooth gear at the top left
    backdropList = 12,
    letterboxList = 13,
    firstDisplayList = gearOneList,
    lastClockworkList = gearSevenList,
    lastDisplayList = letterboxList,
};

// Compiles lists firstDisplayList to lastDisplayList in order. Lists 1, 2,
// 3, 5 and 6 leave the modelview matrix moved, so callers reset it before
// drawing anything else.
void compileDisplayLists();
