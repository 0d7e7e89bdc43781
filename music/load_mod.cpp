// The MOD reader: 31 sample headers, the order list, patterns of 64 rows of
// four-byte cells, then plain signed 8-bit sample data. A MOD becomes the
// song an XM of the same music would be: one instrument per sample without
// envelopes, notes from the classic period table, the effects 0-F as the XM
// effects of the same letter, the period (non-linear) frequency table, speed
// 6 and 125 BPM until the song sets them. MOD channels have fixed pans, XM
// samples carry theirs: each cell that names an instrument gets the channel's
// pan as a set-panning byte in the volume column, which a MOD does not use.
#include "music/load_common.h"

#include "music/replay/replay.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace load {
namespace {
constexpr int modSamples = 31;
constexpr int modOrders = 128;
constexpr int modRows = 64;
constexpr int64_t ordersAt = 950;
constexpr int64_t patternsAt = 1084;
constexpr int maxModChannels = 32;

// Pans, as volume-column set-panning bytes: left-right-right-left, repeated
// for every group of four channels; 0xC1 and 0xCF are pans 16 and 240, the
// furthest the column sets evenly around the centre (128).
constexpr uint8_t panLeft = 0xC1, panRight = 0xCF;
uint8_t channelPan(int channel) { return channel % 4 == 0 || channel % 4 == 3 ? panLeft : panRight; }

// The classic periods of finetune 0 from C-3 to B-3 of the XM's notes (the
// MOD's lowest octave of the three it has); other octaves double or halve them.
constexpr int octavePeriods[12] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453};
constexpr int firstPeriodNote = 37; // XM note of 856

int notePeriod(int note) { // XM note 1..96
    const int octave = (note - 1) / 12 - (firstPeriodNote - 1) / 12, semitone = (note - 1) % 12;
    const int base = octavePeriods[semitone];
    if (octave <= 0) return base << -octave;
    const int divisor = 1 << octave;
    return (base + divisor / 2) / divisor; // rounded to the nearest whole period
}

// The XM note (1..96) of each 12-bit period: the note whose period is
// nearest (the lower note on a tie); 0 for period 0 (no note).
struct NoteOfPeriod {
    uint8_t note[4096];
    NoteOfPeriod() {
        note[0] = 0;
        for (int period = 1; period < 4096; period++) {
            int best = 1, bestDistance = 1 << 30;
            for (int n = 1; n <= 96; n++) {
                const int distance = std::abs(notePeriod(n) - period);
                if (distance < bestDistance) {
                    best = n;
                    bestDistance = distance;
                }
            }
            note[period] = uint8_t(best);
        }
    }
};

// A MOD effect as the XM effect of the same letter. Where a MOD's zero
// parameter means "nothing" but the XM's means "the last parameter again"
// (1, 2, A, 5, 6 and the fine slides E1, E2, EA, EB), the cell keeps the MOD's
// meaning: no effect, or the slide without its volume part. C above 64 is
// 64; F00 (no speed) is nothing.
void convertEffect(NoteCell& cell, uint8_t effect, uint8_t param) {
    cell.effect = effect;
    cell.effectParam = param;
    switch (effect) {
    case EFFECT_PORTA_UP: case EFFECT_PORTA_DOWN: case EFFECT_VOLUME_SLIDE:
        if (param == 0) cell.effect = EFFECT_ARPEGGIO;
        break;
    case EFFECT_TONE_PORTA_VOLUME_SLIDE:
        if (param == 0) cell.effect = EFFECT_TONE_PORTA;
        break;
    case EFFECT_VIBRATO_VOLUME_SLIDE:
        if (param == 0) cell.effect = EFFECT_VIBRATO;
        break;
    case EFFECT_SET_VOLUME:
        if (param > 64) cell.effectParam = 64;
        break;
    case EFFECT_EXTENDED: {
        const int sub = param >> 4;
        if ((param & 15) == 0 && (sub == EXTENDED_FINE_PORTA_UP || sub == EXTENDED_FINE_PORTA_DOWN ||
                                  sub == EXTENDED_FINE_VOLUME_UP || sub == EXTENDED_FINE_VOLUME_DOWN))
            cell.effect = cell.effectParam = 0;
        break;
    }
    case EFFECT_SPEED_TEMPO:
        if (param == 0) cell.effect = EFFECT_ARPEGGIO;
        break;
    default:
        break;
    }
}

