/*
 * Turns plain module descriptions into the bytes of XM and MOD files, loads them through the real
 * loader and plays them tick by tick. Small helpers append fields to one growing vector, so the
 * order of the calls is the file's layout. Override fields left negative mean the true count or
 * size, and set ones let a header disagree with its data. A TinySong is edited through its module,
 * and the edits are heard after the next load(), which has to succeed before tick() or playRows().
 */
#include "xm_builder.h"

#include "music/loader.h"
#include "music/module_file.h"

#include <cstring>

namespace {
// The cast keeps the low eight bits, so signed fields come out in two's complement: -1 is stored
// as 0xFF.
void u8(std::vector<uint8_t>& out, int v) { out.push_back(uint8_t(v)); }
void u16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
// Writes exactly size bytes: a shorter string is filled up with zeros, a longer one is cut, and no
// terminator is added.
void text(std::vector<uint8_t>& out, const char* s, size_t size) {
    for (size_t i = 0; i < size; i++) out.push_back(i < std::strlen(s) ? uint8_t(s[i]) : 0);
}

// The table has 12 slots however many points are in use, so the fields after it stay in place. The
// count is written separately.
void envelope(std::vector<uint8_t>& out, const XmEnvelope& e) {
    for (int i = 0; i < 12; i++) {
        EnvelopePoint p = i < int(e.points.size()) ? e.points[size_t(i)] : EnvelopePoint{0, 0};
        u16(out, p.pointTick);
        u16(out, p.pointValue);
    }
}

int loopBits(const XmSample& s) {
    if (s.loopBitsOverride >= 0) return s.loopBitsOverride;
    return s.loopMode == LOOP_FORWARD ? XM_FORWARD_LOOP : s.loopMode == LOOP_PINGPONG ? XM_PINGPONG_LOOP : 0;
}

// The instrument's header and its samples' headers.
void instrumentHeaders(std::vector<uint8_t>& out, const XmInstrument& ins) {
    // The header size counts from its own size field, so the zero fill below is measured from
    // here.
    const size_t start = out.size();
    u32(out, ins.headerSize);
    text(out, "instrument", 22);
    u8(out, 0);
    u16(out, ins.sampleCountOverride >= 0 ? ins.sampleCountOverride : int(ins.samples.size()));
    // Without samples the header stops after the count, 29 bytes in, and is filled up to
    // headerSize. A smaller headerSize cuts nothing off.
    if (ins.samples.empty()) {
        while (out.size() < start + ins.headerSize) out.push_back(0);
        return;
    }
    // The size of one sample header: three 32-bit fields, six single bytes and a 22-byte name make
    // 12 + 6 + 22 = 40.
    u32(out, 40);
    for (uint8_t k : ins.keymap) u8(out, k);
    envelope(out, ins.volume);
    envelope(out, ins.panning);
    u8(out, ins.volume.countOverride >= 0 ? ins.volume.countOverride : int(ins.volume.points.size()));
    u8(out, ins.panning.countOverride >= 0 ? ins.panning.countOverride : int(ins.panning.points.size()));
    u8(out, ins.volume.sustain);
    u8(out, ins.volume.loopStart);
    u8(out, ins.volume.loopEnd);
    u8(out, ins.panning.sustain);
    u8(out, ins.panning.loopStart);
    u8(out, ins.panning.loopEnd);
    u8(out, ins.volume.flags);
    u8(out, ins.panning.flags);
    u8(out, ins.vibratoType);
    u8(out, ins.vibratoSweep);
    u8(out, ins.vibratoDepth);
    u8(out, ins.vibratoRate);
    u16(out, ins.fadeout);
    while (out.size() < start + ins.headerSize) out.push_back(0);
    for (const XmSample& s : ins.samples) {
        const bool adpcm = !s.adpcmIndices.empty();
        // Lengths and loops are given in values but stored in bytes, so 100 values of 16 bits are
        // stored as 200. Packed samples count one byte per unpacked value, though two of them
        // share a byte in the file.
        uint32_t width = adpcm ? 1 : uint32_t(s.bits / 8);
        uint32_t length = uint32_t(adpcm ? s.adpcmIndices.size() : s.values.size()) * width;
        u32(out, s.storedBytesOverride >= 0 ? uint32_t(s.storedBytesOverride) : length);
        u32(out, s.loopStart * width);
        u32(out, s.loopLength * width);
        u8(out, s.volume);
        u8(out, uint8_t(s.finetune));
        u8(out, loopBits(s) | (s.bits == 16 && !adpcm ? XM_16_BIT : 0));
        u8(out, s.panning);
        u8(out, uint8_t(s.relativeNote));
        // 0xAD in this otherwise zero byte marks the sample data as packed.
        u8(out, adpcm ? 0xAD : 0);
        text(out, "sample", 22);
    }
}

void sampleData(std::vector<uint8_t>& out, const XmInstrument& ins) {
    for (const XmSample& s : ins.samples) {
        // Packed data is the table of steps, then two indices a byte with the first in the low
        // half: 3 and 5 give 0x53. An odd last index leaves the high half 0.
        if (!s.adpcmIndices.empty()) {
            for (int8_t d : s.adpcmTable) u8(out, d);
            for (size_t i = 0; i < s.adpcmIndices.size(); i += 2)
                u8(out, (s.adpcmIndices[i] & 15) | (i + 1 < s.adpcmIndices.size() ? s.adpcmIndices[i + 1] << 4 : 0));
            continue;
        }
        // Values are stored as differences, starting again from 0 for each sample. Differences
        // wrap at the sample's width: 12000 then -12000 is stored as 12000 and -24000, the latter
        // as 0xA240, and adding with the same wrap gives the values back.
        int previous = 0;
        // When a larger size was declared, zeros fill the data up to it. As differences they
        // repeat the last value. A smaller declared size does not shorten what is written.
        const size_t dataStart = out.size();
        for (int v : s.values) {
            int delta = v - previous;
            previous = v;
            if (s.bits == 16) u16(out, delta & 0xFFFF);
            else u8(out, delta & 0xFF);
        }
        while (s.storedBytesOverride >= 0 && out.size() < dataStart + size_t(s.storedBytesOverride)) out.push_back(0);
    }
}
} // namespace

