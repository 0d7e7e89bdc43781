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

int64_t classicTable(int k) { return int64_t(std::trunc(13.375 * std::pow(2.0, (132 - k) / 12.0))); }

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

int periodOfNote(const Song* song, int n, int ft) {
    if (song->rules.finetuneInSixteenths) ft &= ~7; // down to the sixteenth below (-1 is -8)
    if (song->flags & SONG_LINEAR_FREQUENCIES) return 7680 - 64 * n - ft / 2;
    if (song->rules.amigaPeriodTable && ft == 0 && n >= amigaFirstNote && n < amigaFirstNote + amigaNotes)
        return 4 * amigaPeriods[n - amigaFirstNote];
    return classicPeriod(n, ft);
}

int32_t channelFrequency(const Song* song, const Channel* ch) {
    int64_t p = ch->period, d = ch->periodDelta;
    double f;
    if (song->flags & SONG_LINEAR_FREQUENCIES) {
        f = std::trunc(8363.0 * std::pow(2.0, double(4608 - p + d) / 768.0));
    } else {
        int64_t sum = p + d;
        if (sum == 0) return 0; // updateVoice leaves the step alone then
        f = double((song->format == ModuleFormat::mod ? amigaClock * 4 : xmClassicClock) / sum);
    }
    // The highest frequency the step may take: its integer part stays below
    // 256, which the mixer's boundary search relies on.
    const double maxFrequency = 256.0 * song->rate - 1;
    if (f > maxFrequency) f = maxFrequency;
    if (f < -maxFrequency) f = -maxFrequency;
    return int32_t(f);
}

void applyVibrato(Channel* ch) {
    int p = ch->vibPos;
    int v;
    switch (ch->waveControl & 3) {
    case 0: v = vibratoSine[p & 31]; break;
    case 1: {
        int t = (p & 31) * 8;
        v = p >= 0 ? t : 255 - t;
        break;
    }
    default: v = 255; break;
    }
    int d = ((v * ch->vibDepth) >> 7) * 4;
    ch->periodDelta = p >= 0 ? -d : d;
    ch->updateFlags |= UPDATE_FREQUENCY;
}

void applyTremolo(Channel* ch, bool rampByVibrato) {
    int p = ch->tremPos;
    int v;
    switch ((ch->waveControl >> 4) & 3) {
    case 1: {
        int t = (p & 31) * 8;
        v = (rampByVibrato ? ch->vibPos : p) >= 0 ? t : 255 - t;
        break;
    }
    case 2: v = 255; break;
    default: v = vibratoSine[p & 31]; break; // 0 and 3: sine
    }
    int d = (v * ch->tremDepth) >> 6;
    if (p >= 0) ch->volumeDelta = ch->volume + d > 64 ? 64 - ch->volume : d;
    else ch->volumeDelta = ch->volume - d < 0 ? -ch->volume : -d;
    ch->tremPos = int8_t(ch->tremPos + ch->tremSpeed);
    if (ch->tremPos > 31) ch->tremPos = int8_t(ch->tremPos - 64);
    ch->updateFlags |= UPDATE_VOLUME;
}

void applyTremor(Channel* ch) {
    if (ch->tremorPos >= ch->tremorOn) ch->volumeDelta = -ch->volume;
    ch->tremorPos = uint8_t(ch->tremorPos + 1);
    if (ch->tremorPos >= ch->tremorOn + ch->tremorOff) ch->tremorPos = 0;
    ch->updateFlags |= UPDATE_VOLUME;
}

void applyAutoVibrato(Channel* ch, const Instrument* ins) {
    int q = ch->autoVibPos;
    int v;
    switch (ins->vibratoType) {
    case 0: v = int(std::trunc(std::sin(2.0 * double(3.141592f) * q / 256.0) * 64.0)); break;
    case 1: v = q < 128 ? 64 : -64; break;
    case 2: v = (128 - ((q + 128) % 256)) >> 1; break;
    case 3: v = (128 - ((384 - q) % 256)) >> 1; break;
    default: v = 0; break; // undefined types: no offset
    }
    v *= ins->vibratoDepth;
    if (ins->vibratoSweep != 0) v = v * ch->autoVibSweepPos / ins->vibratoSweep;
    ch->periodDelta += v >> 6;
    if (ch->autoVibSweepPos < ins->vibratoSweep) ch->autoVibSweepPos++;
    ch->autoVibPos += ins->vibratoRate;
    if (ch->autoVibPos > 255) ch->autoVibPos -= 256;
    ch->updateFlags |= UPDATE_FREQUENCY;
}
