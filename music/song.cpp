#include "music/song.h"

Sample emptySample = {};
Instrument emptyInstrument = {};