std::vector<uint8_t> writeXm(const XmModule& m) {
    std::vector<uint8_t> out;
    // This text, the title, the 0x1A byte, the tracker name and the version take 17 + 20 + 1 + 20
    // + 2 = 60 bytes. The header size counts from there, which is where the 60 in the fill below
    // comes from.
    text(out, "Extended Module: ", 17);
    text(out, m.title, 20);
    u8(out, 0x1A);
    text(out, m.trackerName, 20);
    u16(out, m.version);
    u32(out, m.headerSize);
    u16(out, m.songLengthOverride >= 0 ? m.songLengthOverride : int(m.orders.size()));
    u16(out, m.restart);
    u16(out, m.channels);
    u16(out, m.storedPatternsOverride >= 0 ? m.storedPatternsOverride : int(m.patterns.size()));
    u16(out, int(m.instruments.size()));
    u16(out, m.flags);
    u16(out, m.speed);
    u16(out, m.bpm);
    for (int i = 0; i < 256; i++) u8(out, i < int(m.orders.size()) ? m.orders[size_t(i)] : 0);
    while (out.size() < 60 + m.headerSize) out.push_back(0);
    // Before 1.04 the instruments and sample headers come first, all sample
    // data last; 1.02 stores the row count less one in a byte.
    const bool instrumentsFirst = m.version >= 0x0102 && m.version < 0x0104;
    if (instrumentsFirst)
        for (const XmInstrument& ins : m.instruments) instrumentHeaders(out, ins);
    for (const XmPattern& p : m.patterns) {
        std::vector<uint8_t> data;
        // emptyData stores a pattern with a data size of 0 and no cells. Otherwise cells missing
        // from the list are written as empty notes.
        if (!p.emptyData) {
            for (int i = 0; i < p.rows * m.channels; i++) {
                NoteCell c = i < int(p.cells.size()) ? p.cells[size_t(i)] : NoteCell{};
                // The top bit marks a packed cell and the five low bits name the fields that
                // follow, so a cell always takes six bytes.
                u8(data, 0x80 | 0x1F); // all five fields present
                u8(data, c.note);
                u8(data, c.instrument);
                u8(data, c.volumeColumn);
                u8(data, c.effect);
                u8(data, c.effectParam);
            }
        }
        const bool rowsInAByte = m.version == 0x0102;
        u32(out, p.headerLength - (rowsInAByte ? 1 : 0));
        u8(out, 0);
        if (rowsInAByte) u8(out, p.rows - 1);
        else u16(out, p.rows);
        u16(out, int(data.size()));
        // The fixed part is 9 bytes, or 8 with the one-byte row count, whose stored length is also
        // one less. The number of fill bytes is therefore the same for both.
        for (uint32_t i = 9; i < p.headerLength; i++) u8(out, 0);
        out.insert(out.end(), data.begin(), data.end());
    }
    for (const XmInstrument& ins : m.instruments) {
        // From 1.04 on each instrument's header is followed directly by its own samples. In the
        // older layout the headers are already out and just the data is left.
        if (!instrumentsFirst) instrumentHeaders(out, ins);
        sampleData(out, ins);
    }
    out.insert(out.end(), m.trailing.begin(), m.trailing.end());
    return out;
}

XmPattern emptyPattern(int channels, int rows) {
    XmPattern p;
    p.rows = rows;
    p.cells.assign(size_t(rows * channels), NoteCell{});
    return p;
}

// Cells lie row by row, so m.channels must still be the count the pattern was made with.
NoteCell& cellAt(XmModule& m, int pattern, int row, int channel) {
    return m.patterns[size_t(pattern)].cells[size_t(row * m.channels + channel)];
}

XmInstrument simpleInstrument(std::vector<int> values, uint8_t loopMode, uint32_t loopStart, uint32_t loopLength) {
    XmInstrument ins;
    XmSample s;
    s.values = std::move(values);
    s.loopMode = loopMode;
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    ins.samples.push_back(s);
    return ins;
}

