// The IT reader: a header of 0xC0 bytes, the order list, the file offsets
// of the instruments, the samples and the packed patterns, then each of
// them where its offset says. An IT becomes the song an S3M of the same
// music would be: a sample's note period from its C5 speed (Sample::c4Speed:
// C-5 of an IT is the engine's C-4), the channels' pans as the song's, and
// the commands A-Z as an S3M's (s3mEffect, with IT's own forms of C, P, V,
// W and X). Without instruments (sample mode) every sample is an
// instrument of its own; with them, the instruments name the song's
// samples (Song::sharedSamples) through their note-sample tables, and what
// the engine cannot play yet of an instrument stays in its
// ImpulseInstrument.
#include "music/load_common.h"

#include "music/replay/replay.h"
#include "music/writer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace load {
namespace {
constexpr int itChannels = 64;
constexpr int maxItInstruments = 255; // cells cannot name more
constexpr int maxItSamples = 4000;
constexpr int maxItPatterns = 256;
constexpr int maxItRows = 256;
constexpr int emptyPatternRows = 64;
constexpr uint8_t orderEnd = 255;
constexpr uint8_t itNoteCut = 254, itLastNote = 119;
// The engine's notes start an octave higher: IT's C-1 is its first note.
constexpr int itNoteOffset = impulseNoteOffset;
// Header fields.
constexpr uint16_t specialMessage = 1, specialHistory = 2, specialMacros = 8;
// The embedded MIDI configuration: 9 global macros (not read), then the
// parametric and the fixed ones, 32 bytes each.
constexpr int globalMacros = 9;
constexpr uint8_t channelOff = 128, channelSurround = 100;
// The sample header's flags and conversion bits.
constexpr uint8_t sampleHasData = 1, sample16Bit = 2, sampleStereo = 4, sampleCompressed = 8, sampleLoop = 16,
                  sampleSustain = 32, samplePingPong = 64, sampleSustainPingPong = 128;
constexpr uint8_t convertSigned = 1, convertBigEndian = 2, convertDelta = 4;
constexpr uint8_t samplePanGiven = 128;
// Instruments: the old layout before format version 2.00.
constexpr uint16_t newInstrumentsFrom = 0x200;
constexpr uint8_t filterGiven = 128;

uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// A hexadecimal row number as the engine's pattern-break parameter (two
// decimal digits, the tens in the high nibble; rows from 160 on cannot be
// named and break to row 0).
uint8_t breakRow(uint8_t row) { return row / 10 > 15 ? 0 : uint8_t((row / 10) << 4 | row % 10); }

// Impulse Tracker's tone-portamento speeds of the volume column's g0-g9.
constexpr uint8_t volumePortaSpeeds[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};

// The S commands of IT's own (by x of Sxy) as the engine's effects with y
// for a parameter; 0: an S3M's S command.
constexpr uint8_t impulseSEffects[16] = {
    0, 0, 0, 0, 0, EFFECT_PANBRELLO_WAVEFORM, 0, EFFECT_NOTE_ACTION, 0, EFFECT_SOUND_CONTROL, EFFECT_HIGH_OFFSET, 0, 0, 0, 0,
    EFFECT_SELECT_MACRO,
};
} // namespace

void itEffect(NoteCell& cell, uint8_t command, uint8_t info) {
    enum : uint8_t { IT_C = 3, IT_M = 13, IT_N = 14, IT_P = 16, IT_S = 19, IT_T = 20, IT_V = 22, IT_W = 23, IT_X = 24, IT_Y = 25, IT_Z = 26 };
    switch (command) {
    case IT_Y:
        cell.effect = EFFECT_PANBRELLO;
        cell.effectParam = info;
        break;
    case IT_T:
        if (info >= 0x20) return s3mEffect(cell, command, info);
        cell.effect = EFFECT_TEMPO_SLIDE;
        cell.effectParam = info;
        break;
    case IT_S:
        if (const uint8_t own = impulseSEffects[info >> 4]) {
            cell.effect = own;
            cell.effectParam = info & 15;
            break;
        }
        return s3mEffect(cell, command, info);
    case IT_Z:
        cell.effect = EFFECT_MIDI_MACRO;
        cell.effectParam = info;
        break;
    case IT_C:
        cell.effect = EFFECT_PATTERN_BREAK;
        cell.effectParam = breakRow(info);
        break;
    case IT_M:
        cell.effect = EFFECT_CHANNEL_VOLUME;
        cell.effectParam = info;
        break;
    case IT_N:
        cell.effect = EFFECT_CHANNEL_VOLUME_SLIDE;
        cell.effectParam = info;
        break;
    case IT_P: // x0 slides left, 0y right: the engine's x is right
        cell.effect = EFFECT_PANNING_SLIDE;
        cell.effectParam = uint8_t(info << 4 | info >> 4);
        break;
    case IT_V:
        cell.effect = EFFECT_GLOBAL_VOLUME; // as written: 0..128 (above: none) or half of it (globalVolumeOf128)
        cell.effectParam = info;
        break;
    case IT_W:
        cell.effect = EFFECT_GLOBAL_VOLUME_SLIDE;
        cell.effectParam = info;
        break;
    case IT_X:
        cell.effect = EFFECT_SET_PANNING;
        cell.effectParam = info;
        break;
    default: s3mEffect(cell, command, info); break;
    }
}

