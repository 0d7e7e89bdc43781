// Periods, frequencies and the per-tick modulations (vibrato, tremolo,
// tremor, instrument auto-vibrato). Linear periods: 7680 for note 0, 64 per
// semitone, 4608 = 8363 Hz. Classic periods: 13.375 x 2^((132 - n) / 12),
// frequency 14317056 / period for an XM; a MOD is tuned to the Amiga's PAL
// clock, 3546895 / (period / 4), 8287 Hz at 1712 (the MOD's 428).
#include "music/replay/replay.h"

#include <cmath>

// trunc(|sin(2 pi p / 64)| x 256) with pi = 3.141592, by p & 31.
const uint8_t vibratoSine[32] = {
    0,   25,  49,  74,  97,  120, 142, 162, 181, 197, 212, 225, 236, 244, 251, 254,
    255, 254, 251, 244, 236, 225, 212, 197, 181, 162, 142, 120, 97,  74,  49,  25,
};

namespace {

constexpr int64_t xmClassicClock = 14317056;
constexpr int64_t amigaClock = 3546895; // PAL, per Amiga period (a quarter of ours)

int64_t classicTable(int k) { return int64_t(std::trunc(classicPeriodScale * std::pow(2.0, (classicTopNote - k) / 12.0))); }

// ProTracker's own periods at finetune 0 for its five octaves, from 1712
// (the engine's note 24; 4 x 1712 here) to 56: the values a MOD's cells
// hold, which the formula misses by a period here and there (906 for 904).
constexpr int amigaFirstNote = 24, amigaNotes = 60;
constexpr uint16_t amigaPeriods[amigaNotes] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
    107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56,
};
} // namespace

int classicPeriod(int n, int ft) {
    int64_t p = classicTable(n);
    if (ft < 0 && n != 0) return int(p - (p - classicTable(n - 1)) * -ft / 128);
    return int(p + (classicTable(n + 1) - p) * ft / 128);
}

namespace {
constexpr uint16_t c4SpeedOctave[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
constexpr int64_t c4SpeedReference = 8363;
int c4SpeedPeriod(int n, uint32_t c4Speed, bool equalTempered) {
    if (n < 0) n = 0;
    if (equalTempered) // the nearest whole period to the note's equal-tempered frequency
        return int(std::lround(double(c4SpeedReference) * 16 * c4SpeedOctave[0] * std::exp2(-n / 12.0) / c4Speed));
    const int64_t octavePeriod = int64_t(c4SpeedReference) * 16 * c4SpeedOctave[n % 12] >> (n / 12);
    return int(octavePeriod / c4Speed);
}
} // namespace

int periodOfNote(const Song* song, int n, int ft, uint32_t c4Speed) {
    if (c4Speed) return c4SpeedPeriod(n, c4Speed, song->rules.c4SpeedPeriodsEqualTempered);
    if (song->rules.finetuneInSixteenths) ft &= ~7; // down to the sixteenth below (-1 is -8)
    if (song->flags & SONG_LINEAR_FREQUENCIES) return linearBasePeriod - linearPeriodsPerSemitone * n - ft / 2;
    if (song->rules.amigaPeriodTable && ft == 0 && n >= amigaFirstNote && n < amigaFirstNote + amigaNotes)
        return 4 * amigaPeriods[n - amigaFirstNote];
    return classicPeriod(n, ft);
}

int32_t channelFrequency(const Song* song, const Channel* ch) {
    int64_t p = ch->period, d = ch->periodDelta;
    double f;
    if (song->flags & SONG_LINEAR_FREQUENCIES) {
        f = std::trunc(double(linearReferenceFrequency) *
                       std::pow(2.0, double(linearReferencePeriod - p + d) / double(12 * linearPeriodsPerSemitone)));
    } else {
        int64_t sum = p + d;
        if (sum == 0) return 0; // updateVoice leaves the step alone then
        if (song->rules.pitchTopStopsNote && sum < stopPeriodFloor) sum = stopPeriodFloor;
        f = double((song->format == ModuleFormat::mod ? amigaClock * 4 : xmClassicClock) / sum);
    }
    // The highest frequency the step may take: its integer part stays below
    // 256, which the mixer's boundary search relies on.
    const double maxFrequency = 256.0 * song->rate - 1;
    if (f > maxFrequency) f = maxFrequency;
    if (f < -maxFrequency) f = -maxFrequency;
    return int32_t(f);
}

int waveValue(WaveShape shape, int32_t p, bool firstHalf) {
    switch (shape) {
    case WAVE_SINE: return vibratoSine[p & 31];
    case WAVE_RAMP: {
        const int t = (p & 31) * 8;
        return firstHalf ? t : 255 - t;
    }
    default: return 255; // square
    }
}

void applyVibrato(Channel* ch, bool downFirst) {
    const Oscillator& o = ch->vibrato;
    const int d = ((waveValue(vibratoShapes[o.waveform & 3], o.position) * o.depth) >> 7) << (ch->vibratoFine ? 0 : 2);
    ch->periodDelta = (o.position >= 0) != downFirst ? -d : d;
    ch->updateFlags |= UPDATE_FREQUENCY;
}

void applyTremolo(Channel* ch, bool rampByVibrato, bool halfDepth, bool advance) {
    Oscillator& o = ch->tremolo;
    const WaveShape shape = tremoloShapes[o.waveform & 3];
    const bool firstHalf = (shape == WAVE_RAMP && rampByVibrato ? ch->vibrato.position : o.position) >= 0;
    const int d = (waveValue(shape, o.position, firstHalf) * o.depth) >> (halfDepth ? 7 : 6);
    if (o.position >= 0) ch->volumeDelta = ch->volume + d > maxVolume ? maxVolume - ch->volume : d;
    else ch->volumeDelta = ch->volume - d < 0 ? -ch->volume : -d;
    if (advance) advanceOscillator(o, waveCycle);
    ch->updateFlags |= UPDATE_VOLUME;
}

void applyTremor(Channel* ch) {
    if (ch->tremorPos >= ch->tremorOn) ch->volumeDelta = -ch->volume;
    ch->tremorPos = uint8_t(ch->tremorPos + 1);
    if (ch->tremorPos >= ch->tremorOn + ch->tremorOff) ch->tremorPos = 0;
    ch->updateFlags |= UPDATE_VOLUME;
}

namespace {
// The instrument vibrato's wave at a position of 0..255, -64..64, by the instrument's type.
int autoVibratoWave(int type, int q) {
    switch (type) {
    case 0: return int(std::trunc(std::sin(2.0 * double(3.141592f) * q / 256.0) * 64.0)); // sine, -63..63
    case 1: return q < 128 ? 64 : -64;                                                   // square
    case 2: return (128 - ((q + 128) % 256)) >> 1;                                       // falling ramp
    case 3: return (128 - ((384 - q) % 256)) >> 1;                                       // rising ramp
    default: return 0; // undefined types: no offset
    }
}
} // namespace

void applyAutoVibrato(Channel* ch, const Instrument* ins) {
    Oscillator& o = ch->autoVibrato;
    o.speed = ins->vibratoRate;
    o.depth = ins->vibratoDepth;
    o.waveform = ins->vibratoType;
    int v = autoVibratoWave(o.waveform, o.position) * o.depth;
    if (ins->vibratoSweep != 0) v = v * o.sweepPosition / ins->vibratoSweep;
    ch->periodDelta += v >> 6;
    if (o.sweepPosition < ins->vibratoSweep) o.sweepPosition++;
    advanceOscillator(o, autoVibratoCycle);
    ch->updateFlags |= UPDATE_FREQUENCY;
}
