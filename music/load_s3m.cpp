// The S3M reader: a header of 0x60 bytes, the order list, parapointers
// (file offsets / 16) to the instruments and the packed patterns, the
// channels' pans, then each instrument's header and its sample data. An S3M
// becomes the song an XM of the same music would be: one instrument per
// sample without envelopes, its note's period from the sample's C4 speed
// (Sample::c4Speed), the channels' pans as the song's (Song::channelPans,
// the samples carrying none), and the commands A-Z as the engine's effects
// (s3mEffect); what Scream Tracker 3 played differently is the rules'.
#include "music/load_common.h"

#include "music/replay/replay.h"
#include "music/writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace load {
namespace {
constexpr int s3mRows = 64;
constexpr int s3mChannelSlots = 32;
constexpr int maxS3mInstruments = 128; // cells cannot name more
constexpr int maxS3mPatterns = 256;
constexpr uint8_t orderEnd = 255;
constexpr uint8_t s3mNoteEmpty = 255, s3mNoteCut = 254, s3mVolumeEmpty = 255;
// Header flags and fields.
constexpr uint16_t flagAmigaLimits = 16, flagFastVolumeSlides = 64;
constexpr uint8_t stereoBit = 128, panTableStored = 252, panGiven = 0x20;
constexpr uint16_t unsignedSamples = 2;
// The instrument header's type and flags.
constexpr uint8_t typeSample = 1;
constexpr uint8_t sampleLoop = 1, sampleStereo = 2, sample16Bit = 4;
constexpr uint8_t packAdpcm = 4; // the packing byte of 4-bit ADPCM
constexpr uint32_t adpcmTableBytes = 16;

// The command letters, A = 1.
enum : uint8_t {
    S3M_A = 1, S3M_B, S3M_C, S3M_D, S3M_E, S3M_F, S3M_G, S3M_H, S3M_I, S3M_J, S3M_K, S3M_L, S3M_M,
    S3M_N, S3M_O, S3M_P, S3M_Q, S3M_R, S3M_S, S3M_T, S3M_U, S3M_V, S3M_W, S3M_X, S3M_Y, S3M_Z,
};

uint8_t extendedCell(int sub, int value) { return uint8_t(sub << 4 | (value & 15)); }

} // namespace

// A command and its info byte as the engine's effect (cell.effect and
// effectParam); letters the engine has no action for become no effect.
void s3mEffect(NoteCell& cell, uint8_t command, uint8_t info) {
    cell.effect = 0;
    cell.effectParam = 0;
    const auto set = [&](uint8_t effect, uint8_t param) {
        cell.effect = effect;
        cell.effectParam = param;
    };
    switch (command) {
    case S3M_A: if (info) set(info < 32 ? EFFECT_SPEED_TEMPO : EFFECT_SET_SPEED, info); break; // A00: nothing
    case S3M_B: set(EFFECT_POSITION_JUMP, info); break;
    case S3M_C: set(EFFECT_PATTERN_BREAK, info); break;
    case S3M_D: set(EFFECT_VOLUME_SLIDE, info); break;
    case S3M_E: set(EFFECT_PORTA_DOWN, info); break;
    case S3M_F: set(EFFECT_PORTA_UP, info); break;
    case S3M_G: set(EFFECT_TONE_PORTA, info); break;
    case S3M_H: set(EFFECT_VIBRATO, info); break;
    case S3M_I: set(EFFECT_TREMOR, info); break;
    case S3M_J: set(info ? EFFECT_ARPEGGIO : EFFECT_ARPEGGIO_AGAIN, info); break;
    case S3M_K: set(EFFECT_VIBRATO_VOLUME_SLIDE, info); break;
    case S3M_L: set(EFFECT_TONE_PORTA_VOLUME_SLIDE, info); break;
    case S3M_O: set(EFFECT_SAMPLE_OFFSET, info); break;
    case S3M_Q: set(EFFECT_MULTI_RETRIGGER, info); break;
    case S3M_R: set(EFFECT_TREMOLO, info); break;
    case S3M_S: {
        const uint8_t sub = extendedOfS3mS[info >> 4];
        if (!info) set(EFFECT_EXTENDED_AGAIN, 0);
        else if (sub) set(EFFECT_EXTENDED, extendedCell(sub, info & 15));
        else if (info >> 4 == 6) set(EFFECT_FINE_PATTERN_DELAY, info & 15); // Scream Tracker 3 had none; the later trackers' S3Ms
        break;
    }
    case S3M_T: if (info >= 32) set(EFFECT_SPEED_TEMPO, info); break; // below 32: nothing
    case S3M_U: set(EFFECT_FINE_VIBRATO, info); break;
    case S3M_V: set(EFFECT_GLOBAL_VOLUME, info); break;
    case S3M_X: if (info <= 0x80) set(EFFECT_SET_PANNING, info >= 0x80 ? 255 : uint8_t(info * 2)); break; // above: surround, not played
    default: break;
    }
}