void readCell(Reader& in, const NoteOfPeriod& notes, NoteCell& cell, int channel) {
    uint8_t b[4] = {};
    in.bytes(b, 4);
    const int instrument = (b[0] & 0xF0) | (b[2] >> 4);
    cell.note = notes.note[(b[0] & 0x0F) << 8 | b[1]];
    cell.instrument = uint8_t(instrument <= 128 ? instrument : 0);
    cell.volumeColumn = cell.instrument ? channelPan(channel) : 0;
    convertEffect(cell, b[2] & 0x0F, b[3]);
}

struct ModSample {
    uint32_t bytes;        // length in bytes (stored in words)
    uint32_t loopStart, loopLength; // in bytes
    int8_t finetune;       // -8..7
    uint8_t volume;
    char name[23];
};

ModSample readSampleHeader(Reader& in) {
    ModSample h{};
    in.bytes(h.name, 22);
    h.bytes = uint32_t(in.u16be()) * 2;
    const uint8_t finetune = in.u8() & 15;
    h.finetune = int8_t(finetune < 8 ? finetune : finetune - 16);
    h.volume = in.u8();
    h.loopStart = uint32_t(in.u16be()) * 2;
    h.loopLength = uint32_t(in.u16be()) * 2;
    return h;
}

// Pattern count: one more than the highest of all 128 order entries, as
// MOD players read it; when that many patterns and the sample data cannot
// fit in the file but the patterns the song plays can, only those.
int storedPatternCount(const Song* song, int64_t sampleBytes, int64_t fileSize, int channels) {
    int all = 0, played = 0;
    for (int i = 0; i < modOrders; i++) {
        if (song->orders[i] >= all) all = song->orders[i] + 1;
        if (i < song->songLength && song->orders[i] >= played) played = song->orders[i] + 1;
    }
    const int64_t patternBytes = int64_t(modRows) * channels * 4;
    const auto fits = [&](int patterns) { return patternsAt + patterns * patternBytes + sampleBytes <= fileSize; };
    return !fits(all) && fits(played) ? played : all;
}

bool readPatterns(Reader& in, Song* song, int storedPatterns) {
    song->patterns = static_cast<Pattern*>(std::calloc(size_t(song->patternCount), sizeof(Pattern)));
    if (!song->patterns) return in.fail("out of memory");
    const int channels = song->channelCount;
    static const NoteOfPeriod notes;
    in.seekTo(patternsAt);
    for (int p = 0; p < song->patternCount; p++) {
        Pattern& pattern = song->patterns[p];
        pattern.rowCount = modRows;
        pattern.cells = static_cast<NoteCell*>(std::calloc(size_t(modRows) * channels, sizeof(NoteCell)));
        if (!pattern.cells) return in.fail("out of memory");
        if (p < storedPatterns)
            for (int i = 0; i < modRows * channels; i++) readCell(in, notes, pattern.cells[i], i % channels);
    }
    return true;
}

