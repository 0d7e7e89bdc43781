// Reads an XM module in file order (little-endian fields; every read past
// the end yields zeros, so a truncated file loads what it has).
//
// Limits, checked before anything is allocated:
//  - magic "Extended Module: " differs: rejected ("not an XM module").
//  - channel count 0 or above 32: rejected; cells are laid out per channel
//    and the engine has 32 channels, so no clamp could keep the rows right.
//  - song length 0: rejected (nothing to play); above 256: clamped to 256,
//    the size of the order table.
//  - restart position not below the song length: clamped to 0.
//  - stored pattern count above 256: rejected; the format has 256 at most,
//    and this bounds the cell memory to 256 x 256 rows x 32 channels.
//  - pattern rows above 256: rejected; 0 rows: one empty row, so every
//    pattern has a row 0 to play.
//  - instrument count above 128: clamped to 128; cells cannot name more.
//  - samples per instrument above 16: rejected.
//  - tempo 0 in the header: 125, the format's default (0 would divide by
//    zero); above 999: 999.
//  - cell notes 98..254 (no such note): stored as 0, no note; 97 is key-off.
//  - envelopes: point counts above 12 clamped to 12; point values above 64
//    clamped to 64; the points end at the first one whose tick is not above
//    the one before (the engine's tick counter only counts up); a sustain
//    point, or a loop, that names a point not in use (or a loop whose start
//    lies after its end) is switched off.
//  - instrument header sizes smaller than the bytes already read: the next
//    part is read from where the reading stands, never from before it.
//  - sample lengths beyond the bytes left in the file: clamped to what is
//    there, so memory stays bounded by the file size; loops starting at or
//    beyond the (clamped) length: no loop; loops reaching past it: shortened
//    to end at the length.
#include "music/loader.h"

#include "music/replay/replay.h"

#include <cstdlib>
#include <cstring>

namespace {
const char xmMagic[] = "Extended Module: ";
constexpr int maxChannels = 32;
constexpr int maxOrders = 256;
constexpr int maxPatterns = 256;
constexpr int maxRows = 256;
constexpr int maxInstruments = 128;
constexpr int maxSamples = 16;
constexpr int maxPoints = 12;
constexpr int maxTempo = 999;
constexpr uint32_t maxProvidedValues = 1u << 26; // with a provider the file holds no data to measure

const char* loadError = "";

struct Reader {
    ModuleStream* stream;
    int32_t fileSize;

