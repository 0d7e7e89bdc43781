// Impulse Tracker's resonant low-pass filter as an IT's channels steer it.
// A channel has a cutoff and a resonance, 0..127 each (127 and 0: no
// filter); a note takes its instrument's defaults where the instrument gives
// them, Zxx sets them through the song's macros (SFx picks the macro Z00..Z7F
// run), and the filter envelope lowers the cutoff. The voice holds the
// coefficients and the filter's state (music/song.h); the mixer filters.
#pragma once

#include "music/replay/replay.h"

constexpr int filterTop = 127;
// Channel::filterEnvelope: -256..256 (the filter envelope's value -32..32,
// x 8); at its top (and without an envelope) the cutoff is the channel's,
// at the bottom 0, in the middle half of it.
constexpr int32_t filterEnvelopeTop = 256;

struct FilterCoefficients {
    double a, b, c; // y = a x + b y1 + c y2
};
// The filter at `rate` frames a second for a cutoff and a resonance 0..127
// and an envelope value e (-256..256 as above): its corner at 110 x
// 2^(0.25 + cutoff x (e + 256) / (24 x 512)) Hz (at most half the rate), its damping
// 10^(-resonance x 24 / 2560). The same on every build: only IEEE sums,
// products and quotients, and powers of two of a series.
FilterCoefficients filterCoefficients(int cutoff, int resonance, int32_t envelope, int32_t rate);
// 2^x by its own series (a library's exp2 may round differently on another build).
double powerOfTwo(double x);

// The voice of a channel takes the channel's filter, with the filter
// envelope's value. At a note's start no filter is
// on while the cutoff (with the envelope) is at the top and the resonance is
// 0; later that setting leaves the filter as it was.
void updateVoiceFilter(const Channel* ch, Voice* v, const Song* song, bool noteStarts);
// A note starts: the channel takes the cutoff and the resonance its
// instrument gives (an IT instrument's enabled defaults).
void takeInstrumentFilter(Channel* ch, const Instrument* ins);
// Zxx: Z00..Z7F run the channel's parametric macro with z = xx, Z80..ZFF the
// fixed macro of xx; of a macro's messages the filter's own (F0 F0 00 v:
// cutoff, F0 F0 01 v: resonance, v 0..127) act.
void runMidiMacro(Song* song, Channel* ch, uint8_t parameter);
