#include "music/song.h"

// External linkage comes from the header's extern declarations.
const Sample emptySample = {};
const Instrument emptyInstrument = {};