std::vector<uint8_t> writeMod(const ModModule& m) {
    std::vector<uint8_t> out;
    text(out, "test mod", 20);
    const auto be16 = [&](uint32_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    for (const ModSampleData& s : m.samples) {
        text(out, "sample", 22);
        // MOD counts lengths in 16-bit words, high byte first. An odd last value is dropped here
        // and again where the data is written, so the two agree.
        be16(uint32_t(s.values.size() / 2));
        u8(out, s.finetune & 15);
        u8(out, s.volume);
        be16(s.loopStart / 2);
        be16(s.loopLength / 2);
    }
    u8(out, int(m.orders.size()));
    u8(out, m.restart);
    for (int i = 0; i < 128; i++) u8(out, i < int(m.orders.size()) ? m.orders[size_t(i)] : 0);
    text(out, m.signature, 4);
    // A larger override adds empty patterns and a smaller one leaves the last ones out, while the
    // order list stays as it is.
    const size_t stored = m.storedPatternsOverride >= 0 ? size_t(m.storedPatternsOverride) : m.patterns.size();
    for (size_t p = 0; p < stored; p++)
        for (int i = 0; i < 64 * m.channels; i++) {
            ModCell c = p < m.patterns.size() ? m.patterns[p][size_t(i)] : ModCell{};
            // The sample number is split over two bytes around the 12-bit period. Sample 17 with
            // period 428 (0x1AC) gives 0x11, 0xAC, then 0x10 plus the effect.
            u8(out, (c.sample & 0xF0) | (c.period >> 8 & 15));
            u8(out, c.period & 0xFF);
            u8(out, (c.sample & 15) << 4 | (c.effect & 15));
            u8(out, c.param);
        }
    for (const ModSampleData& s : m.samples)
        for (size_t i = 0; i < s.values.size() / 2 * 2; i++) u8(out, s.values[i] & 0xFF);
    return out;
}

int addModPattern(ModModule& m) {
    m.patterns.emplace_back(size_t(64 * m.channels));
    return int(m.patterns.size()) - 1;
}

ModCell& modCell(ModModule& m, int pattern, int row, int channel) {
    return m.patterns[size_t(pattern)][size_t(row * m.channels + channel)];
}

Song* loadXm(const std::vector<uint8_t>& bytes, RuleSet rules) {
    // The source reads from this memory, so the bytes are kept beyond the call, even when the
    // caller passed a temporary. The next call replaces them.
    static std::vector<uint8_t> kept;
    kept = bytes;
    useMemoryCallbacks(kept.data(), uint32_t(kept.size()));
    return songLoad(nullptr, nullptr, rules);
}

#include "music/render.h"
#include "music/replay/replay.h"

TinySong::TinySong(int channels, int patterns) {
    module.channels = channels;
    module.orders.clear();
    for (int p = 0; p < patterns; p++) {
        module.patterns.push_back(emptyPattern(channels));
        module.orders.push_back(uint8_t(p));
    }
    std::vector<int> values(1000);
    // A sawtooth from -10000 to 9800 that repeats every 100 values. Ten whole cycles fit the loop,
    // so its seam is like any other cycle's end.
    for (int i = 0; i < 1000; i++) values[size_t(i)] = (i % 100 - 50) * 200;
    module.instruments.push_back(simpleInstrument(values, LOOP_FORWARD, 0, 1000));
}

TinySong::~TinySong() {
    releaseSong(song);
}

void TinySong::load() {
    // The old song goes before the new one is made. A refused module leaves song null, which the
    // caller has to check before ticking.
    releaseSong(song);
    song = loadXm(writeXm(module), rules);
    if (song) songReset(song);
}

void TinySong::tick(int count) {
    for (int i = 0; i < count; i++) songUpdate(song);
}

std::vector<std::pair<int, int>> TinySong::playRows(int rows) {
    std::vector<std::pair<int, int>> played;
    for (int guard = 0; int(played.size()) < rows && guard < 100000; guard++) {
        // Read before the update, since tick 0 means that this update plays a new row. The
        // position is read after it, once that row is current. The guard ends a song that stops
        // reaching new rows, and the result is then shorter than asked.
        bool rowTick = song->tick == 0;
        songUpdate(song);
        if (rowTick) played.emplace_back(song->orderPosition, song->row);
    }
    return played;
}

XmModule tightLoopModule(int channels, uint8_t loopMode) {
    XmModule m;
    m.channels = channels;
    m.patterns.push_back(emptyPattern(channels));
    // The loop is the single value at index 1, and note 96 with a relative note of 127 raises the
    // pitch so far that one output frame can pass the loop's end many times.
    XmInstrument ins = simpleInstrument({12000, -12000}, loopMode, 1, 1);
    ins.samples[0].relativeNote = 127;
    m.instruments.push_back(ins);
    for (int c = 0; c < channels; c++) cellAt(m, 0, 0, c) = {96, 1, 0, 0, 0};
    return m;
}
