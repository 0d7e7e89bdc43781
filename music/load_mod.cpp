// The MOD reader: 15 or 31 sample headers, the order list, patterns of 64
// rows of four-byte cells (whole patterns, 4-channel halves, or single
// tracks that each order position names four of), then signed 8-bit sample
// data, plain or packed as 4-bit ADPCM. A MOD becomes the
// song an XM of the same music would be: one instrument per sample without
// envelopes, notes from the classic period table, the effects 0-F as the XM
// effects of the same letter, the period (non-linear) frequency table, speed
// 6 and 125 BPM until the song sets them. MOD channels have fixed pans, XM
// samples carry theirs: each cell that names an instrument gets the channel's
// pan as a set-panning byte in the volume column, which a MOD does not use.
#include "music/load_common.h"

#include "music/replay/replay.h"
#include "music/writer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace load {
namespace {
constexpr int modOrders = 128;
constexpr int modRows = 64;
constexpr int maxModChannels = 32;
constexpr int64_t trackBytes = modRows * 4;
// A packed sample starts with these five bytes, then 16 signed deltas, then
// two 4-bit indices into them per byte, low nibble first.
constexpr char adpcmMarker[5] = {'A', 'D', 'P', 'C', 'M'};
constexpr uint32_t adpcmTableBytes = 16;

// Pans, as volume-column set-panning bytes: left-right-right-left, repeated
// for every group of four channels; 0xC1 and 0xCF are pans 16 and 240, the
// furthest the column sets evenly around the centre (128).
constexpr uint8_t panLeft = volumeColumnByte(VOLUME_SET_PANNING, 1), panRight = volumeColumnByte(VOLUME_SET_PANNING, 15);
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
// nearest (the lower note on a tie); 0 for period 0 (no note). A song uses
// few of the 4096 periods: each is looked up at its first cell, in a table
// of the one load.
struct NoteOfPeriod {
    static constexpr uint8_t unknown = 255;
    int periods[97];
    uint8_t note[4096];
    NoteOfPeriod() {
        for (int n = 1; n <= 96; n++) periods[n] = notePeriod(n);
        std::memset(note, unknown, sizeof note);
        note[0] = 0;
    }
    uint8_t of(int period) {
        if (note[period] != unknown) return note[period];
        int best = 1, bestDistance = 1 << 30;
        for (int n = 1; n <= 96; n++) {
            const int distance = std::abs(periods[n] - period);
            if (distance < bestDistance) {
                best = n;
                bestDistance = distance;
            }
        }
        return note[period] = uint8_t(best);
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

// A cell from its four bytes.
void readCell(const uint8_t* b, NoteOfPeriod& notes, NoteCell& cell, int channel, const ModLayout&) {
    const int instrument = (b[0] & 0xF0) | (b[2] >> 4);
    cell.note = notes.of(uint16_t((b[0] & 0x0F) << 8 | b[1]));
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

ModSample readSampleHeader(Reader& in, const ModLayout& layout) {
    ModSample h{};
    in.bytes(h.name, 22);
    h.bytes = uint32_t(in.u16be()) * 2;
    const uint8_t finetune = in.u8() & 15;
    h.finetune = int8_t(!layout.finetune ? 0 : finetune < 8 ? finetune : finetune - 16);
    h.volume = in.u8();
    h.loopStart = uint32_t(in.u16be()) * 2;
    h.loopLength = uint32_t(in.u16be()) * 2;
    // The first Soundtrackers gave the loop start in bytes: a start in words
    // that puts the loop past the sample's end is one in bytes.
    if (layout.samples == soundtrackerSampleCount && h.loopStart + h.loopLength > h.bytes && h.loopStart / 2 + h.loopLength <= h.bytes)
        h.loopStart /= 2;
    return h;
}

// Bytes of one pattern as the file stores it (one track for a track layout).
int64_t storedPatternBytes(const ModLayout& layout) {
    return layout.kind == ModLayout::tracks ? trackBytes : trackBytes * layout.channels;
}

// Pattern count: one more than the highest of all 128 order entries, as
// MOD players read it; when that many patterns and the sample data cannot
// fit in the file but the patterns the song plays can, only those.
int storedPatternCount(const Song* song, const ModLayout& layout, int64_t sampleBytes, int64_t fileSize) {
    int all = 0, played = 0;
    for (int i = 0; i < modOrders; i++) {
        if (song->orders[i] >= all) all = song->orders[i] + 1;
        if (i < song->songLength && song->orders[i] >= played) played = song->orders[i] + 1;
    }
    const int64_t patternBytes = storedPatternBytes(layout);
    const auto fits = [&](int patterns) { return layout.patternsAt + patterns * patternBytes + sampleBytes <= fileSize; };
    return !fits(all) && fits(played) ? played : all;
}

// The patterns; opened for the facts, without cells until one that steers
// the song comes (keepFlowCell).
Pattern* allocatePatterns(Song* song, bool factsOnly) {
    song->patterns = static_cast<Pattern*>(std::calloc(size_t(song->patternCount), sizeof(Pattern)));
    if (!song->patterns) return nullptr;
    for (int p = 0; p < song->patternCount; p++) {
        Pattern& pattern = song->patterns[p];
        pattern.rowCount = modRows;
        if (factsOnly) continue;
        pattern.cells = static_cast<NoteCell*>(std::calloc(size_t(modRows) * song->channelCount, sizeof(NoteCell)));
        if (!pattern.cells) return nullptr;
    }
    return song->patterns;
}

// Opened for the facts: a cell is kept only when it steers the song's flow
// (the others stay 0, and a pattern without one has no cells).
bool keepFlowCell(const uint8_t* b, NoteOfPeriod& notes, const Song* song, Pattern& pattern, int at, int channel, const ModLayout& layout) {
    NoteCell cell{};
    convertEffect(cell, b[2] & 0x0F, b[3]);
    if (!steersFlow(cell)) return true;
    if (!pattern.cells && !(pattern.cells = static_cast<NoteCell*>(std::calloc(size_t(modRows) * song->channelCount, sizeof(NoteCell)))))
        return false;
    readCell(b, notes, pattern.cells[at], channel, layout);
    return true;
}

// One cell into its place.
bool placeCell(Reader& in, const uint8_t* b, NoteOfPeriod& notes, Song* song, int pattern, int at, int channel, const ModLayout& layout) {
    Pattern& into = song->patterns[pattern];
    if (in.factsOnly) return keepFlowCell(b, notes, song, into, at, channel, layout) || in.fail("out of memory");
    readCell(b, notes, into.cells[at], channel, layout);
    return true;
}

// Whole patterns, one after the other; with `halves`, each pattern as two
// 4-channel patterns, channels 1-4 and then 5-8.
bool readPatterns(Reader& in, Song* song, const ModLayout& layout, int storedPatterns) {
    if (!allocatePatterns(song, in.factsOnly)) return in.fail("out of memory");
    const int channels = song->channelCount;
    const int group = layout.kind == ModLayout::halves ? 4 : channels;
    NoteOfPeriod notes;
    // A pattern's bytes at once, in the file's order (what the file lacks reads as 0).
    const size_t bytes = size_t(channels) * modRows * 4;
    const std::unique_ptr<uint8_t, void (*)(void*)> stored(static_cast<uint8_t*>(std::malloc(bytes)), std::free);
    if (!stored) return in.fail("out of memory");
    in.seekTo(layout.patternsAt);
    for (int p = 0; p < song->patternCount && p < storedPatterns; p++) {
        std::memset(stored.get(), 0, bytes);
        in.bytes(stored.get(), bytes);
        const uint8_t* b = stored.get();
        for (int first = 0; first < channels; first += group)
            for (int row = 0; row < modRows; row++)
                for (int c = first; c < first + group; c++, b += 4)
                    if (!placeCell(in, b, notes, song, p, row * channels + c, c, layout)) return false;
    }
    return true;
}

// Single tracks: order position i plays pattern i, made of the four tracks
// that position names.
bool readTracks(Reader& in, Song* song, const ModLayout& layout, const uint8_t (*trackOfPosition)[4], int tracks) {
    if (!allocatePatterns(song, in.factsOnly)) return in.fail("out of memory");
    NoteOfPeriod notes;
    for (int p = 0; p < song->patternCount; p++)
        for (int c = 0; c < 4; c++) {
            const int track = trackOfPosition[p][c];
            if (track >= tracks) continue; // a track the file lacks is empty
            in.seekTo(layout.patternsAt + track * trackBytes);
            uint8_t stored[modRows * 4] = {};
            in.bytes(stored, sizeof stored);
            for (int row = 0; row < modRows; row++)
                if (!placeCell(in, stored + row * 4, notes, song, p, row * 4 + c, c, layout)) return false;
        }
    return true;
}

// The bytes a sample takes in the file: plain, or packed behind its marker.
uint64_t sampleFileBytes(Reader& in, uint32_t bytes, bool& packed) {
    char head[sizeof adpcmMarker] = {};
    const int64_t at = in.tell();
    packed = false;
    if (bytes > 0 && in.bytesFrom(at) >= sizeof head) {
        in.bytes(head, sizeof head);
        in.seekTo(at);
        packed = std::memcmp(head, adpcmMarker, sizeof head) == 0;
    }
    return packed ? sizeof adpcmMarker + adpcmTableBytes + (uint64_t(bytes) + 1) / 2 : bytes;
}

// Unpacks `length` values: each is the one before plus the table's delta.
void readAdpcm(Reader& in, unsigned char* raw, uint32_t length) {
    in.skip(sizeof adpcmMarker);
    readAdpcmValues(in, raw, length);
}

bool readSamples(Reader& in, Song* song, const ModSample* headers, int sampleCount) {
    song->instruments = static_cast<Instrument*>(std::calloc(modSampleCount, sizeof(Instrument)));
    if (!song->instruments) return in.fail("out of memory");
    for (int i = 0; i < modSampleCount; i++) {
        Instrument& ins = song->instruments[i];
        Sample* s = soleSample(in, ins);
        if (!s) return false;
        const ModSample h = i < sampleCount ? headers[i] : ModSample{};
        std::memcpy(ins.name, h.name, sizeof h.name);
        std::memcpy(s->name, h.name, sizeof h.name);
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
        bool packed = false;
        const uint64_t fileBytes = song->sampleProvider ? h.bytes : sampleFileBytes(in, h.bytes, packed);
        const uint64_t available = in.bytesFrom(at);
        const uint64_t values = !packed ? available
                                : available > sizeof adpcmMarker + adpcmTableBytes ? (available - sizeof adpcmMarker - adpcmTableBytes) * 2
                                                                                   : 0;
        boundSample(*s, song->sampleProvider ? h.bytes : values);
        if (!in.factsOnly && !allocateSampleData(in, *s)) return false;
        if (s->length != 0 && !in.factsOnly) {
            auto* raw = reinterpret_cast<unsigned char*>(s->data);
            if (song->sampleProvider) song->sampleProvider(raw, s->length, 8, i, 0);
            else if (packed) readAdpcm(in, raw, s->length);
            else in.bytes(raw, s->length);
            for (uint32_t k = s->length; k-- > 0;) s->data[k] = int16_t(int8_t(raw[k]) * 256);
            s->bits = 16;
            writeLoopGuard(*s);
        }
        in.seekTo(at + int64_t(fileBytes));
    }
    return true;
}
} // namespace

namespace {
bool same(const uint8_t* id, const char* four) { return std::memcmp(id, four, 4) == 0; }
bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Channels of a 31-sample signature at 1080 (0: none), with the layout
// facts the signature tells; -1 when it names a count no player has.
int signatureChannels(Reader& in, const uint8_t* id, ModLayout& layout) {
    // NoiseTracker's own signatures: that tracker had no finetune.
    for (const char* noise : {"M&K!", "N.T."})
        if (same(id, noise)) {
            layout.finetune = false;
            return 4;
        }
    for (const char* four : {"M.K.", "M!K!", "FLT4", "EXO4", "FEST", "NSMS", "LARD"})
        if (same(id, four)) return 4;
    for (const char* eight : {"CD81", "OKTA", "OCTA"})
        if (same(id, eight)) return 8;
    if (same(id, "FLT8") || same(id, "EXO8")) { // Startrekker's two signatures
        layout.kind = ModLayout::halves;
        return 8;
    }
    if (same(id, "CD61")) return 6;
    if (std::memcmp(id, "TDZ", 3) == 0 && id[3] >= '1' && id[3] <= '9') return id[3] - '0';
    if (std::memcmp(id, "FA0", 3) == 0 && id[3] >= '1' && id[3] <= '8') return id[3] - '0';
    if (digit(id[0]) && std::memcmp(id + 1, "CHN", 3) == 0 && id[0] != '0') return id[0] - '0';
    if (digit(id[0]) && digit(id[1]) && id[2] == 'C' && id[3] == 'H') {
        const int channels = (id[0] - '0') * 10 + (id[1] - '0');
        if (id[0] == '0') {
            in.failf("MOD signature %.4s: a count of two digits names 10 to 32 channels (fewer are signed xCHN)",
                  reinterpret_cast<const char*>(id));
            return -1;
        }
        if (channels <= maxModChannels) return channels;
        in.failf("MOD of %d channels (signature %.4s): 32 at most", channels, reinterpret_cast<const char*>(id));
        return -1;
    }
    return 0;
}

// Sum of the sample lengths of `count` headers from offset 20, in bytes.
struct HeaderFacts {
    int64_t sampleBytes = 0;
    bool plausible = true; // volumes at most 64, lengths at most 64 KiB, names of text
};
HeaderFacts sampleHeaderFacts(Reader& in, int count) {
    HeaderFacts facts;
    in.seekTo(20);
    for (int i = 0; i < count; i++) {
        uint8_t h[30] = {};
        in.bytes(h, 30);
        const uint32_t bytes = uint32_t(h[22] << 8 | h[23]) * 2;
        facts.sampleBytes += bytes;
        if (h[25] > 64 || bytes > 65536) facts.plausible = false;
        // Names are not looked at: real files hold control bytes, carriage
        // returns and bytes after the terminator there.
    }
    return facts;
}

// Highest pattern number + 1 among the first `entries` order entries at
// `at`, or -1 when one is beyond `limit`.
int patternsNamed(Reader& in, int64_t at, int limit, int entries = modOrders) {
    in.seekTo(at);
    int most = 0;
    for (int i = 0; i < entries; i++) {
        const int p = in.u8();
        if (p >= limit) return -1;
        if (p >= most) most = p + 1;
    }
    return most;
}

int soundtrackerSongLength(Reader& in) {
    in.seekTo(470);
    return in.u8();
}

// A file without a signature is a 15-sample Soundtracker file when its
// header makes sense: 15 plausible sample headers with some data, an order
// count of 1 to 128, order entries within the song that name patterns below
// 64 (and, once the size is known, those patterns inside the file).
bool soundtrackerHeader(Reader& in) {
    const HeaderFacts facts = sampleHeaderFacts(in, 15);
    if (!facts.plausible || facts.sampleBytes == 0) return false;
    const int songLength = soundtrackerSongLength(in);
    return songLength > 0 && songLength <= modOrders && patternsNamed(in, 472, 64, songLength) > 0;
}
} // namespace

int modLayout(Reader& in, ModLayout& layout) {
    layout = ModLayout{};
    uint8_t id[4] = {};
    in.seekTo(1080);
    if (in.tell() == 1080 && streamRead(id, 4, in.stream) == 4) {
        const int channels = signatureChannels(in, id, layout);
        if (channels < 0) return -1;
        if (channels > 0) {
            layout.channels = channels;
            layout.signedMK = same(id, "M.K.");
            std::memcpy(layout.signature, id, 4);
            return 1;
        }
    }
    in.seekTo(1464);
    if (in.tell() == 1464 && streamRead(id, 4, in.stream) == 4 && (same(id, "MTN\0") || same(id, "IT10"))) {
        layout.kind = ModLayout::tracks;
        layout.patternsAt = 1468;
        std::memcpy(layout.signature, id, 4);
        layout.finetune = false;
        return 1;
    }
    if (soundtrackerHeader(in)) {
        layout.samples = soundtrackerSampleCount;
        layout.ordersAt = 470;
        layout.patternsAt = 600;
        layout.finetune = false;
        return 1;
    }
    return 0;
}

namespace {
// The byte after the song length: the restart position, or a track count.
int restartByte(Reader& in, const ModLayout& layout) {
    in.seekTo(layout.ordersAt + 1);
    return in.u8();
}
constexpr int protrackerRestart = 127;
} // namespace

bool modLayoutBySize(Reader& in, ModLayout& layout) {
    const int64_t size = in.fileSize;
    if (layout.samples == soundtrackerSampleCount) {
        // The patterns all 128 entries name, or when they cannot fit, those the song plays.
        const auto fits = [&](int patterns) { return patterns > 0 && 600 + patterns * trackBytes * 4 <= size; };
        return fits(patternsNamed(in, 472, 64)) || fits(patternsNamed(in, 472, 64, soundtrackerSongLength(in)));
    }
    // One tracker wrote 8-channel files signed M.K.: their size is the
    // 8-channel arithmetic to the byte, and not the 4-channel one. ProTracker
    // writes 127 in the restart byte, which that tracker did not: a file
    // with 127 there is ProTracker's 4 channels whatever its size.
    if (layout.signedMK && restartByte(in, layout) != protrackerRestart) {
        const int64_t samples = sampleHeaderFacts(in, modSampleCount).sampleBytes;
        const int patterns = patternsNamed(in, 952, 256);
        const auto sized = [&](int c) { return layout.patternsAt + patterns * trackBytes * c + samples == size; };
        if (patterns > 0 && sized(8) && !sized(4)) layout.channels = 8;
    }
    return true;
}

bool readMod(Reader& in, Song* song, const ModLayout& layout) {
    const int channelCount = layout.channels;
    song->tickHandler = songUpdate;
    song->initialGlobalVolume = 64;
    song->flags = 0; // the classic period table
    song->defaultSpeed = 6;
    song->defaultBpm = 125;
    song->channelCount = int16_t(channelCount);
    in.seekTo(0);
    in.bytes(song->title, 20);

    in.seekTo(20);
    ModSample headers[modSampleCount];
    int64_t sampleBytes = 0;
    bool loopLengthZero = false; // ProTracker writes 1 word for no loop
    for (int i = 0; i < layout.samples; i++) {
        headers[i] = readSampleHeader(in, layout);
        sampleBytes += headers[i].bytes;
        if (headers[i].bytes > 0 && headers[i].loopLength == 0) loopLengthZero = true;
    }
    static const uint8_t none[4] = {};
    tellModWriter(song, std::memcmp(layout.signature, none, 4) ? layout.signature : nullptr, channelCount, loopLengthZero);
    in.seekTo(layout.ordersAt);
    const int songLength = in.u8();
    const int restart = in.u8(); // the stored track count in a track layout
    uint8_t trackOfPosition[modOrders][4] = {};
    if (layout.kind == ModLayout::tracks) in.bytes(trackOfPosition, sizeof trackOfPosition);
    else
        for (int i = 0; i < modOrders; i++) song->orders[i] = in.u8();
    if (songLength == 0) return in.fail("empty order list");
    if (in.fileSize > 0 && in.fileSize <= layout.patternsAt) return in.fail("the file ends with its header: no patterns and no samples");
    song->songLength = int16_t(songLength > modOrders ? modOrders : songLength);
    // Most MODs keep 127 here, which is no position of theirs: position 0.
    song->restartPosition = int16_t(layout.kind != ModLayout::tracks && layout.samples != soundtrackerSampleCount && restart < song->songLength ? restart : 0);
    // A 15-sample file's byte there is its tempo: the Amiga's timer counted
    // (240 - byte) x 122 ticks of its 709,379 Hz clock between two ticks
    // (120, the default, stands for 125 BPM).
    if (layout.samples == soundtrackerSampleCount && restart > 0 && restart < 240 && restart != 120) {
        const int bpm = int(709379.0 * 2.5 / ((240 - restart) * 122) + 0.5);
        song->headerTempo = int16_t(bpm > 999 ? 999 : bpm); // at least 48 (the byte 1)
    }

    if (layout.kind == ModLayout::tracks) {
        for (int i = 0; i < song->songLength; i++) song->orders[i] = uint8_t(i);
        song->usedPatternCount = song->patternCount = song->songLength;
        if (!readTracks(in, song, layout, trackOfPosition, restart)) return false;
        in.seekTo(layout.patternsAt + int64_t(restart) * trackBytes);
    } else {
        if (layout.kind == ModLayout::halves) // order entries count 4-channel patterns, two to a pattern
            for (int i = 0; i < modOrders; i++) song->orders[i] = uint8_t(song->orders[i] >> 1);
        const int storedPatterns = storedPatternCount(song, layout, sampleBytes, in.fileSize);
        song->usedPatternCount = 0;
        for (int i = 0; i < song->songLength; i++)
            if (song->orders[i] >= song->usedPatternCount) song->usedPatternCount = song->orders[i] + 1;
        song->patternCount = song->usedPatternCount > storedPatterns ? song->usedPatternCount : storedPatterns;
        if (!readPatterns(in, song, layout, storedPatterns)) return false;
        in.seekTo(layout.patternsAt + int64_t(storedPatterns) * storedPatternBytes(layout));
    }
    song->instrumentCount = modSampleCount;
    return readSamples(in, song, headers, layout.samples);
}

} // namespace load
