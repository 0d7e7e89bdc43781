// The song's instruments, each with one synthesised sample. Numbers are the
// 1-based instrument numbers the pattern cells use.
#pragma once
#include <vector>

#include "tools/gen/songgen/xm_module.h"

namespace songgen {

enum InstrumentNumber : int {
    kKick = 1,
    kSnare = 2,
    kHat = 3,
    kTick = 4,  // woodblock: high "tick" and low "tock" by pitch
    kBass = 5,
    kPadMinor = 6,  // a whole minor triad in one looped sample
    kPadMajor = 7,  // a whole major triad
    kChip = 8,      // pulse wave for arpeggio chords
    kLead = 9,      // pulse-width-swept lead (ping-pong loop)
    kBell = 10,     // music box
    kCrash = 11,
    kRiser = 12,
    kUsedInstruments = 12,
    kInstrumentCount = 31,
};

// All 31 instruments; those after kUsedInstruments hold an empty sample.
std::vector<XmInstrument> buildInstruments();

}  // namespace songgen