bool readSamples(Reader& in, Song* song, const ModSample* headers) {
    song->instruments = static_cast<Instrument*>(std::calloc(modSamples, sizeof(Instrument)));
    if (!song->instruments) return in.fail("out of memory");
    for (int i = 0; i < modSamples; i++) {
        Instrument& ins = song->instruments[i];
        for (auto& slot : ins.samples) slot = noSample();
        auto* s = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
        if (!s) return in.fail("out of memory");
        ins.samples[0] = s;
        ins.sampleCount = 1;
        const ModSample& h = headers[i];
        std::memcpy(ins.name, h.name, sizeof ins.name);
        std::memcpy(s->name, h.name, sizeof s->name);
        s->length = h.bytes;
        s->volume = h.volume > 64 ? 64 : h.volume;
        s->finetune = int8_t(h.finetune * 16);
        s->panning = 128;
        s->bits = 8;
        // A loop of one word or less is the format's "no loop".
        s->loopMode = h.loopLength > 2 ? LOOP_FORWARD : LOOP_NONE;
        s->loopStart = h.loopStart;
        s->loopLength = h.loopLength;
        const int64_t at = in.tell();
        boundSample(*s, song->sampleProvider ? h.bytes : in.bytesFrom(at));
        if (!allocateSampleData(in, *s)) return false;
        if (s->length != 0) {
            auto* raw = reinterpret_cast<unsigned char*>(s->data);
            if (song->sampleProvider) song->sampleProvider(raw, s->length, 8, i, 0);
            else in.bytes(raw, s->length);
            for (uint32_t k = s->length; k-- > 0;) s->data[k] = int16_t(int8_t(raw[k]) * 256);
            s->bits = 16;
            writeLoopGuard(*s);
        }
        in.seekTo(at + h.bytes);
    }
    return true;
}
} // namespace

int modChannels(Reader& in, const uint8_t signature[4]) {
    const char* id = reinterpret_cast<const char*>(signature);
    for (const char* four : {"M.K.", "M!K!", "M&K!", "FLT4", "N.T."})
        if (std::memcmp(id, four, 4) == 0) return 4;
    for (const char* eight : {"CD81", "OKTA", "OCTA"})
        if (std::memcmp(id, eight, 4) == 0) return 8;
    if (std::memcmp(id, "FLT8", 4) == 0) {
        in.fail("MOD of signature FLT8 (patterns stored as 4-channel halves) is not supported");
        return -1;
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(id[0]) && std::memcmp(id + 1, "CHN", 3) == 0 && id[0] != '0') return id[0] - '0';
    if (digit(id[0]) && digit(id[1]) && id[2] == 'C' && id[3] == 'H') {
        const int channels = (id[0] - '0') * 10 + (id[1] - '0');
        if (channels >= 10 && channels <= maxModChannels) return channels;
        in.failf("MOD of %d channels (signature %.4s): 32 at most", channels, id);
        return -1;
    }
    return 0;
}

bool readMod(Reader& in, Song* song, int channelCount) {
    song->tickHandler = songUpdate;
    song->initialGlobalVolume = 64;
    song->flags = 0; // the classic period table
    song->defaultSpeed = 6;
    song->defaultBpm = 125;
    song->channelCount = int16_t(channelCount);
    in.seekTo(0);
    in.bytes(song->title, 20);

    in.seekTo(20);
    ModSample headers[modSamples];
    int64_t sampleBytes = 0;
    for (auto& h : headers) {
        h = readSampleHeader(in);
        sampleBytes += h.bytes;
    }
    in.seekTo(ordersAt);
    const int songLength = in.u8();
    const int restart = in.u8();
    for (int i = 0; i < modOrders; i++) song->orders[i] = in.u8();
    if (songLength == 0) return in.fail("empty order list");
    song->songLength = int16_t(songLength > modOrders ? modOrders : songLength);
    // Most MODs keep 127 here, which is no position of theirs: position 0.
    song->restartPosition = int16_t(restart < song->songLength ? restart : 0);

    const int storedPatterns = storedPatternCount(song, sampleBytes, in.fileSize, channelCount);
    song->usedPatternCount = 0;
    for (int i = 0; i < song->songLength; i++)
        if (song->orders[i] >= song->usedPatternCount) song->usedPatternCount = song->orders[i] + 1;
    song->patternCount = song->usedPatternCount > storedPatterns ? song->usedPatternCount : storedPatterns;
    if (!readPatterns(in, song, storedPatterns)) return false;
    in.seekTo(patternsAt + int64_t(storedPatterns) * modRows * channelCount * 4);
    song->instrumentCount = modSamples;
    return readSamples(in, song, headers);
}

} // namespace load
