#include "music/song.h"

Sample emptySample = {};
Instrument emptyInstrument = {};
Voice voices[voiceCount] = {};