namespace {
// A note byte (octave in the high nibble, semitone in the low one) as the
// engine's note: C-0 is 1; octaves above 7 and semitones above 11 are none.
uint8_t s3mNote(uint8_t b) {
    if (b == s3mNoteCut) return NOTE_KEY_OFF;
    const int octave = b >> 4, semitone = b & 15;
    if (b == s3mNoteEmpty || semitone > 11 || octave > 7) return 0;
    return uint8_t(octave * 12 + semitone + 1);
}

struct Header {
    int orderCount, instrumentCount, patternCount;
    uint16_t flags, version, sampleFormat;
    uint8_t globalVolume, speed, tempo, masterVolume, panTable;
    uint8_t channelSettings[s3mChannelSlots];
};

// The file's channel slot of each song channel is the slot itself; slots
// that are off, unused or AdLib play nothing (their cells are dropped).
bool playsSamples(uint8_t setting) { return setting < 16; }

// Patterns, each from its parapointer: a length word, then rows of entries
// that end with a 0 byte. What the file lacks reads as 0 (rows end).
bool readPatterns(Reader& in, Song* song, const uint16_t* pointers, int stored, const Header& h) {
    song->patterns = static_cast<Pattern*>(std::calloc(size_t(song->patternCount), sizeof(Pattern)));
    if (!song->patterns) return in.fail("out of memory");
    const int channels = song->channelCount;
    for (int p = 0; p < song->patternCount; p++) song->patterns[p].rowCount = s3mRows;
    for (int p = 0; p < stored; p++) {
        if (pointers[p] == 0) continue; // an empty pattern
        const int64_t at = int64_t(pointers[p]) * 16;
        in.seekTo(at);
        const uint32_t length = in.u16();
        const uint64_t available = in.bytesFrom(at + 2);
        const size_t bytes = size_t(length < available ? length : available);
        std::unique_ptr<uint8_t, void (*)(void*)> packed(static_cast<uint8_t*>(std::calloc(bytes + 8, 1)), std::free);
        if (!packed) return in.fail("out of memory");
        in.bytes(packed.get(), bytes);
        Pattern& pattern = song->patterns[p];
        const size_t cellCount = size_t(s3mRows) * channels;
        if (!in.factsOnly) {
            pattern.cells = static_cast<NoteCell*>(std::calloc(cellCount, sizeof(NoteCell)));
            if (!pattern.cells) return in.fail("out of memory");
        }
        const uint8_t* b = packed.get();
        const uint8_t* end = b + bytes;
        const auto next = [&]() -> uint8_t { return b < end ? *b++ : 0; };
        for (int row = 0; row < s3mRows && b < end; row++) {
            for (;;) {
                const uint8_t what = next();
                if (what == 0) break;
                NoteCell cell{};
                if (what & 32) {
                    cell.note = s3mNote(next());
                    const uint8_t instrument = next();
                    cell.instrument = uint8_t(instrument <= maxS3mInstruments ? instrument : 0);
                }
                if (what & 64) {
                    const uint8_t volume = next();
                    if (volume != s3mVolumeEmpty) cell.volumeColumn = uint8_t(volumeColumnZeroVolume + (volume > 64 ? 64 : volume));
                }
                if (what & 128) {
                    const uint8_t command = next(), info = next();
                    s3mEffect(cell, command, info);
                }
                const int channel = what & 31;
                if (channel >= channels || !playsSamples(h.channelSettings[channel])) continue;
                const size_t index = size_t(row) * channels + channel;
                if (in.factsOnly) {
                    // A later entry of the same cell replaces the one before, as in the full read.
                    if (!steersFlow(cell)) {
                        if (pattern.cells) pattern.cells[index] = NoteCell{};
                        continue;
                    }
                    if (!pattern.cells && !(pattern.cells = static_cast<NoteCell*>(std::calloc(cellCount, sizeof(NoteCell)))))
                        return in.fail("out of memory");
                }
                pattern.cells[index] = cell;
            }
        }
    }
    return true;
}

// An instrument header: a sample, or an AdLib instrument (which plays nothing).
bool readInstrument(Reader& in, Song* song, int index, uint16_t pointer, const Header& h, int& playable) {
    Instrument& ins = song->instruments[index];
    Sample* s = soleSample(in, ins);
    if (!s) return false;
    s->panning = sampleWithoutPan;
    s->loopMode = LOOP_NONE;
    s->bits = 8;
    if (pointer == 0) return true; // no header: an empty instrument
    const int64_t at = int64_t(pointer) * 16;
    uint8_t head[0x50] = {};
    in.seekTo(at);
    in.bytes(head, sizeof head);
    std::memcpy(ins.name, head + 0x30, 22);
    std::memcpy(s->name, head + 0x30, 22);
    const uint8_t type = head[0];
    if (type >= 2) {
        ins.adlib = true;
        return true;
    }
    const auto u32 = [&](int i) { return uint32_t(head[i]) | uint32_t(head[i + 1]) << 8 | uint32_t(head[i + 2]) << 16 | uint32_t(head[i + 3]) << 24; };
    const int64_t dataAt = (int64_t(head[0x0D]) << 16 | int64_t(head[0x0E]) | int64_t(head[0x0F]) << 8) * 16;
    uint32_t length = u32(0x10);
    const uint32_t loopStart = u32(0x14), loopEnd = u32(0x18);
    s->volume = head[0x1C] > 64 ? 64 : head[0x1C];
    const uint8_t flags = head[0x1F];
    s->c4Speed = u32(0x20) & 0xFFFF; // the tracker read the low 16 bits
    if (s->c4Speed == 0) s->c4Speed = 8363;
    if (type != typeSample) return true;
    const bool wide = flags & sample16Bit, stereo = flags & sampleStereo;
    // ModPlug's packing, of 8-bit mono samples alone; the values of any other
    // packing byte are read as stored, as the other players read them.
    const bool adpcm = head[0x1E] == packAdpcm && !wide && !stereo;
    const int bytesPerValue = wide ? 2 : 1;
    s->length = length;
    s->loopMode = (flags & sampleLoop) && loopEnd > loopStart ? LOOP_FORWARD : LOOP_NONE;
    s->loopStart = loopStart;
    s->loopLength = loopEnd > loopStart ? loopEnd - loopStart : 0;
    const uint64_t bytes = in.bytesFrom(dataAt);
    boundSample(*s, adpcm ? (bytes > adpcmTableBytes ? (bytes - adpcmTableBytes) * 2 : 0) : bytes / uint64_t(bytesPerValue * (stereo ? 2 : 1)));
    if (s->length > 0) playable++;
    if (in.factsOnly || s->length == 0) return true;
    s->bits = 16;
    // A stereo sample's right channel follows its left one, as many values.
    const bool isUnsigned = h.sampleFormat == unsignedSamples;
    const auto readValues = [&](Sample& into, int64_t from) {
        if (!allocateSampleData(in, into)) return false;
        in.seekTo(from);
        if (wide) {
            std::unique_ptr<uint8_t, void (*)(void*)> raw(static_cast<uint8_t*>(std::malloc(size_t(into.length) * 2)), std::free);
            if (!raw) return in.fail("out of memory");
            in.bytes(raw.get(), uint64_t(into.length) * 2);
            for (uint32_t k = 0; k < into.length; k++) {
                const uint16_t v = uint16_t(raw.get()[2 * k] | raw.get()[2 * k + 1] << 8);
                into.data[k] = int16_t(isUnsigned ? v ^ 0x8000 : v);
            }
        } else {
            auto* raw = reinterpret_cast<uint8_t*>(into.data);
            if (adpcm) readAdpcmValues(in, raw, into.length); // signed, whatever the header's format word
            else in.bytes(raw, into.length);
            const uint8_t flip = isUnsigned && !adpcm ? 0x80 : 0;
            for (uint32_t k = into.length; k-- > 0;) into.data[k] = int16_t(int8_t(raw[k] ^ flip) * 256);
        }
        writeLoopGuard(into);
        return true;
    };
    if (!readValues(*s, dataAt)) return false;
    if (!stereo) return true;
    Sample* right = addRightChannel(in, *s);
    return right && readValues(*right, dataAt + int64_t(length) * bytesPerValue);
}

// Pan of a channel, 0..255: its own from the pan table when the file has
// one and sets it; else left or right by its setting, in stereo; else
// centre (a mono file's channels of no pan of their own).
int32_t channelPan(const Header& h, const uint8_t* panBytes, int channel) {
    if (h.panTable == panTableStored && (panBytes[channel] & panGiven)) return (panBytes[channel] & 15) * 17;
    if (!(h.masterVolume & stereoBit)) return panCentre;
    return (h.channelSettings[channel] & 15) < 8 ? 3 * 17 : 12 * 17;
}

} // namespace