    uint8_t u8() {
        uint8_t b = 0;
        streamRead(&b, 1, stream);
        return b;
    }
    uint16_t u16() {
        uint8_t b[2] = {};
        streamRead(b, 2, stream);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        uint8_t b[4] = {};
        streamRead(b, 4, stream);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t tell() { return streamTell(stream); }
    void skip(int32_t bytes) { streamSeek(stream, bytes, 1); }
    void seekTo(int64_t position) {
        streamSeek(stream, int32_t(position < 0 ? 0 : position > 0x7FFFFFFF ? 0x7FFFFFFF : position), 0);
    }
    // Reads up to `bytes` bytes (the rest stays as it is).
    void bytes(void* destination, uint64_t count) {
        auto* out = static_cast<unsigned char*>(destination);
        while (count > 0) {
            int32_t chunk = int32_t(count > 0x40000000u ? 0x40000000u : count);
            int32_t got = streamRead(out, chunk, stream);
            if (got <= 0) break;
            out += got;
            count -= uint64_t(got);
        }
    }
};

bool fail(const char* reason) {
    loadError = reason;
    return false;
}

void readCell(Reader& in, NoteCell& cell) {
    uint8_t b = in.u8();
    if (b & 0x80) {
        if (b & 0x01) cell.note = in.u8();
        if (b & 0x02) cell.instrument = in.u8();
        if (b & 0x04) cell.volumeColumn = in.u8();
        if (b & 0x08) cell.effect = in.u8();
        if (b & 0x10) cell.effectParam = in.u8();
    } else {
        cell.note = b;
        cell.instrument = in.u8();
        cell.volumeColumn = in.u8();
        cell.effect = in.u8();
        cell.effectParam = in.u8();
    }
    if (cell.note == 97) cell.note = 255;
    else if (cell.note > 97 && cell.note < 255) cell.note = 0;
    if (cell.instrument > 128) cell.instrument = 0;
}

bool readPatterns(Reader& in, Song* song, int storedPatterns) {
    song->patterns = static_cast<Pattern*>(std::calloc(size_t(song->patternCount), sizeof(Pattern)));
    if (!song->patterns) return fail("out of memory");
    const int channels = song->channelCount;
    for (int p = 0; p < storedPatterns; p++) {
        in.u32();                // pattern header length: taken as 9
        in.u8();                 // packing type
        int rows = in.u16();     // number of rows
        uint16_t packed = in.u16(); // packed data size: only 0 matters
        if (rows > maxRows) return fail("pattern with more than 256 rows");
        Pattern& pattern = song->patterns[p];
        pattern.rowCount = rows;
        pattern.cells = static_cast<NoteCell*>(std::calloc(size_t(rows > 0 ? rows : 1) * channels, sizeof(NoteCell)));
        if (!pattern.cells) return fail("out of memory");
        if (packed != 0)
            for (int i = 0; i < rows * channels; i++) readCell(in, pattern.cells[i]);
        if (rows == 0) pattern.rowCount = 1;
    }
    for (int p = storedPatterns; p < song->usedPatternCount; p++) {
        song->patterns[p].rowCount = 64;
        song->patterns[p].cells = static_cast<NoteCell*>(std::calloc(size_t(64) * channels, sizeof(NoteCell)));
        if (!song->patterns[p].cells) return fail("out of memory");
    }
    return true;
}

void readEnvelope(Reader& in, EnvelopePoint* points) {
    for (int i = 0; i < maxPoints; i++) {
        points[i].pointTick = in.u16();
        points[i].pointValue = in.u16();
    }
}

// Makes an envelope safe for the engine (see the limits above).
void checkEnvelope(EnvelopePoint* points, uint8_t& count, uint8_t& flags, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd) {
    if (count > maxPoints) count = maxPoints;
    for (int i = 0; i < maxPoints; i++)
        if (points[i].pointValue > 64) points[i].pointValue = 64;
    for (int i = 1; i < count; i++)
        if (points[i].pointTick <= points[i - 1].pointTick) {
            count = uint8_t(i);
            break;
        }
    if (count < 2) flags = 0;
    if (sustain >= count) flags &= uint8_t(~2);
    if (loopEnd >= count || loopStart > loopEnd) flags &= uint8_t(~4);
}

void readInstrumentHeader(Reader& in, Instrument& ins) {
    in.u32(); // sample header size: taken as 40
    for (auto& k : ins.keymap) k = in.u8();
    readEnvelope(in, ins.volumeEnvelope);
    readEnvelope(in, ins.panningEnvelope);
    ins.volumePointCount = in.u8();
    ins.panningPointCount = in.u8();
    ins.volumeSustainPoint = in.u8();
    ins.volumeLoopStart = in.u8();
    ins.volumeLoopEnd = in.u8();
    ins.panningSustainPoint = in.u8();
    ins.panningLoopStart = in.u8();
    ins.panningLoopEnd = in.u8();
    ins.volumeEnvelopeFlags = in.u8();
    ins.panningEnvelopeFlags = in.u8();
    ins.vibratoType = in.u8();
    ins.vibratoSweep = in.u8();
    ins.vibratoDepth = in.u8();
    ins.vibratoRate = in.u8();
    ins.fadeout = uint16_t(in.u16() * 2); // doubled in 16 bits
    if (ins.volumePointCount < 2) ins.volumeEnvelopeFlags = 0;
    if (ins.panningPointCount < 2) ins.panningEnvelopeFlags = 0;
    checkEnvelope(ins.volumeEnvelope, ins.volumePointCount, ins.volumeEnvelopeFlags,
                  ins.volumeSustainPoint, ins.volumeLoopStart, ins.volumeLoopEnd);
    checkEnvelope(ins.panningEnvelope, ins.panningPointCount, ins.panningEnvelopeFlags,
                  ins.panningSustainPoint, ins.panningLoopStart, ins.panningLoopEnd);
}

void readSampleHeader(Reader& in, Sample& s) {
    s.length = in.u32();
    s.loopStart = in.u32();
    s.loopLength = in.u32();
    s.volume = in.u8();
    s.finetune = int8_t(in.u8());
    uint8_t type = in.u8();
    s.panning = in.u8();
    s.relativeNote = int8_t(in.u8());
    in.skip(23); // reserved byte and name
    s.loopMode = 1;
    s.bits = 8;
    if (type & 1) s.loopMode = 2;
    if (type & 2) s.loopMode = 4;
    if (type & 16) s.bits = 16;
    if (s.loopMode == 1) {
        s.loopStart = 0;
        s.loopLength = s.length;
    }
    if (s.bits == 16) {
        s.length >>= 1;
        s.loopStart >>= 1;
        s.loopLength >>= 1;
    }
}

// Bounds a sample by the values available to it and its loop by its length.
void boundSample(Sample& s, uint64_t availableValues) {
    if (s.length > availableValues) s.length = uint32_t(availableValues);
    if (s.loopMode == 1) {
        s.loopStart = 0;
        s.loopLength = s.length;
    } else if (s.loopStart >= s.length) {
        s.loopMode = 1;
        s.loopStart = 0;
        s.loopLength = s.length;
    } else if (uint64_t(s.loopStart) + s.loopLength > s.length) {
        s.loopLength = s.length - s.loopStart;
    }
    if (s.loopLength == 0) {
        s.loopStart = 0;
        s.loopLength = s.length;
        s.loopMode = 1;
    }
}

void readSampleData(Reader& in, Song* song, Sample& s, int instrument, int sample) {
    const uint64_t bytes = uint64_t(s.length) * s.bits / 8;
    auto* raw = reinterpret_cast<unsigned char*>(s.data);
    if (song->sampleProvider) {
        song->sampleProvider(raw, uint32_t(bytes), s.bits, instrument, sample);
        in.skip(int32_t(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes));
    } else {
        in.bytes(raw, bytes);
    }
    if (s.bits == 8) {
        for (uint32_t i = s.length; i-- > 0;) s.data[i] = int16_t(int8_t(raw[i]) * 256);
        s.bits = 16;
    } else {
        for (uint32_t i = 0; i < s.length; i++) s.data[i] = int16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    }
    if (!song->sampleProvider) {
        uint16_t sum = 0;
        for (uint32_t i = 0; i < s.length; i++) {
            sum = uint16_t(sum + uint16_t(s.data[i]));
            s.data[i] = int16_t(sum);
        }
    }
    const uint32_t loopEnd = s.loopStart + s.loopLength;
    if (s.loopMode == 2) s.data[loopEnd] = s.data[s.loopStart];
    else if (s.loopMode == 4) s.data[loopEnd] = s.data[loopEnd - 1];
}

bool readInstrument(Reader& in, Song* song, int index) {
    Instrument& ins = song->instruments[index];
    const int64_t start = in.tell();
    const uint32_t headerSize = in.u32();
    in.skip(23); // name and type
    const int sampleCount = in.u16();
    if (sampleCount > maxSamples) return fail("instrument with more than 16 samples");
    ins.sampleCount = sampleCount;
    for (auto& slot : ins.samples) slot = &emptySample;
    if (sampleCount == 0) {
        in.seekTo(start + headerSize > in.tell() ? start + headerSize : in.tell());
        return true;
    }
    readInstrumentHeader(in, ins);
    in.seekTo(start + headerSize > in.tell() ? start + headerSize : in.tell());
    for (int i = 0; i < sampleCount; i++) {
        ins.samples[i] = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
        if (!ins.samples[i]) {
            ins.sampleCount = i;
            return fail("out of memory");
        }
        readSampleHeader(in, *ins.samples[i]);
    }
    // The data follows the headers; each sample gets at most what is left.
    uint64_t left = in.fileSize > in.tell() ? uint64_t(in.fileSize - in.tell()) : 0;
    for (int i = 0; i < sampleCount; i++) {
        Sample& s = *ins.samples[i];
        const uint32_t width = s.bits / 8;
        boundSample(s, song->sampleProvider ? maxProvidedValues : left / width);
        if (!song->sampleProvider) left -= uint64_t(s.length) * width;
        if (s.length == 0) continue;
        s.data = static_cast<int16_t*>(std::calloc(size_t(s.length) + 8, sizeof(int16_t)));
        if (!s.data) return fail("out of memory");
    }
    for (int i = 0; i < sampleCount; i++)
        if (ins.samples[i]->length != 0) readSampleData(in, song, *ins.samples[i], index, i);
    return true;
}

bool readSong(Reader& in, Song* song) {
    in.seekTo(0);
    char magic[17] = {};
    if (streamRead(magic, 17, in.stream) != 17 || std::memcmp(magic, xmMagic, 17) != 0) return fail("not an XM module");
    song->tickHandler = songUpdate;
    song->initialGlobalVolume = 64;

    in.seekTo(60);
    const uint32_t headerSize = in.u32();
    int songLength = in.u16();
    int restart = in.u16();
    const int channelCount = in.u16();
    const int storedPatterns = in.u16();
    int instrumentCount = in.u16();
    song->flags = in.u16();
    song->defaultSpeed = int16_t(in.u16());
    int tempo = in.u16();
    for (auto& order : song->orders) order = in.u8();
    in.seekTo(60 + int64_t(headerSize));

    if (channelCount < 1 || channelCount > maxChannels) return fail("bad channel count (1 to 32 allowed)");
    if (songLength == 0) return fail("empty order list");
    if (storedPatterns > maxPatterns) return fail("more than 256 patterns");
    if (songLength > maxOrders) songLength = maxOrders;
    if (restart >= songLength) restart = 0;
    if (instrumentCount > maxInstruments) instrumentCount = maxInstruments;
    if (tempo == 0) tempo = 125;
    if (tempo > maxTempo) tempo = maxTempo;
    song->songLength = int16_t(songLength);
    song->restartPosition = int16_t(restart);
    song->channelCount = int16_t(channelCount);
    song->instrumentCount = int16_t(instrumentCount);
    song->defaultBpm = int16_t(tempo);

    song->usedPatternCount = 0;
    for (int i = 0; i < songLength; i++)
        if (song->orders[i] >= song->usedPatternCount) song->usedPatternCount = song->orders[i] + 1;
    song->patternCount = song->usedPatternCount > storedPatterns ? song->usedPatternCount : storedPatterns;
    if (!readPatterns(in, song, storedPatterns)) return false;

    if (instrumentCount > 0) {
        song->instruments = static_cast<Instrument*>(std::calloc(size_t(instrumentCount), sizeof(Instrument)));
        if (!song->instruments) return fail("out of memory");
    }
    for (int i = 0; i < instrumentCount; i++)
        if (!readInstrument(in, song, i)) return false;
    return true;
}
} // namespace

const char* songLoadError() { return loadError; }

Song* songLoad(ModuleName name, SampleProvider provider) {
    loadError = "";
    ModuleStream* stream = streamOpen(name);
    if (!stream) {
        loadError = "cannot open";
        return nullptr;
    }
    auto* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
    if (!song) {
        streamClose(stream);
        loadError = "out of memory";
        return nullptr;
    }
    song->sampleProvider = provider;
    Reader in{stream, 0};
    streamSeek(stream, 0, 2);
    in.fileSize = streamTell(stream);
    bool ok = readSong(in, song);
    streamClose(stream);
    if (!ok) {
        releaseSong(song);
        return nullptr;
    }
    return song;
}

void releaseSong(Song* song) {
    if (!song) return;
    if (song->instruments) {
        for (int i = 0; i < song->instrumentCount; i++) {
            Instrument& ins = song->instruments[i];
            for (int k = 0; k < ins.sampleCount && k < maxSamples; k++) {
                if (!ins.samples[k] || ins.samples[k] == &emptySample) continue;
                std::free(ins.samples[k]->data);
                std::free(ins.samples[k]);
            }
        }
        std::free(song->instruments);
    }
    if (song->patterns) {
        for (int p = 0; p < song->patternCount; p++) std::free(song->patterns[p].cells);
        std::free(song->patterns);
    }
    std::free(song);
}

void loadSongResource() {
    useResourceCallbacks();
    song = songLoad(resourceName(songResourceId), nullptr);
}