namespace {
// The volume column's byte: volumes, fine and plain volume slides and
// vibrato depths in the engine's volume column; pitch slides, pans and
// tone portamentos in the effect column when the cell has none there (the
// pans and speeds the engine's volume column holds are coarser) or only an
// S7x, which then gives way.
void itVolumeColumn(NoteCell& cell, uint8_t v) {
    const auto effect = [&](uint8_t e, uint8_t param) {
        if ((cell.effect || cell.effectParam) && cell.effect != EFFECT_NOTE_ACTION) return false;
        cell.effect = e;
        cell.effectParam = param;
        return true;
    };
    if (v <= 64) cell.volumeColumn = uint8_t(volumeColumnZeroVolume + v);
    else if (v <= 74) cell.volumeColumn = volumeColumnByte(VOLUME_FINE_SLIDE_UP, v - 65);
    else if (v <= 84) cell.volumeColumn = volumeColumnByte(VOLUME_FINE_SLIDE_DOWN, v - 75);
    else if (v <= 94) cell.volumeColumn = volumeColumnByte(VOLUME_SLIDE_UP, v - 85);
    else if (v <= 104) cell.volumeColumn = volumeColumnByte(VOLUME_SLIDE_DOWN, v - 95);
    else if (v <= 114) effect(EFFECT_PORTA_DOWN, uint8_t((v - 105) * 4));
    else if (v <= 124) effect(EFFECT_PORTA_UP, uint8_t((v - 115) * 4));
    else if (v >= 128 && v <= 192) {
        const int pan = (v - 128) * 4 > 255 ? 255 : (v - 128) * 4;
        if (!effect(EFFECT_SET_PANNING, uint8_t(pan))) cell.volumeColumn = volumeColumnByte(VOLUME_SET_PANNING, pan >> 4);
    } else if (v >= 193 && v <= 202) {
        const uint8_t speed = volumePortaSpeeds[v - 193];
        if (!effect(EFFECT_TONE_PORTA, speed)) cell.volumeColumn = volumeColumnByte(VOLUME_TONE_PORTA, (speed + 8) >> 4);
    } else if (v >= 203 && v <= 212) cell.volumeColumn = volumeColumnByte(VOLUME_VIBRATO, v - 203);
}

uint8_t itNote(uint8_t n) {
    if (n == itNoteCut) return NOTE_CUT;
    if (n == 255) return NOTE_KEY_OFF;
    if (n > itLastNote) return NOTE_FADE; // the values between the notes and the cut
    const int note = n - itNoteOffset + 1;
    return note >= 1 && note <= noteCount ? uint8_t(note) : 0;
}

// One pattern's packed rows: calls `visit(row, channel, cell)` for every
// entry. Each channel's mask and last values carry from row to row.
template <typename Visit> void unpackPattern(const uint8_t* b, const uint8_t* end, int rows, Visit visit) {
    uint8_t masks[itChannels] = {};
    NoteCell last[itChannels] = {};
    uint8_t lastVolume[itChannels] = {};
    const auto next = [&]() -> uint8_t { return b < end ? *b++ : 0; };
    for (int row = 0; row < rows && b < end; row++) {
        for (;;) {
            const uint8_t marker = next();
            if (marker == 0) break;
            const int channel = (marker - 1) & 63;
            if (marker & 128) masks[channel] = next();
            const uint8_t mask = masks[channel];
            NoteCell& l = last[channel];
            uint8_t note = 0, instrument = 0, volume = 255, command = 0, info = 0;
            if (mask & 1) l.note = note = next();
            if (mask & 2) l.instrument = instrument = next();
            if (mask & 4) lastVolume[channel] = volume = next();
            if (mask & 8) {
                l.effect = command = next();
                l.effectParam = info = next();
            }
            if (mask & 16) note = l.note;
            if (mask & 32) instrument = l.instrument;
            if (mask & 64) volume = lastVolume[channel];
            if (mask & 128) {
                command = l.effect;
                info = l.effectParam;
            }
            if (!mask) continue;
            NoteCell cell{};
            if (mask & (1 | 16)) cell.note = itNote(note);
            cell.instrument = instrument;
            if (mask & (8 | 128)) itEffect(cell, command, info);
            if (mask & (4 | 64)) itVolumeColumn(cell, volume);
            visit(row, channel, cell);
        }
    }
}

struct Header {
    int orderCount, instrumentCount, sampleCount, patternCount;
    uint16_t createdWith, compatibleWith, flags, special;
    uint8_t globalVolume, mixVolume, speed, tempo, separation, pitchWheel;
    uint16_t messageLength;
    uint32_t messageAt;
    uint8_t pans[itChannels], volumes[itChannels];
};

struct PackedPattern {
    std::vector<uint8_t> bytes;
    int rows = emptyPatternRows;
};

// The bits of a compressed block, lowest first; zeros past its end.
struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t bit = 0;
    uint32_t read(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; i++, bit++)
            if (bit / 8 < size && (data[bit / 8] >> (bit % 8) & 1)) v |= uint32_t(1) << i;
        return v;
    }
    bool past() const { return bit / 8 >= size; }
};

