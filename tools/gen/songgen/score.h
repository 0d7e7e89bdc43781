// The song's notes: 29 order positions over 28 patterns of 64 rows on four
// channels (0 drums, 1 bass, 2 chords, 3 melody). At speed 3 and 125 BPM a
// row lasts 60 ms; 8 rows are one beat and a pattern is two 4/4 bars.
#pragma once
#include <vector>

#include "tools/gen/songgen/xm_module.h"

namespace songgen {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kPatternCount = 28;
constexpr int kRestartPosition = 5;

struct Score {
    std::vector<uint8_t> orders;
    std::vector<XmPattern> patterns;
};

Score buildScore();

}  // namespace songgen
