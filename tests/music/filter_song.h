// An IT that keeps the resonant filter busy: instrument cutoffs and
// resonances, Zxx sweeps of both, a looping filter envelope, a resonance that
// drives the filter into its limits, background notes, beside an unfiltered
// channel; about 7 s. For the byte-for-byte tests of every mixer path and
// build, and the benchmark.
#pragma once

#include "it_builder.h"

ItModule filterSong();