// A compressed sample: blocks of a 16-bit byte count and a bit stream, each
// for up to 0x8000 bytes of values. A value is a delta of `width` bits; some
// values of each width change the width instead. The deltas add up to the
// values (IT 2.15: they add up twice). A block that ends early or names a
// width the format has not leaves the rest of its values 0. Returns where
// the blocks end (a stereo sample's right channel's blocks follow).
int64_t decompress(Reader& in, Sample& s, int64_t at, bool sixteen, bool doubleDelta) {
    const uint32_t blockValues = sixteen ? 0x4000 : 0x8000;
    const int topWidth = sixteen ? 17 : 9;
    const int bits = sixteen ? 16 : 8;
    std::vector<uint8_t> block;
    for (uint32_t done = 0; done < s.length;) {
        in.seekTo(at);
        const uint16_t bytes = in.u16();
        const uint64_t available = in.bytesFrom(at + 2);
        block.assign(bytes < available ? bytes : size_t(available), 0);
        in.bytes(block.data(), block.size());
        at += 2 + int64_t(bytes);
        const uint32_t count = s.length - done < blockValues ? s.length - done : blockValues;
        BitReader r{block.data(), block.size()};
        int width = topWidth;
        int32_t delta = 0, sum = 0;
        for (uint32_t k = 0; k < count && !r.past();) {
            uint32_t v = r.read(width);
            if (width <= 6) {
                if (v == uint32_t(1) << (width - 1)) {
                    const int w = int(r.read(sixteen ? 4 : 3)) + 1;
                    width = w < width ? w : w + 1;
                    continue;
                }
            } else if (width < topWidth) {
                const uint32_t border = ((sixteen ? 0xFFFFu : 0xFFu) >> (topWidth - width)) - (sixteen ? 8 : 4);
                if (v > border && v <= border + (sixteen ? 16 : 8)) {
                    const int w = int(v - border);
                    width = w < width ? w : w + 1;
                    continue;
                }
            } else if (width == topWidth) {
                if (v & (uint32_t(1) << bits)) {
                    width = int((v + 1) & 0xFF);
                    if (width == 0 || width > topWidth) break; // no such width: the block's other values stay 0
                    continue;
                }
            } else {
                break;
            }
            // The delta: sign-extended from its width (the top width's top bit was the change flag).
            const int w = width < bits ? width : bits;
            int32_t d = int32_t(v & ((uint32_t(1) << w) - 1));
            if (d & (1 << (w - 1))) d -= 1 << w;
            delta = sixteen ? int16_t(delta + d) : int8_t(delta + d);
            sum = sixteen ? int16_t(sum + delta) : int8_t(sum + delta);
            const int32_t value = doubleDelta ? sum : delta;
            s.data[done + k] = int16_t(sixteen ? value : value * 256);
            k++;
        }
        done += count;
    }
    return at;
}

// The sample as it plays while the key is down (Sample::sustained), made
// before the sample's own loop guard overwrites a value the copy plays.
bool sustainedCopy(Reader& in, Sample& s) {
    auto* copy = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
    if (!copy) return in.fail("out of memory");
    *copy = s;
    copy->length = s.sustainStart + s.sustainLength;
    copy->loopStart = s.sustainStart;
    copy->loopLength = s.sustainLength;
    copy->loopMode = s.sustainMode;
    copy->sustainStart = copy->sustainLength = 0;
    copy->sustainMode = 0;
    copy->unrolled = nullptr;
    copy->right = nullptr;
    copy->sustained = nullptr;
    copy->released = &s;
    copy->data = static_cast<int16_t*>(std::calloc(size_t(copy->length) + 8, sizeof(int16_t)));
    if (!copy->data) {
        std::free(copy);
        return in.fail("out of memory");
    }
    std::memcpy(copy->data, s.data, size_t(copy->length) * sizeof(int16_t));
    writeLoopGuard(*copy);
    s.sustained = copy;
    return true;
}

// A sample's values from `at` (compressed, or in the header's conversion);
// returns where they end.
int64_t readValues(Reader& in, Sample& s, int64_t at, bool sixteen, bool compressed, uint8_t convert) {
    if (compressed) return decompress(in, s, at, sixteen, convert & convertDelta); // the delta bit: IT 2.15's compression
    const int bytesPerValue = sixteen ? 2 : 1;
    in.seekTo(at);
    std::unique_ptr<uint8_t, void (*)(void*)> raw(static_cast<uint8_t*>(std::calloc(size_t(s.length), size_t(bytesPerValue))), std::free);
    if (!raw) return in.fail("out of memory"), -1;
    in.bytes(raw.get(), uint64_t(s.length) * bytesPerValue);
    const uint8_t* b = raw.get();
    int32_t running = 0;
    for (uint32_t k = 0; k < s.length; k++) {
        int32_t v;
        if (sixteen) {
            const uint16_t u = (convert & convertBigEndian) ? uint16_t(b[2 * k] << 8 | b[2 * k + 1]) : le16(b + 2 * k);
            v = (convert & convertSigned) ? int16_t(u) : int32_t(u) - 32768;
            if (convert & convertDelta) v = running = int16_t(running + v);
        } else {
            v = (convert & convertSigned) ? int8_t(b[k]) : int32_t(b[k]) - 128;
            if (convert & convertDelta) v = running = int8_t(running + v);
            v *= 256;
        }
        s.data[k] = int16_t(v);
    }
    return at + int64_t(s.length) * bytesPerValue;
}

