#include "assets/texts.h"

// The rings of letters on the 30-tooth gear. They are spread evenly over the
// whole ring, so the end of each runs on into its start.
const unsigned char* const rimTexts[3] = {
    reinterpret_cast<const unsigned char*>("\x03 THE ESCAPEMENT TICKS \x03 ALL GEARS TURN ON THE BEAT  "),
    reinterpret_cast<const unsigned char*>("\x02 THIRTY TEETH \x07 ONE RING OF LETTERS \x07 AND NO HANDS  "),
    reinterpret_cast<const unsigned char*>("YOU FOUND THE HIDDEN RING - F2 PUTS THE OLD ONE BACK "),
};