bool isS3m(Reader& in) {
    uint8_t id[4] = {};
    in.seekTo(0x2C);
    return in.tell() == 0x2C && streamRead(id, 4, in.stream) == 4 && std::memcmp(id, "SCRM", 4) == 0;
}

bool readS3m(Reader& in, Song* song) {
    uint8_t head[0x60] = {};
    in.seekTo(0);
    in.bytes(head, sizeof head);
    Header h{};
    const auto u16 = [&](int i) { return uint16_t(head[i] | head[i + 1] << 8); };
    h.orderCount = u16(0x20);
    h.instrumentCount = u16(0x22);
    h.patternCount = u16(0x24);
    h.flags = u16(0x26);
    h.version = u16(0x28);
    h.sampleFormat = u16(0x2A);
    h.globalVolume = head[0x30];
    h.speed = head[0x31];
    h.tempo = head[0x32];
    h.masterVolume = head[0x33];
    h.panTable = head[0x35];
    std::memcpy(h.channelSettings, head + 0x40, s3mChannelSlots);

    song->tickHandler = songUpdate;
    song->flags = 0; // periods, from each sample's C4 speed
    std::memcpy(song->title, head, 28);
    song->title[28] = '\0';
    tellS3mWriter(song, h.version, head);
    song->initialGlobalVolume = uint8_t(h.globalVolume > 64 ? 64 : h.globalVolume);
    song->defaultSpeed = int16_t(h.speed == 0 || h.speed == 255 ? 6 : h.speed);
    song->defaultBpm = int16_t(h.tempo < 33 ? 125 : h.tempo);
    if (h.flags & flagFastVolumeSlides) song->headerAsks |= HEADER_FAST_VOLUME_SLIDES;
    if (h.flags & flagAmigaLimits) song->headerAsks |= HEADER_AMIGA_LIMITS;
    if (!(h.masterVolume & stereoBit)) song->headerAsks |= HEADER_MONO;

    int channels = 0;
    for (int c = 0; c < s3mChannelSlots; c++)
        if (playsSamples(h.channelSettings[c])) channels = c + 1;
    bool anyAdlibChannel = false;
    for (int c = 0; c < s3mChannelSlots; c++) anyAdlibChannel = anyAdlibChannel || (h.channelSettings[c] >= 16 && h.channelSettings[c] < 32);
    if (channels == 0) return in.fail(anyAdlibChannel ? "S3M of AdLib channels only: nothing the player plays" : "S3M without a channel that is on");
    song->channelCount = int16_t(channels);

    // The order list as stored, up to its end marker; its skip markers stay
    // (positions keep their numbers: jumps and the positions shown are the
    // file's), and the player passes over them. Markers at its end go.
    std::unique_ptr<uint8_t, void (*)(void*)> stored(static_cast<uint8_t*>(std::calloc(size_t(h.orderCount) + 1, 1)), std::free);
    if (!stored) return in.fail("out of memory");
    in.seekTo(0x60);
    in.bytes(stored.get(), size_t(h.orderCount));
    int length = 0, played = 0;
    for (int i = 0; i < h.orderCount && i < orderListSize && stored.get()[i] != orderEnd; i++) {
        song->orders[i] = stored.get()[i];
        if (song->orders[i] != orderSkipMarker) played = ++length;
        else length++;
    }
    if (played == 0) return in.fail("empty order list");
    song->songLength = int16_t(played);
    song->ordersHaveSkipMarkers = true;
    song->restartPosition = 0;

    const int instruments = h.instrumentCount > maxS3mInstruments ? maxS3mInstruments : h.instrumentCount;
    const int patterns = h.patternCount > maxS3mPatterns ? maxS3mPatterns : h.patternCount;
    uint16_t instrumentPointers[maxS3mInstruments] = {}, patternPointers[maxS3mPatterns] = {};
    in.seekTo(0x60 + int64_t(h.orderCount));
    for (int i = 0; i < h.instrumentCount; i++) {
        const uint16_t p = in.u16();
        if (i < instruments) instrumentPointers[i] = p;
    }
    for (int i = 0; i < h.patternCount; i++) {
        const uint16_t p = in.u16();
        if (i < patterns) patternPointers[i] = p;
    }
    uint8_t panBytes[s3mChannelSlots] = {};
    in.bytes(panBytes, sizeof panBytes);
    for (int c = 0; c < channels; c++) song->channelPans[c] = uint8_t(channelPan(h, panBytes, c));

    song->usedPatternCount = 0;
    for (int i = 0; i < song->songLength; i++)
        if (song->orders[i] != orderSkipMarker && song->orders[i] >= song->usedPatternCount) song->usedPatternCount = song->orders[i] + 1;
    song->patternCount = song->usedPatternCount > patterns ? song->usedPatternCount : patterns;
    if (!readPatterns(in, song, patternPointers, patterns, h)) return false;

    song->instrumentCount = int16_t(instruments);
    if (instruments > 0) {
        song->instruments = static_cast<Instrument*>(std::calloc(size_t(instruments), sizeof(Instrument)));
        if (!song->instruments) return in.fail("out of memory");
    }
    int playable = 0, adlib = 0;
    for (int i = 0; i < instruments; i++) {
        if (!readInstrument(in, song, i, instrumentPointers[i], h, playable)) return false;
        if (song->instruments[i].adlib) adlib++;
    }
    if (playable == 0 && adlib > 0) return in.fail("S3M of AdLib instruments only: nothing the player plays");
    return true;
}

} // namespace load