// A sample header at `at`, and its data unless the load is of facts only.
// A stereo sample's right channel (Sample::right) follows its left one: as
// many values, or a compressed one's blocks after the left's.
bool readSample(Reader& in, Sample& s, int64_t at) {
    uint8_t head[0x50] = {};
    in.seekTo(at);
    in.bytes(head, sizeof head);
    s.loopMode = LOOP_NONE;
    s.bits = 8;
    s.panning = sampleWithoutPan;
    s.c4Speed = 8363;
    if (std::memcmp(head, "IMPS", 4) != 0) return true; // none: an empty sample
    std::memcpy(s.name, head + 0x14, 26);
    s.globalVolume = head[0x11] > 64 ? 64 : head[0x11];
    const uint8_t flags = head[0x12];
    s.volume = head[0x13] > 64 ? 64 : head[0x13];
    const uint8_t convert = head[0x2E], pan = head[0x2F];
    if (pan & samplePanGiven) s.panning = (pan & 127) >= 64 ? 255 : (pan & 127) * 4;
    const uint32_t length = le32(head + 0x30), loopStart = le32(head + 0x34), loopEnd = le32(head + 0x38);
    s.c4Speed = le32(head + 0x3C);
    if (s.c4Speed == 0) s.c4Speed = 8363;
    if (s.c4Speed > 9999999) s.c4Speed = 9999999;
    const uint32_t sustainStart = le32(head + 0x40), sustainEnd = le32(head + 0x44);
    const int64_t dataAt = le32(head + 0x48);
    s.vibratoSpeed = head[0x4C] > 64 ? 64 : head[0x4C];
    s.vibratoDepth = head[0x4D] > 64 ? 64 : head[0x4D];
    s.vibratoRate = head[0x4E] > 64 ? 64 : head[0x4E];
    s.vibratoType = head[0x4F] & 3;
    if (!(flags & sampleHasData) || length == 0) return true;

    const bool sixteen = flags & sample16Bit, compressed = flags & sampleCompressed, stereo = flags & sampleStereo;
    const int bytesPerValue = sixteen ? 2 : 1, channels = stereo ? 2 : 1;
    s.length = length;
    if ((flags & sampleLoop) && loopEnd > loopStart) {
        s.loopMode = (flags & samplePingPong) ? LOOP_PINGPONG : LOOP_FORWARD;
        s.loopStart = loopStart;
        s.loopLength = loopEnd - loopStart;
    }
    // A compressed value takes a bit at least.
    const uint64_t available = in.bytesFrom(dataAt);
    boundSample(s, (compressed ? available * 8 : available / uint64_t(bytesPerValue)) / uint64_t(channels));
    if ((flags & sampleSustain) && sustainEnd > sustainStart && sustainStart < s.length) {
        s.sustainMode = (flags & sampleSustainPingPong) ? LOOP_PINGPONG : LOOP_FORWARD;
        s.sustainStart = sustainStart;
        s.sustainLength = (sustainEnd < s.length ? sustainEnd : s.length) - sustainStart;
    }
    if (in.factsOnly || s.length == 0) return true;
    s.bits = 16;
    Sample* right = stereo ? addRightChannel(in, s) : nullptr;
    if (stereo && !right) return false;
    int64_t next = dataAt;
    for (Sample* channel : {&s, right}) {
        if (!channel) break;
        if (!allocateSampleData(in, *channel)) return false;
        // An uncompressed right channel starts after the left's stored length, however much of it the file holds.
        next = channel == right && !compressed ? dataAt + int64_t(length) * bytesPerValue : next;
        next = readValues(in, *channel, next, sixteen, compressed, convert);
        if (next < 0) return false;
        // The sample's global volume scales all it plays: its values take it here.
        if (s.globalVolume < 64)
            for (uint32_t k = 0; k < channel->length; k++) channel->data[k] = int16_t(channel->data[k] * s.globalVolume / 64);
        if (channel->sustainMode && !sustainedCopy(in, *channel)) return false;
        writeLoopGuard(*channel);
    }
    // The copy that plays while the key is down is stereo too: it owns the right channel's copy.
    if (right && right->sustained) {
        s.sustained->right = right->sustained;
        right->sustained->released = right;
        right->sustained = nullptr;
    }
    return true;
}

// An envelope's loops from their stored point numbers: a loop that names
// a point not in use, or starts after its end, is off; no points, no envelope.
void setLoops(ImpulseEnvelope& env, int count, uint8_t loopStart, uint8_t loopEnd, uint8_t sustainStart, uint8_t sustainEnd) {
    env.pointCount = uint8_t(count);
    env.loopStart = loopStart;
    env.loopEnd = loopEnd;
    env.sustainStart = sustainStart;
    env.sustainEnd = sustainEnd;
    if (env.loopStart > env.loopEnd || env.loopEnd >= count) env.flags &= uint8_t(~IMPULSE_ENVELOPE_LOOP);
    if (env.sustainStart > env.sustainEnd || env.sustainEnd >= count) env.flags &= uint8_t(~IMPULSE_ENVELOPE_SUSTAIN_LOOP);
    if (count == 0) env.flags &= uint8_t(~ENVELOPE_ON);
}

