// The XM reader: header, patterns (packed cells unpacked to five bytes),
// instruments with their envelopes and up to 255 samples, and the sample data:
// delta-coded 8- or 16-bit values, or 8-bit values packed as 4-bit ADPCM.
#include "music/load_common.h"

#include "music/loader.h"
#include "music/replay/replay.h"
#include "music/writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace load {
namespace {
constexpr int maxChannels = 32;
constexpr int maxOrders = 256;
constexpr int maxPatterns = 256;
constexpr int maxRows = 256;
constexpr int maxInstruments = 128;
constexpr int maxPoints = maxEnvelopePoints;
constexpr int maxTempo = 999;
constexpr int maxSpeed = 0x7FFF; // ticks a row: a header's larger speed is this one, never negative
constexpr int defaultTempo = 125; // for a header's tempo 0
constexpr uint32_t patternHeaderMinimum = 9;
constexpr uint32_t oldPatternHeaderMinimum = 8; // 1.02: the row count in a byte
constexpr size_t cellBytesMost = 6; // the flags byte and five values
constexpr uint32_t sampleHeaderBytes = 40;
// An instrument's whole header, as FastTracker 2 writes it for one with samples.
constexpr uint32_t instrumentHeaderBytes = 263;
constexpr uint8_t adpcmMarker = 0xAD;  // the sample header's reserved byte
constexpr uint32_t adpcmTableBytes = 16;
constexpr uint32_t maxProvidedValues = 1u << 26; // with a provider the file holds no data to measure

// A pattern's packed cells, read at once: bytes past those read are 0, as
// the file's reads give past its end.
struct CellBytes {
    const uint8_t* at;
    const uint8_t* end;
    uint8_t u8() { return at < end ? *at++ : 0; }
};

// Where a packed cell's effect and parameter lie, by its first byte (0:
// not there; the first byte itself is never one of them), and the bytes it
// takes: a first byte with the top bit set says which of the five follow, any
// other is the note of a cell of all five.
struct CellShape {
    uint8_t length, effectAt, paramAt;
};
struct CellShapes {
    CellShape of[256];
    constexpr CellShapes() : of() {
        for (int b = 0; b < 256; b++) {
            if (!(b & 0x80)) {
                of[b] = CellShape{5, 3, 4};
                continue;
            }
            const int before = 1 + (b & 1) + (b >> 1 & 1) + (b >> 2 & 1);
            const int effect = b >> 3 & 1, param = b >> 4 & 1;
            of[b] = CellShape{uint8_t(before + effect + param), uint8_t(effect ? before : 0), uint8_t(param ? before + effect : 0)};
        }
    }
};
constexpr CellShapes cellShapes;

// A packed cell's effect and parameter alone, the cell passed over.
void skimCell(CellBytes& in, NoteCell& cell) {
    const uint8_t* at = in.at;
    const size_t left = size_t(in.end - at);
    const CellShape shape = cellShapes.of[left ? at[0] : 0x80];
    if (left > cellBytesMost) { // the whole cell is there
        cell.effect = shape.effectAt ? at[shape.effectAt] : 0;
        cell.effectParam = shape.paramAt ? at[shape.paramAt] : 0;
        in.at = at + shape.length;
        return;
    }
    cell.effect = shape.effectAt && shape.effectAt < left ? at[shape.effectAt] : 0;
    cell.effectParam = shape.paramAt && shape.paramAt < left ? at[shape.paramAt] : 0;
    in.at = shape.length < left ? at + shape.length : in.end;
}

// Inlined: the full read unpacks every cell of the file with it. `cell`
// comes empty, so what a packed cell leaves out needs no check.
template <typename In> [[gnu::always_inline]] inline void readCell(In& in, NoteCell& cell) {
    uint8_t b = in.u8();
    if (b & 0x80) {
        if (b & 0x01) cell.note = in.u8();
        if (b & 0x02) cell.instrument = in.u8();
        if (b & 0x04) cell.volumeColumn = in.u8();
        if (b & 0x08) cell.effect = in.u8();
        if (b & 0x10) cell.effectParam = in.u8();
        if (!(b & 0x0b)) return; // no note, instrument or effect (most cells)
    } else {
        cell.note = b;
        cell.instrument = in.u8();
        cell.volumeColumn = in.u8();
        cell.effect = in.u8();
        cell.effectParam = in.u8();
    }
    if (cell.note == XM_KEY_OFF) cell.note = NOTE_KEY_OFF;
    else if (cell.note > XM_KEY_OFF && cell.note < NOTE_KEY_OFF) cell.note = 0;
    if (cell.instrument > 128) cell.instrument = 0;
    if (cell.effect >= EFFECT_LETTER_COUNT) cell.effect = cell.effectParam = 0; // no letter: no effect
}

// For a song opened for its facts: the cells that steer its flow alone, the
// others left 0; no cells at all (null) for a pattern without one.
bool keepFlowCells(Reader& in, CellBytes& bytes, Pattern& pattern, size_t cells, size_t room) {
    constexpr uint64_t eightEmpty = 0x8080808080808080u; // eight empty cells, a byte each
    NoteCell* kept = nullptr;
    for (size_t i = 0; i < cells;) {
        uint64_t eight = 0;
        if (cells - i >= 8 && bytes.end - bytes.at >= 8 && (std::memcpy(&eight, bytes.at, 8), eight == eightEmpty)) {
            bytes.at += 8;
            i += 8;
            continue;
        }
        const size_t index = i++;
        const uint8_t* cellAt = bytes.at;
        NoteCell cell{};
        skimCell(bytes, cell);
        if (!steersFlow(cell)) continue;
        CellBytes again{cellAt, bytes.end};
        cell = NoteCell{};
        readCell(again, cell);
        if (!kept && !(kept = static_cast<NoteCell*>(std::calloc(room, sizeof(NoteCell))))) return in.fail("out of memory");
        kept[index] = cell;
    }
    pattern.cells = kept;
    return true;
}

// Version 1.02 stores a pattern's row count less one in a byte, where later
// versions store the count in two.
bool readPatterns(Reader& in, Song* song, int storedPatterns, bool rowsInAByte) {
    song->patterns = static_cast<Pattern*>(std::calloc(size_t(song->patternCount), sizeof(Pattern)));
    if (!song->patterns) return in.fail("out of memory");
    const int channels = song->channelCount;
    const std::unique_ptr<uint8_t, void (*)(void*)> cellBytes(
        static_cast<uint8_t*>(std::malloc(size_t(maxRows) * size_t(channels > 0 ? channels : 1) * cellBytesMost)), std::free);
    if (!cellBytes) return in.fail("out of memory");
    for (int p = 0; p < storedPatterns; p++) {
        const int64_t start = in.tell();
        uint32_t headerLength = in.u32();  // the cells start this far from the pattern's start
        in.u8();                           // packing type
        int rows = rowsInAByte ? in.u8() + 1 : in.u16(); // number of rows
        uint16_t packed = in.u16();        // packed data size: only 0 matters
        if (rows > maxRows) return in.failf("pattern %d has %d rows (256 at most)", p, rows);
        const uint32_t headerMinimum = rowsInAByte ? oldPatternHeaderMinimum : patternHeaderMinimum;
        if (headerLength < headerMinimum) headerLength = headerMinimum;
        in.seekTo(start + headerLength);
        Pattern& pattern = song->patterns[p];
        pattern.rowCount = rows;
        const size_t room = size_t(rows > 0 ? rows : 1) * channels;
        if (!in.factsOnly) {
            pattern.cells = static_cast<NoteCell*>(std::calloc(room, sizeof(NoteCell)));
            if (!pattern.cells) return in.fail("out of memory");
        }
        if (packed != 0) {
            // At most six bytes a cell, and no more than the packed size says
            // (the rows past a pattern cut short are empty); the next pattern
            // starts after the bytes the cells take.
            const size_t most = std::min(size_t(rows) * size_t(channels) * cellBytesMost, size_t(packed));
            const int64_t cellsAt = in.tell();
            int32_t there = int32_t(most);
            const uint8_t* bytes = streamBytesInPlace(in.stream, there);
            if (!bytes) {
                std::memset(cellBytes.get(), 0, most);
                in.bytes(cellBytes.get(), most);
                bytes = cellBytes.get();
                there = int32_t(most);
            }
            CellBytes cells{bytes, bytes + there};
            if (in.factsOnly) {
                if (!keepFlowCells(in, cells, pattern, size_t(rows) * size_t(channels), room)) return false;
            } else {
                for (int i = 0; i < rows * channels; i++) readCell(cells, pattern.cells[i]);
            }
            in.seekTo(cellsAt + (cells.at - bytes));
        }
        if (rows == 0) pattern.rowCount = 1;
    }
    for (int p = storedPatterns; p < song->usedPatternCount; p++) {
        song->patterns[p].rowCount = 64;
        if (in.factsOnly) continue; // empty: nothing that steers
        song->patterns[p].cells = static_cast<NoteCell*>(std::calloc(size_t(64) * channels, sizeof(NoteCell)));
        if (!song->patterns[p].cells) return in.fail("out of memory");
    }
    return true;
}

void readEnvelope(Reader& in, EnvelopePoint* points) {
    for (int i = 0; i < maxPoints; i++) {
        points[i].pointTick = in.u16();
        points[i].pointValue = in.u16();
    }
}

// Makes an envelope safe for the engine (see the limits in loader.h).
void checkEnvelope(EnvelopePoint* points, uint8_t& count, uint8_t& flags, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd) {
    if (count > maxPoints) count = maxPoints;
    for (int i = 0; i < maxPoints; i++)
        if (points[i].pointValue > 64) points[i].pointValue = 64;
    for (int i = 1; i < count; i++)
        if (points[i].pointTick <= points[i - 1].pointTick) {
            count = uint8_t(i);
            break;
        }
    if (count == 0) flags = 0; // one point stays: the tracker's rules hold its value (dropOnePointEnvelopes)
    if (sustain >= count) flags &= uint8_t(~ENVELOPE_SUSTAIN);
    if (loopEnd >= count || loopStart > loopEnd) flags &= uint8_t(~ENVELOPE_LOOP);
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
    checkEnvelope(ins.volumeEnvelope, ins.volumePointCount, ins.volumeEnvelopeFlags,
                  ins.volumeSustainPoint, ins.volumeLoopStart, ins.volumeLoopEnd);
    checkEnvelope(ins.panningEnvelope, ins.panningPointCount, ins.panningEnvelopeFlags,
                  ins.panningSustainPoint, ins.panningLoopStart, ins.panningLoopEnd);
}

// Where a sample's data lies in the file and how it is stored.
struct SampleData {
    uint64_t storedBytes; // bytes the data takes in the file, as the header says
    bool adpcm;           // 8-bit values packed as 4-bit indices into a table of deltas
};

void readSampleHeader(Reader& in, Sample& s, SampleData& stored) {
    s.length = in.u32();
    s.loopStart = in.u32();
    s.loopLength = in.u32();
    s.volume = in.u8();
    s.finetune = int8_t(in.u8());
    uint8_t type = in.u8();
    s.panning = in.u8();
    s.relativeNote = int8_t(in.u8());
    const uint8_t reserved = in.u8();
    in.bytes(s.name, 22);
    s.loopMode = LOOP_NONE;
    s.bits = 8;
    if (type & XM_FORWARD_LOOP) s.loopMode = LOOP_FORWARD;
    if (type & XM_PINGPONG_LOOP) s.loopMode = LOOP_PINGPONG; // also when both bits are set
    if (type & XM_16_BIT) s.bits = 16;
    stored.adpcm = reserved == adpcmMarker && s.bits == 8;
    stored.storedBytes = stored.adpcm ? adpcmTableBytes + (uint64_t(s.length) + 1) / 2 : s.length;
    if (s.loopMode == LOOP_NONE) {
        s.loopStart = 0;
        s.loopLength = s.length;
    }
    if (s.bits == 16) {
        // An odd last byte is no value; the data still takes it.
        s.length >>= 1;
        s.loopStart >>= 1;
        s.loopLength >>= 1;
    }
}

// Values that `bytes` bytes of the file can supply to a sample stored this way.
uint64_t valuesIn(uint64_t bytes, const Sample& s, const SampleData& stored) {
    if (stored.adpcm) return bytes > adpcmTableBytes ? (bytes - adpcmTableBytes) * 2 : 0;
    return bytes / (s.bits / 8);
}

// Reads the 16 deltas and length / 2 packed bytes (low nibble first) into
// the 8-bit deltas the plain decoding sums up.
void readAdpcm(Reader& in, unsigned char* deltas, uint32_t length) {
    int8_t table[adpcmTableBytes] = {};
    in.bytes(table, adpcmTableBytes);
    // The packed bytes go into the upper part of the same buffer: value i is
    // written at byte i only after the packed byte there has been used.
    unsigned char* packed = deltas + length / 2;
    const uint32_t packedBytes = (length + 1) / 2;
    in.bytes(packed, packedBytes);
    for (uint32_t i = 0; i < length; i++) {
        const uint8_t byte = packed[i / 2];
        deltas[i] = uint8_t(table[i % 2 ? byte >> 4 : byte & 15]);
    }
}

void readSampleData(Reader& in, Song* song, Sample& s, const SampleData& stored, int instrument, int sample) {
    const uint64_t bytes = uint64_t(s.length) * s.bits / 8;
    // 8-bit values are read into the upper half of the 16-bit room, so one
    // pass from the start widens them (value i, written, covers bytes 2i
    // and 2i + 1, which come before byte length + i + 1, the next read).
    auto* raw = reinterpret_cast<unsigned char*>(s.data) + (s.bits == 8 ? s.length : 0);
    if (song->sampleProvider) {
        song->sampleProvider(raw, uint32_t(bytes), s.bits, instrument, sample);
    } else if (stored.adpcm) {
        readAdpcm(in, raw, s.length);
    } else {
        in.bytes(raw, bytes);
    }
    if (s.bits == 8) {
        // Stored as differences (a provider's values are plain): their sum
        // in 8 bits is the value, as the sum of the widened ones in 16.
        if (song->sampleProvider) {
            for (uint32_t i = 0; i < s.length; i++) s.data[i] = int16_t(int8_t(raw[i]) * 256);
        } else {
            uint8_t sum = 0;
            for (uint32_t i = 0; i < s.length; i++) {
                sum = uint8_t(sum + raw[i]);
                s.data[i] = int16_t(int8_t(sum) * 256);
            }
        }
        s.bits = 16;
        writeLoopGuard(s);
        return;
    }
    // 16-bit values in place, little-endian, summed as they are read.
    if (song->sampleProvider) {
        for (uint32_t i = 0; i < s.length; i++) s.data[i] = int16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    } else {
        uint16_t sum = 0;
        for (uint32_t i = 0; i < s.length; i++) {
            sum = uint16_t(sum + uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
            s.data[i] = int16_t(sum);
        }
    }
    writeLoopGuard(s);
}

Sample*& sampleSlot(Instrument& ins, int index) {
    return index < instrumentSampleSlots ? ins.samples[index] : ins.moreSamples[index - instrumentSampleSlots];
}

// Whether any of the first `count` instruments holds a sample with data.
bool anySampleData(const Song* song, int count) {
    for (int i = 0; i < count; i++) {
        const Instrument& ins = song->instruments[i];
        for (int k = 0; k < ins.sampleCount; k++) {
            const Sample* sample = k < instrumentSampleSlots ? ins.samples[k] : ins.moreSamples[k - instrumentSampleSlots];
            if (sample && sample->length > 0) return true;
        }
    }
    return false;
}

// An instrument's sample data, sample after sample from `at`, which it
// moves past them; each sample gets at most what is left of the file.
bool readInstrumentSamples(Reader& in, Song* song, int index, const SampleData* stored, int64_t& at) {
    Instrument& ins = song->instruments[index];
    int64_t dataAt[maxInstrumentSamples];
    for (int i = 0; i < ins.sampleCount; i++) {
        Sample& s = *sampleSlot(ins, i);
        const uint64_t left = in.bytesFrom(at);
        boundSample(s, song->sampleProvider ? maxProvidedValues : valuesIn(left, s, stored[i]));
        dataAt[i] = at;
        at += int64_t(song->sampleProvider || stored[i].storedBytes < left ? stored[i].storedBytes : left);
        if (!in.factsOnly && !allocateSampleData(in, s)) return false;
    }
    for (int i = 0; i < ins.sampleCount; i++) {
        Sample& s = *sampleSlot(ins, i);
        in.seekTo(dataAt[i]);
        if (s.length != 0 && !in.factsOnly) readSampleData(in, song, s, stored[i], index, i);
    }
    in.seekTo(at);
    return true;
}

// An instrument's header and its samples' headers; the data follows them
// (1.04), or is read later when `later` takes the headers' facts (before
// 1.04 all sample data follows the patterns).
bool readInstrument(Reader& in, Song* song, int index, XmWriterMarks& marks, std::vector<SampleData>* later) {
    Instrument& ins = song->instruments[index];
    const int64_t start = in.tell();
    const uint32_t headerSize = in.u32();
    in.bytes(ins.name, 22);
    in.skip(1); // type
    const int sampleCount = in.u16();
    // A header that ends past the file's end leaves nothing after it: when
    // no instrument before it has sound either, there is nothing to play.
    if (in.fileSize > 0 && start + int64_t(headerSize) > in.fileSize && !anySampleData(song, index))
        return in.failf("instrument %d: a header of %u bytes runs past the end of the file", index + 1, unsigned(headerSize));
    if (sampleCount > maxInstrumentSamples)
        return in.failf("instrument %d declares %d samples (255 at most)", index + 1, sampleCount);
    for (auto& slot : ins.samples) slot = noSample();
    if (sampleCount == 0) {
        if (headerSize == instrumentHeaderBytes) marks.fullEmptyInstrument = true;
        in.seekTo(start + headerSize > in.tell() ? start + headerSize : in.tell());
        return true;
    }
    readInstrumentHeader(in, ins);
    in.seekTo(start + headerSize > in.tell() ? start + headerSize : in.tell());
    // Up to 16 samples, headers the file lacks read as zeros (a cut file
    // loads what it has); a larger count must be there in full.
    if (sampleCount > instrumentSampleSlots) {
        if (in.bytesFrom(in.tell()) < uint64_t(sampleCount) * sampleHeaderBytes)
            return in.failf("instrument %d declares %d samples, more than the file holds", index + 1, sampleCount);
        ins.moreSamples = static_cast<Sample**>(std::calloc(size_t(sampleCount - instrumentSampleSlots), sizeof(Sample*)));
        if (!ins.moreSamples) return in.fail("out of memory");
    }
    SampleData stored[maxInstrumentSamples];
    for (int i = 0; i < sampleCount; i++) {
        Sample*& slot = sampleSlot(ins, i);
        slot = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
        if (!slot) return in.fail("out of memory");
        ins.sampleCount = i + 1;
        readSampleHeader(in, *slot, stored[i]);
    }
    if (later) {
        later->assign(stored, stored + sampleCount);
        return true;
    }
    int64_t at = in.tell();
    return readInstrumentSamples(in, song, index, stored, at);
}

// Whether a chunk (4 letters and a size that fits) follows the last sample,
// and whether it is one of the later extension chunks.
void readChunkMarks(Reader& in, XmWriterMarks& marks) {
    if (in.fileSize <= 0 || in.bytesFrom(in.tell()) < 8) return;
    uint8_t id[4];
    in.bytes(id, 4);
    const uint32_t size = in.u32();
    for (uint8_t c : id)
        if (c < 32 || c >= 127) return;
    if (size > in.bytesFrom(in.tell())) return;
    marks.chunkAfterSamples = true;
    marks.laterChunk = std::memcmp(id, "XTPM", 4) == 0 || std::memcmp(id, "STPM", 4) == 0;
}

// The instruments with their sample headers; in 1.04 each with its sample
// data. Before 1.04 the data of all samples follows the patterns.
bool readInstruments(Reader& in, Song* song, XmWriterMarks& marks, std::vector<std::vector<SampleData>>* later) {
    if (song->instrumentCount > 0) {
        song->instruments = static_cast<Instrument*>(std::calloc(size_t(song->instrumentCount), sizeof(Instrument)));
        if (!song->instruments) return in.fail("out of memory");
    }
    if (later) later->resize(size_t(song->instrumentCount));
    for (int i = 0; i < song->instrumentCount; i++)
        if (!readInstrument(in, song, i, marks, later ? &(*later)[size_t(i)] : nullptr)) return false;
    return true;
}
bool readLaterSampleData(Reader& in, Song* song, const std::vector<std::vector<SampleData>>& stored) {
    int64_t at = in.tell();
    for (int i = 0; i < song->instrumentCount; i++)
        if (!readInstrumentSamples(in, song, i, stored[size_t(i)].data(), at)) return false;
    return true;
}
} // namespace

void dropOnePointEnvelopes(Song* song) {
    for (int i = 0; i < song->instrumentCount; i++) {
        Instrument& ins = song->instruments[i];
        if (ins.volumePointCount < 2) ins.volumeEnvelopeFlags = 0;
        if (ins.panningPointCount < 2) ins.panningEnvelopeFlags = 0;
    }
}

// Versions 1.02 and 1.03 put the instruments and their sample headers before
// the patterns, and all sample data after them; 1.02 also stores a
// pattern's row count in a byte.
bool readXm(Reader& in, Song* song) {
    in.seekTo(58);
    const uint16_t version = in.u16();
    const bool instrumentsFirst = version >= 0x0102 && version < 0x0104;
    if (version >= 0x0100 && version < 0x0102)
        return in.failf("XM format version %d.%02x is not supported (1.02 to 1.04 are read)", version >> 8, version & 0xFF);
    song->tickHandler = songUpdate;
    song->initialGlobalVolume = 64;
    in.seekTo(17);
    in.bytes(song->title, 20);
    XmWriterMarks marks;
    marks.beforeVersion104 = instrumentsFirst;
    marks.titleWithNul = std::memchr(song->title, 0, 20) != nullptr;
    in.seekTo(38);
    char trackerName[20] = {};
    in.bytes(trackerName, 20);

    in.seekTo(60);
    const uint32_t headerSize = in.u32();
    marks.headerSize = headerSize;
    int songLength = in.u16();
    int restart = in.u16();
    const int channelCount = in.u16();
    const int storedPatterns = in.u16();
    int instrumentCount = in.u16();
    song->flags = in.u16();
    const int speed = in.u16();
    song->defaultSpeed = int16_t(speed > maxSpeed ? maxSpeed : speed);
    int tempo = in.u16();
    for (auto& order : song->orders) order = in.u8();
    in.seekTo(60 + int64_t(headerSize));

    if (channelCount < 1 || channelCount > maxChannels) return in.failf("bad channel count %d (1 to 32 allowed)", channelCount);
    if (songLength == 0) return in.fail("empty order list");
    if (storedPatterns > maxPatterns) return in.failf("%d patterns stored (256 at most)", storedPatterns);
    if (songLength > maxOrders) songLength = maxOrders;
    if (restart >= songLength) restart = 0;
    if (instrumentCount > maxInstruments) instrumentCount = maxInstruments;
    if (tempo == 0) tempo = defaultTempo;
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
    bool anyStored = false;
    for (int i = 0; i < songLength; i++) anyStored = anyStored || song->orders[i] < storedPatterns;
    if (!anyStored) return in.failf("no position of the order list names one of the %d stored patterns", storedPatterns);
    if (instrumentsFirst) {
        std::vector<std::vector<SampleData>> stored;
        if (!readInstruments(in, song, marks, &stored)) return false;
        if (!readPatterns(in, song, storedPatterns, version == 0x0102)) return false;
        if (!readLaterSampleData(in, song, stored)) return false;
    } else {
        if (!readPatterns(in, song, storedPatterns, false)) return false;
        if (!readInstruments(in, song, marks, nullptr)) return false;
    }
    readChunkMarks(in, marks);
    tellXmWriter(song, trackerName, marks);
    return true;
}

} // namespace load