// An envelope of the new layout: flags, point count, loop and sustain loop, 25 points.
void readEnvelope(const uint8_t* e, ImpulseEnvelope& env) {
    env.flags = e[0];
    int count = e[1] > impulseEnvelopePoints ? impulseEnvelopePoints : e[1];
    for (int p = 0; p < count; p++) {
        env.values[p] = int8_t(e[6 + 3 * p]);
        env.ticks[p] = le16(e + 7 + 3 * p);
        if (p > 0 && env.ticks[p] <= env.ticks[p - 1]) count = p; // the ticks only rise
    }
    setLoops(env, count, e[2], e[3], e[4], e[5]);
}

// What the engine's envelope plays of an IT envelope: its first
// maxEnvelopePoints points (values offset by `offset`), its loop, and its
// sustain loop's start as the sustain point.
void engineEnvelope(const ImpulseEnvelope& env, int offset, EnvelopePoint* points, uint8_t& count, uint8_t& flags, uint8_t& sustain,
                    uint8_t& loopStart, uint8_t& loopEnd) {
    count = uint8_t(env.pointCount > maxEnvelopePoints ? maxEnvelopePoints : env.pointCount);
    for (int p = 0; p < count; p++) {
        const int v = env.values[p] + offset;
        points[p].pointTick = env.ticks[p];
        points[p].pointValue = uint16_t(v < 0 ? 0 : v > 64 ? 64 : v);
    }
    flags = 0;
    if (!(env.flags & ENVELOPE_ON) || count == 0) return;
    flags = ENVELOPE_ON;
    if ((env.flags & IMPULSE_ENVELOPE_LOOP) && env.loopEnd < count) {
        flags |= ENVELOPE_LOOP;
        loopStart = env.loopStart;
        loopEnd = env.loopEnd;
    }
    if ((env.flags & IMPULSE_ENVELOPE_SUSTAIN_LOOP) && env.sustainStart < count) {
        flags |= ENVELOPE_SUSTAIN;
        sustain = env.sustainStart;
    }
}

// An instrument of the new or the old layout, naming the song's samples.
// A sample's own vibrato as the engine's auto-vibrato of the instrument
// that plays it: the same speed and depth (both move the pitch in 64ths of
// a semitone); the rate that ramps the depth up by rate / 256 a tick
// becomes the sweep's ticks to full depth (rate 0: the depth never grows,
// no vibrato); IT's sine, ramp down, square (random plays as the sine).
void autoVibrato(Instrument& ins, const Sample& s) {
    static const uint8_t engineWave[4] = {0, 2, 1, 0};
    if (s.vibratoDepth == 0 || s.vibratoRate == 0 || s.vibratoSpeed == 0) return;
    ins.vibratoType = engineWave[s.vibratoType & 3];
    ins.vibratoRate = s.vibratoSpeed;
    ins.vibratoDepth = s.vibratoDepth;
    const int sweep = s.vibratoDepth * 256 / s.vibratoRate;
    ins.vibratoSweep = uint8_t(sweep > 255 ? 255 : sweep);
}

bool readInstrument(Reader& in, Song* song, Instrument& ins, int64_t at, const Header& h) {
    for (auto& slot : ins.samples) slot = noSample();
    ins.samplesShared = true;
    auto* it = static_cast<ImpulseInstrument*>(std::calloc(1, sizeof(ImpulseInstrument)));
    if (!it) return in.fail("out of memory");
    ins.impulse = it;
    it->globalVolume = 128;
    it->defaultPan = impulseNoPan;
    it->cutoff = it->resonance = impulseNoFilter;
    it->pitchPanCentre = 60;
    for (int n = 0; n < impulseNotes; n++) it->noteNote[n] = uint8_t(n);
    uint8_t head[554] = {};
    if (at == 0) return true;
    in.seekTo(at);
    in.bytes(head, sizeof head);
    if (std::memcmp(head, "IMPI", 4) != 0) return true; // none: an empty instrument
    std::memcpy(ins.name, head + 0x20, 26);
    const bool old = h.compatibleWith < newInstrumentsFrom;
    if (old) {
        // Flags, loop and sustain loop of the volume envelope; fade-out 0..64 of 512.
        ImpulseEnvelope& env = it->volume;
        env.flags = head[0x11] & 1;
        if (head[0x11] & 2) env.flags |= IMPULSE_ENVELOPE_LOOP;
        if (head[0x11] & 4) env.flags |= IMPULSE_ENVELOPE_SUSTAIN_LOOP;
        it->fadeout = uint16_t(le16(head + 0x18) * 2);
        it->newNoteAction = head[0x1A] > NNA_FADE ? uint8_t(NNA_CUT) : head[0x1A];
        it->duplicateCheck = head[0x1B] ? uint8_t(DUPLICATE_NOTE) : uint8_t(DUPLICATE_OFF);
        int count = 0;
        for (; count < impulseEnvelopePoints; count++) {
            const uint8_t tick = head[0x1F8 + 2 * count];
            if (tick == 0xFF || (count > 0 && tick <= env.ticks[count - 1])) break;
            env.ticks[count] = tick;
            env.values[count] = int8_t(head[0x1F9 + 2 * count] > 64 ? 64 : head[0x1F9 + 2 * count]);
        }
        setLoops(env, count, head[0x12], head[0x13], head[0x14], head[0x15]);
    } else {
        it->newNoteAction = head[0x11] > NNA_FADE ? uint8_t(NNA_CUT) : head[0x11];
        it->duplicateCheck = head[0x12] > DUPLICATE_INSTRUMENT ? uint8_t(DUPLICATE_OFF) : head[0x12];
        it->duplicateAction = head[0x13] > DUPLICATE_FADE ? uint8_t(DUPLICATE_CUT) : head[0x13];
        const uint16_t fade = le16(head + 0x14);
        it->fadeout = fade > 1024 ? 1024 : fade;
        const int separation = int8_t(head[0x16]);
        it->pitchPanSeparation = int8_t(separation < -32 ? -32 : separation > 32 ? 32 : separation);
        it->pitchPanCentre = head[0x17] > itLastNote ? 60 : head[0x17];
        it->globalVolume = head[0x18] > 128 ? 128 : head[0x18];
        if (!(head[0x19] & 128)) it->defaultPan = int16_t(head[0x19] > 64 ? 64 : head[0x19]);
        it->randomVolume = head[0x1A] > 100 ? 100 : head[0x1A];
        it->randomPan = head[0x1B] > 64 ? 64 : head[0x1B];
        if (head[0x3A] & filterGiven) it->cutoff = int16_t(head[0x3A] & 127);
        if (head[0x3B] & filterGiven) it->resonance = int16_t(head[0x3B] & 127);
        readEnvelope(head + 0x130, it->volume);
        readEnvelope(head + 0x182, it->pan);
        readEnvelope(head + 0x1D4, it->pitch);
        for (int p = 0; p < it->volume.pointCount; p++)
            it->volume.values[p] = int8_t(it->volume.values[p] < 0 ? 0 : it->volume.values[p] > 64 ? 64 : it->volume.values[p]);
        for (ImpulseEnvelope* env : {&it->pan, &it->pitch})
            for (int p = 0; p < env->pointCount; p++)
                env->values[p] = int8_t(env->values[p] < -32 ? -32 : env->values[p] > 32 ? 32 : env->values[p]);
    }
    // The fade goes from 1024 (512 in the old layout) to 0; the engine's from fullFadeVolume.
    const uint32_t fade = uint32_t(it->fadeout) * uint32_t(fullFadeVolume / 1024);
    ins.fadeout = uint16_t(fade > 0xFFFF ? 0xFFFF : fade);
    for (int n = 0; n < impulseNotes; n++) {
        const uint8_t note = head[0x40 + 2 * n], sample = head[0x41 + 2 * n];
        it->noteNote[n] = note > itLastNote ? uint8_t(n) : note;
        it->noteSample[n] = sample;
    }
    engineEnvelope(it->volume, 0, ins.volumeEnvelope, ins.volumePointCount, ins.volumeEnvelopeFlags, ins.volumeSustainPoint,
                   ins.volumeLoopStart, ins.volumeLoopEnd);
    engineEnvelope(it->pan, 32, ins.panningEnvelope, ins.panningPointCount, ins.panningEnvelopeFlags, ins.panningSustainPoint,
                   ins.panningLoopStart, ins.panningLoopEnd);

    // The samples the table names, in the order it first names them; the
    // engine's note e is IT's note e + itNoteOffset.
    std::vector<int> used;
    for (int e = 0; e < noteCount; e++) {
        const int sample = it->noteSample[e + itNoteOffset];
        int slot = 255; // past every instrument's samples: silence
        if (sample > 0 && sample <= song->sharedSampleCount) {
            size_t k = 0;
            while (k < used.size() && used[k] != sample - 1) k++;
            if (k == used.size()) used.push_back(sample - 1);
            slot = int(k);
        }
        ins.keymap[e] = uint8_t(slot);
    }
    ins.sampleCount = int32_t(used.size());
    if (ins.sampleCount > instrumentSampleSlots) {
        ins.moreSamples = static_cast<Sample**>(std::calloc(size_t(ins.sampleCount - instrumentSampleSlots), sizeof(Sample*)));
        if (!ins.moreSamples) return in.fail("out of memory");
    }
    for (int k = 0; k < ins.sampleCount; k++) {
        Sample* s = song->sharedSamples[used[size_t(k)]];
        if (k < instrumentSampleSlots) ins.samples[k] = s;
        else ins.moreSamples[k - instrumentSampleSlots] = s;
    }
    // The engine's auto-vibrato is the instrument's: its first sample's.
    if (ins.sampleCount > 0) autoVibrato(ins, *song->sharedSamples[used[0]]);
    return true;
}

} // namespace

bool isIt(Reader& in) {
    uint8_t id[4] = {};
    in.seekTo(0);
    return streamRead(id, 4, in.stream) == 4 && std::memcmp(id, "IMPM", 4) == 0;
}

bool readIt(Reader& in, Song* song) {
    uint8_t head[0xC0] = {};
    in.seekTo(0);
    in.bytes(head, sizeof head);
    Header h{};
    h.orderCount = le16(head + 0x20);
    h.instrumentCount = le16(head + 0x22);
    h.sampleCount = le16(head + 0x24);
    h.patternCount = le16(head + 0x26);
    h.createdWith = le16(head + 0x28);
    h.compatibleWith = le16(head + 0x2A);
    h.flags = le16(head + 0x2C);
    h.special = le16(head + 0x2E);
    h.globalVolume = head[0x30];
    h.mixVolume = head[0x31];
    h.speed = head[0x32];
    h.tempo = head[0x33];
    h.separation = head[0x34];
    h.pitchWheel = head[0x35];
    h.messageLength = le16(head + 0x36);
    h.messageAt = le32(head + 0x38);
    std::memcpy(h.pans, head + 0x40, itChannels);
    std::memcpy(h.volumes, head + 0x80, itChannels);

    auto* it = static_cast<ImpulseSong*>(std::calloc(1, sizeof(ImpulseSong)));
    if (!it) return in.fail("out of memory");
    song->impulse = it;
    it->flags = h.flags;
    it->createdWith = h.createdWith;
    it->compatibleWith = h.compatibleWith;
    it->mixVolume = h.mixVolume > 128 ? 128 : h.mixVolume;
    it->globalVolume = h.globalVolume > 128 ? 128 : h.globalVolume;
    it->panSeparation = h.separation > 128 ? 128 : h.separation;
    it->pitchWheelDepth = h.pitchWheel;
    for (int c = 0; c < itChannels; c++) it->channelVolumes[c] = h.volumes[c] > 64 ? 64 : h.volumes[c];
    std::memcpy(it->channelPans, h.pans, itChannels);

    song->tickHandler = songUpdate;
    // Periods from each sample's C5 speed: linear ones for linear slides.
    song->flags = (h.flags & IMPULSE_LINEAR_SLIDES) ? SONG_LINEAR_FREQUENCIES : 0;
    std::memcpy(song->title, head + 4, 26);
    song->title[26] = '\0';
    tellItWriter(song, h.createdWith);
    song->initialGlobalVolume = uint8_t((h.globalVolume > 128 ? 128 : h.globalVolume) / 2);
    song->defaultSpeed = int16_t(h.speed == 0 ? 6 : h.speed);
    song->defaultBpm = int16_t(h.tempo < 32 ? 125 : h.tempo);

    // The order list as stored, up to its end marker; its skip markers stay
    // (jumps name the file's positions), the player passes over them.
    const int stored = h.orderCount < orderListSize ? h.orderCount : orderListSize;
    uint8_t orders[orderListSize] = {};
    in.seekTo(0xC0);
    in.bytes(orders, size_t(stored));
    int length = 0, played = 0;
    for (int i = 0; i < stored && orders[i] != orderEnd; i++) {
        song->orders[i] = orders[i];
        length++;
        if (orders[i] != orderSkipMarker) played = length;
    }
    if (played == 0) return in.fail("empty order list");
    song->songLength = int16_t(played);
    song->ordersHaveSkipMarkers = true;
    song->restartPosition = 0;

    const int instruments = h.instrumentCount > maxItInstruments ? maxItInstruments : h.instrumentCount;
    const int samples = h.sampleCount > maxItSamples ? maxItSamples : h.sampleCount;
    const int patterns = h.patternCount > maxItPatterns ? maxItPatterns : h.patternCount;
    std::vector<uint32_t> instrumentAt(static_cast<size_t>(instruments)), sampleAt(static_cast<size_t>(samples)),
        patternAt(static_cast<size_t>(patterns));
    in.seekTo(0xC0 + int64_t(h.orderCount));
    for (int i = 0; i < h.instrumentCount; i++) {
        const uint32_t p = in.u32();
        if (i < instruments) instrumentAt[size_t(i)] = p;
    }
    for (int i = 0; i < h.sampleCount; i++) {
        const uint32_t p = in.u32();
        if (i < samples) sampleAt[size_t(i)] = p;
    }
    for (int i = 0; i < h.patternCount; i++) {
        const uint32_t p = in.u32();
        if (i < patterns) patternAt[size_t(i)] = p;
    }

    // After the offsets, an edit history (a count and 8 bytes an entry) and
    // the embedded macros.
    if (h.special & specialMacros) {
        if (h.special & specialHistory) in.skip(8 * int32_t(in.u16()));
        uint8_t config[(globalMacros + 16 + 128) * impulseMacroLength] = {};
        if (in.bytesFrom(in.tell()) >= sizeof config) {
            in.bytes(config, sizeof config);
            it->macros = static_cast<ImpulseMacros*>(std::calloc(1, sizeof(ImpulseMacros)));
            if (!it->macros) return in.fail("out of memory");
            for (int m = 0; m < 16; m++) std::memcpy(it->macros->parametric[m], config + (globalMacros + m) * impulseMacroLength, impulseMacroLength);
            for (int m = 0; m < 128; m++) std::memcpy(it->macros->fixed[m], config + (globalMacros + 16 + m) * impulseMacroLength, impulseMacroLength);
        }
    }

    if ((h.special & specialMessage) && h.messageLength > 0 && h.messageAt > 0) {
        const uint64_t available = in.bytesFrom(h.messageAt);
        const size_t bytes = size_t(h.messageLength < available ? h.messageLength : available);
        it->message = static_cast<char*>(std::calloc(bytes + 1, 1));
        if (!it->message) return in.fail("out of memory");
        in.seekTo(h.messageAt);
        in.bytes(it->message, bytes);
        for (size_t k = 0; k < bytes; k++)
            if (it->message[k] == '\r') it->message[k] = '\n';
    }

    // The packed patterns; the channels the song has are those up to the
    // last one any pattern names (up to the engine's channelLimit).
    std::vector<PackedPattern> packed(static_cast<size_t>(patterns));
    int channels = 0;
    for (int p = 0; p < patterns; p++) {
        if (patternAt[size_t(p)] == 0) continue; // 64 empty rows
        const int64_t at = patternAt[size_t(p)];
        in.seekTo(at);
        const uint16_t bytes = in.u16(), rows = in.u16();
        const uint64_t available = in.bytesFrom(at + 8);
        PackedPattern& pp = packed[size_t(p)];
        pp.rows = rows == 0 ? emptyPatternRows : rows > maxItRows ? maxItRows : rows;
        pp.bytes.assign(bytes < available ? bytes : size_t(available), 0);
        in.seekTo(at + 8);
        in.bytes(pp.bytes.data(), pp.bytes.size());
        unpackPattern(pp.bytes.data(), pp.bytes.data() + pp.bytes.size(), pp.rows, [&](int, int channel, const NoteCell&) {
            if (channel >= channels) channels = channel + 1;
        });
    }
    it->storedChannels = int16_t(channels);
    if (channels == 0) channels = 1;
    if (channels > channelLimit) channels = channelLimit;
    song->channelCount = int16_t(channels);
    const bool stereo = h.flags & IMPULSE_STEREO;
    for (int c = 0; c < channels; c++) {
        const uint8_t pan = h.pans[c] & 127;
        song->channelPans[c] = uint8_t(!stereo || pan == channelSurround || pan > 64 ? panCentre : pan >= 64 ? 255 : pan * 4);
    }

    song->usedPatternCount = 0;
    for (int i = 0; i < song->songLength; i++)
        if (song->orders[i] != orderSkipMarker && song->orders[i] >= song->usedPatternCount) song->usedPatternCount = song->orders[i] + 1;
    song->patternCount = song->usedPatternCount > patterns ? song->usedPatternCount : patterns;
    song->patterns = static_cast<Pattern*>(std::calloc(size_t(song->patternCount), sizeof(Pattern)));
    if (!song->patterns) return in.fail("out of memory");
    for (int p = 0; p < song->patternCount; p++) {
        Pattern& pattern = song->patterns[p];
        pattern.rowCount = p < patterns ? packed[size_t(p)].rows : emptyPatternRows;
        if (p >= patterns || packed[size_t(p)].bytes.empty()) continue;
        const size_t cellCount = size_t(pattern.rowCount) * size_t(channels);
        const auto allocate = [&]() {
            pattern.cells = static_cast<NoteCell*>(std::calloc(cellCount, sizeof(NoteCell)));
            return pattern.cells != nullptr;
        };
        if (!in.factsOnly && !allocate()) return in.fail("out of memory");
        const PackedPattern& pp = packed[size_t(p)];
        bool ok = true;
        unpackPattern(pp.bytes.data(), pp.bytes.data() + pp.bytes.size(), pp.rows, [&](int row, int channel, const NoteCell& read) {
            if (channel >= channels || !ok) return;
            NoteCell cell = read;
            if (h.pans[channel] & channelOff) { // muted: its effects play, its notes do not
                cell.note = cell.instrument = cell.volumeColumn = 0;
            }
            const size_t index = size_t(row) * size_t(channels) + size_t(channel);
            if (in.factsOnly) {
                if (!steersFlow(cell)) {
                    if (pattern.cells) pattern.cells[index] = NoteCell{};
                    return;
                }
                if (!pattern.cells && !allocate()) {
                    ok = false;
                    return;
                }
            }
            pattern.cells[index] = cell;
        });
        if (!ok) return in.fail("out of memory");
    }

    // The samples; without instruments each is an instrument of its own.
    const bool instrumentMode = h.flags & IMPULSE_INSTRUMENTS;
    if (instrumentMode) {
        song->sharedSampleCount = samples;
        if (samples > 0) {
            song->sharedSamples = static_cast<Sample**>(std::calloc(size_t(samples), sizeof(Sample*)));
            if (!song->sharedSamples) return in.fail("out of memory");
        }
        for (int i = 0; i < samples; i++) {
            auto* s = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
            if (!s) return in.fail("out of memory");
            song->sharedSamples[i] = s;
            if (!readSample(in, *s, sampleAt[size_t(i)])) return false;
        }
        song->instrumentCount = int16_t(instruments);
        if (instruments > 0) {
            song->instruments = static_cast<Instrument*>(std::calloc(size_t(instruments), sizeof(Instrument)));
            if (!song->instruments) return in.fail("out of memory");
        }
        for (int i = 0; i < instruments; i++)
            if (!readInstrument(in, song, song->instruments[i], instrumentAt[size_t(i)], h)) return false;
    } else {
        const int count = samples > maxItInstruments ? maxItInstruments : samples;
        song->instrumentCount = int16_t(count);
        if (count > 0) {
            song->instruments = static_cast<Instrument*>(std::calloc(size_t(count), sizeof(Instrument)));
            if (!song->instruments) return in.fail("out of memory");
        }
        for (int i = 0; i < count; i++) {
            Instrument& ins = song->instruments[i];
            Sample* s = soleSample(in, ins);
            if (!s) return false;
            if (!readSample(in, *s, sampleAt[size_t(i)])) return false;
            std::memcpy(ins.name, s->name, sizeof ins.name);
            autoVibrato(ins, *s);
        }
    }
    return true;
}

} // namespace load
