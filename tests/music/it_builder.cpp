/*
 * Turns a module described in memory into the bytes of an IT file, so that tests can load modules
 * they make up themselves. writeIt appends the parts in file order and goes back to fill in the
 * offsets, which are known only once a part's place is reached. Cells go through packCell, which
 * keeps a mask and last values per channel, and compressed samples go through compressIt, which
 * cuts them into blocks that compressBlock writes bit by bit. The helpers that store at an offset
 * write into bytes that already exist, so the output is resized before they are called.
 */
#include "it_builder.h"

#include "tools/common/little_endian.h"

#include <algorithm>
#include <cstring>

// Maps every note to itself and to the one given sample (1-based), so an instrument plays that
// sample untransposed until a test changes the tables.
ItInstrument::ItInstrument(int sample) {
    for (int n = 0; n < 120; n++) {
        noteNote[n] = uint8_t(n);
        noteSample[n] = uint8_t(sample);
    }
}

// Starts the 64 channels at the centre (32 of 0..64) and at full volume (64).
ItModule::ItModule() {
    for (int c = 0; c < 64; c++) {
        pans[c] = 32;
        volumes[c] = 64;
    }
}

// The new cells are unset and take no bytes in the packed pattern. The number returned is the
// index that orders and cell() use.
int ItModule::addPattern(int channels, int rows) {
    patterns.emplace_back(size_t(rows), std::vector<ItCell>(size_t(channels)));
    return int(patterns.size()) - 1;
}

namespace {
// Cuts longer text at `size` and writes no terminator; a shorter text leaves the zeros already
// there. Names are passed with 25, one less than their field, so a zero byte still follows them.
void putText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t size) {
    std::memcpy(out.data() + at, text.data(), text.size() < size ? text.size() : size);
}

// Packs values lowest bit first, across byte borders: 0x103 in 9 bits gives the bytes 0x03 and
// 0x01. The unused high bits of the last byte stay zero.
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bit = 0;
    void write(uint32_t v, int count) {
        for (int i = 0; i < count; i++, bit++) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            if (v >> i & 1) bytes[bit / 8] |= uint8_t(1 << (bit % 8));
        }
    }
};

// The widths of a compressed stream: 9 bits at the top for 8-bit values
// (17 for 16-bit ones), width changes in 3 bits (4).
struct Widths {
    int top, bits, changeBits, borderLess, borderRange;
    explicit Widths(bool sixteen)
        : top(sixteen ? 17 : 9), bits(sixteen ? 16 : 8), changeBits(sixteen ? 4 : 3), borderLess(sixteen ? 8 : 4), borderRange(sixteen ? 16 : 8) {}
    // The value just below the codes reserved for width changes at widths from 7 up to one below
    // the top. For 8-bit samples at width 7 it is (255 >> 2) - 4 = 59, so 60 to 67 are the
    // reserved codes.
    uint32_t border(int width) const { return (((1u << bits) - 1) >> (top - width)) - uint32_t(borderLess); }
};

// Whether a delta can be written at a width without being read as a width change.
bool fits(const Widths& k, int d, int width) {
    // At the top width a delta is stored with the highest bit clear and a width change with it
    // set, so the two can't be confused.
    if (width == k.top) return true;
    if (d < -(1 << (width - 1)) || d >= (1 << (width - 1))) return false;
    const uint32_t v = uint32_t(d) & ((1u << width) - 1);
    // Up to 6 bits, a lone high bit announces a width change. At width 4 that is 8, the pattern of
    // -8, so only -7 to 7 fit.
    if (width <= 6) return v != 1u << (width - 1);
    return !(v > k.border(width) && v <= k.border(width) + uint32_t(k.borderRange));
}

// The code that changes `width` to `to`.
void changeWidth(BitWriter& w, const Widths& k, int width, int to) {
    // `to` must differ from `width`: the two narrower forms have no code for staying, and count
    // targets above the current width one lower. From 9 to 4 this writes 0x103 in 9 bits; from 4
    // to 9 it writes 8 in 4 bits, then 7 in 3 bits.
    if (width == k.top) {
        w.write(1u << k.bits | uint32_t(to - 1), width);
    } else if (width <= 6) {
        w.write(1u << (width - 1), width);
        w.write(uint32_t((to < width ? to : to - 1) - 1), k.changeBits);
    } else {
        w.write(k.border(width) + uint32_t(to < width ? to : to - 1), width);
    }
}

// Mask bits 1, 2, 4 and 8 say that a note, instrument, volume or command follows; the same bits
// times 16 say that the channel's last one is repeated. `lastMask` and `last` must belong to this
// channel and carry over from row to row.
void packCell(std::vector<uint8_t>& out, int channel, const ItCell& cell, uint8_t& lastMask, ItCell& last, bool compact) {
    uint8_t mask = 0;
    std::vector<uint8_t> fields;
    const auto field = [&](int value, int lastValue, uint8_t readBit, uint8_t sameBit, bool isSet) {
        if (!isSet) return;
        if (compact && value == lastValue) mask |= sameBit;
        else {
            mask |= readBit;
            fields.push_back(uint8_t(value));
        }
    };
    // `last` starts at -1 for these three fields, so the first one set in a channel is written out
    // and never taken as a repeat.
    field(cell.note, last.note, 1, 16, cell.note >= 0);
    field(cell.instrument, last.instrument, 2, 32, cell.instrument >= 0);
    field(cell.volume, last.volume, 4, 64, cell.volume >= 0);
    // Command and info share one mask bit, so a change in either writes both.
    if (cell.command || cell.info) {
        if (compact && cell.command == last.command && cell.info == last.info) mask |= 128;
        else {
            mask |= 8;
            fields.push_back(cell.command);
            fields.push_back(cell.info);
        }
    }
    // An unset cell leaves no trace, not even a channel byte; the reader finds the next channel by
    // its number.
    if (!mask) return;
    if (cell.note >= 0 && (mask & 1)) last.note = cell.note;
    if (cell.instrument >= 0 && (mask & 2)) last.instrument = cell.instrument;
    if (cell.volume >= 0 && (mask & 4)) last.volume = cell.volume;
    if (mask & 8) {
        last.command = cell.command;
        last.info = cell.info;
    }
    // The channel is stored from 1 because a zero byte ends the row. Bit 7 says that a new mask
    // follows: channel 0 gives 0x81 and the mask, or just 1 when the mask is the one it used last.
    if (compact && mask == lastMask) out.push_back(uint8_t(channel + 1));
    else {
        out.push_back(uint8_t((channel + 1) | 128));
        out.push_back(mask);
        lastMask = mask;
    }
    out.insert(out.end(), fields.begin(), fields.end());
}

// Needs 81 bytes from `at` on: six of header, then 25 points of three bytes, the value before its
// 16-bit tick.
void putEnvelope(std::vector<uint8_t>& out, size_t at, const ItEnvelope& e) {
    out[at] = e.flags;
    out[at + 1] = uint8_t(e.points.size());
    out[at + 2] = e.loopStart;
    out[at + 3] = e.loopEnd;
    out[at + 4] = e.sustainStart;
    out[at + 5] = e.sustainEnd;
    for (size_t p = 0; p < e.points.size() && p < 25; p++) {
        out[at + 6 + 3 * p] = uint8_t(e.points[p].second);
        storeLittleEndian16(out, at + 7 + 3 * p, uint32_t(e.points[p].first));
    }
}
} // namespace

namespace {
// Width and both running values start afresh here, so a block can be unpacked without the one
// before it.
std::vector<uint8_t> compressBlock(const std::vector<int>& values, bool sixteen, bool doubleDelta) {
    const Widths k(sixteen);
    // Differences wrap to the sample's size, as the reader's sums do: in 8 bits, 100 to -100 is
    // -200, stored as 56.
    const auto wrap = [&](int v) { return sixteen ? int(int16_t(v)) : int(int8_t(v)); };
    BitWriter w;
    int width = k.top, previous = 0, previousDelta = 0;
    for (int value : values) {
        int d = wrap(value - previous);
        // Stores the change of the delta instead: the values 0, 3, 6 have deltas 0, 3, 3 and are
        // written as 0, 3, 0.
        if (doubleDelta) {
            const int delta = d;
            d = wrap(delta - previousDelta);
            previousDelta = delta;
        }
        previous = value;
        // Small deltas at 4 bits, the others at the top width.
        const int wanted = fits(k, d, 4) ? 4 : k.top;
        // The change comes before the value it is for. In 8 bits, 0, 3, 100 goes to width 4 for
        // the 0, keeps it for the 3, and returns to 9 for the delta 97.
        if (!fits(k, d, width) || (width == k.top && wanted == 4)) {
            changeWidth(w, k, width, wanted);
            width = wanted;
        }
        // At the top width the mask is one bit narrower than the code, which keeps the
        // width-change bit clear for negative deltas too.
        w.write(uint32_t(d) & ((1u << (width < k.bits ? width : k.bits)) - 1), width);
    }
    std::vector<uint8_t> out(2 + w.bytes.size());
    // The length leaves out its own two bytes.
    storeLittleEndian16(out, 0, uint32_t(w.bytes.size()));
    std::copy(w.bytes.begin(), w.bytes.end(), out.begin() + 2);
    return out;
}
} // namespace

std::vector<uint8_t> compressIt(const std::vector<int>& values, bool sixteen, bool doubleDelta) {
    // Counted in values: 0x4000 of 16 bits and 0x8000 of 8 bits both make 0x8000 bytes. No values
    // give no block at all.
    const size_t blockValues = sixteen ? 0x4000 : 0x8000;
    std::vector<uint8_t> out;
    for (size_t from = 0; from < values.size(); from += blockValues) {
        const size_t to = values.size() - from < blockValues ? values.size() : from + blockValues;
        const std::vector<uint8_t> block = compressBlock({values.begin() + long(from), values.begin() + long(to)}, sixteen, doubleDelta);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<uint8_t> writeIt(const ItModule& m) {
    std::vector<uint8_t> out(0xC0, 0);
    std::memcpy(out.data(), "IMPM", 4);
    putText(out, 4, m.title, 25);
    const size_t orders = m.orders.size(), instruments = m.instruments.size(), samples = m.samples.size(), patterns = m.patterns.size();
    storeLittleEndian16(out, 0x20, uint32_t(orders));
    storeLittleEndian16(out, 0x22, uint32_t(instruments));
    storeLittleEndian16(out, 0x24, uint32_t(samples));
    storeLittleEndian16(out, 0x26, uint32_t(patterns));
    storeLittleEndian16(out, 0x28, m.createdWith);
    // The reader chooses the instrument layout by this number, so the old layout overrides the
    // module's own with one below 0x200.
    storeLittleEndian16(out, 0x2A, m.oldInstruments ? 0x100 : m.compatibleWith);
    storeLittleEndian16(out, 0x2C, uint32_t(m.flags | (instruments ? 4 : 0)));
    storeLittleEndian16(out, 0x2E, (m.message.empty() ? 0 : 1) | (m.embedMacros ? 8 : 0));
    out[0x30] = m.globalVolume;
    out[0x31] = m.mixVolume;
    out[0x32] = m.speed;
    out[0x33] = m.tempo;
    out[0x34] = m.separation;
    std::memcpy(out.data() + 0x40, m.pans, 64);
    std::memcpy(out.data() + 0x80, m.volumes, 64);
    for (uint8_t order : m.orders) out.push_back(order);
    // Kept as an index, since growing `out` may move its bytes. The table holds the offsets of
    // instruments, then samples, then patterns, zero until each part is placed.
    const size_t pointers = out.size();
    out.resize(out.size() + 4 * (instruments + samples + patterns), 0);
    if (m.embedMacros) { // 9 global macros (empty), the parametric and the fixed ones, 32 bytes each
        const size_t at = out.size() + 9 * 32;
        out.resize(out.size() + (9 + 16 + 128) * 32, 0);
        for (size_t k = 0; k < 16; k++) putText(out, at + 32 * k, m.parametricMacros[k], 32);
        for (size_t k = 0; k < 128; k++) putText(out, at + 32 * (16 + k), m.fixedMacros[k], 32);
    }
    if (!m.message.empty()) {
        // The length counts the closing zero, and the offset is from the start of the file.
        storeLittleEndian16(out, 0x36, uint32_t(m.message.size() + 1));
        storeLittleEndian32(out, 0x38, uint32_t(out.size()));
        out.insert(out.end(), m.message.begin(), m.message.end());
        out.push_back(0);
    }
    for (size_t i = 0; i < instruments; i++) {
        const ItInstrument& ins = m.instruments[i];
        const size_t at = out.size();
        storeLittleEndian32(out, pointers + 4 * i, uint32_t(at));
        // Both layouts take 554 bytes and share the name and the note table; the bytes from 0x11
        // on mean different things in each.
        out.resize(at + 554, 0);
        std::memcpy(out.data() + at, "IMPI", 4);
        putText(out, at + 0x20, ins.name, 25);
        for (int n = 0; n < 120; n++) {
            out[at + 0x40 + 2 * size_t(n)] = ins.noteNote[n];
            out[at + 0x41 + 2 * size_t(n)] = ins.noteSample[n];
        }
        if (m.oldInstruments) {
            out[at + 0x11] = ins.volume.flags & 7;
            out[at + 0x12] = ins.volume.loopStart;
            out[at + 0x13] = ins.volume.loopEnd;
            out[at + 0x14] = ins.volume.sustainStart;
            out[at + 0x15] = ins.volume.sustainEnd;
            storeLittleEndian16(out, at + 0x18, ins.fadeout);
            out[at + 0x1A] = ins.newNoteAction;
            out[at + 0x1B] = ins.duplicateCheck;
            for (size_t p = 0; p < 25; p++) {
                // Old points are a tick byte and a value byte, with a tick of 0xFF marking the
                // unused ones.
                out[at + 0x1F8 + 2 * p] = p < ins.volume.points.size() ? uint8_t(ins.volume.points[p].first) : 0xFF;
                out[at + 0x1F9 + 2 * p] = p < ins.volume.points.size() ? uint8_t(ins.volume.points[p].second) : 0;
            }
            continue;
        }
        out[at + 0x11] = ins.newNoteAction;
        out[at + 0x12] = ins.duplicateCheck;
        out[at + 0x13] = ins.duplicateAction;
        storeLittleEndian16(out, at + 0x14, ins.fadeout);
        out[at + 0x16] = uint8_t(ins.pitchPanSeparation);
        out[at + 0x17] = ins.pitchPanCentre;
        out[at + 0x18] = ins.globalVolume;
        out[at + 0x19] = ins.defaultPan;
        out[at + 0x1A] = ins.randomVolume;
        out[at + 0x1B] = ins.randomPan;
        out[at + 0x3A] = ins.cutoff;
        out[at + 0x3B] = ins.resonance;
        putEnvelope(out, at + 0x130, ins.volume);
        putEnvelope(out, at + 0x182, ins.pan);
        putEnvelope(out, at + 0x1D4, ins.pitch);
    }
    // Where each sample's header went, so that its data offset can be filled in once the data is
    // written at the end.
    std::vector<size_t> sampleHeaders;
    for (size_t i = 0; i < samples; i++) {
        const ItSample& s = m.samples[i];
        const size_t at = out.size();
        sampleHeaders.push_back(at);
        storeLittleEndian32(out, pointers + 4 * (instruments + i), uint32_t(at));
        out.resize(at + 0x50, 0);
        std::memcpy(out.data() + at, "IMPS", 4);
        out[at + 0x11] = s.globalVolume;
        // Derived from the sample's contents: an 8-bit mono sample with values and a forward loop
        // from 0 to 64 gives 1 + 16 = 17.
        out[at + 0x12] = uint8_t((s.values.empty() ? 0 : 1) | (s.sixteenBit ? 2 : 0) | (s.rightValues.empty() ? 0 : 4) | (s.compressed ? 8 : 0) |
                                 (s.loopEnd > s.loopStart ? 16 : 0) |
                                 (s.sustainEnd > s.sustainStart ? 32 : 0) | (s.pingPong ? 64 : 0) | (s.sustainPingPong ? 128 : 0));
        out[at + 0x13] = s.volume;
        putText(out, at + 0x14, s.name, 25);
        out[at + 0x2E] = uint8_t((s.isSigned ? 1 : 0) | (s.doubleDelta ? 4 : 0));
        // Bit 7 says that the pan applies: 64 is stored as 192, while no pan gives a plain 32.
        out[at + 0x2F] = uint8_t(s.pan < 0 ? 32 : 128 | s.pan);
        // Counted in values of one channel, not in bytes, so 16-bit and stereo samples don't raise
        // it.
        storeLittleEndian32(out, at + 0x30, uint32_t(s.values.size()));
        storeLittleEndian32(out, at + 0x34, s.loopStart);
        storeLittleEndian32(out, at + 0x38, s.loopEnd);
        storeLittleEndian32(out, at + 0x3C, s.c5Speed);
        storeLittleEndian32(out, at + 0x40, s.sustainStart);
        storeLittleEndian32(out, at + 0x44, s.sustainEnd);
        std::memcpy(out.data() + at + 0x4C, s.vibrato, 4);
    }
    for (size_t p = 0; p < patterns; p++) {
        const auto& rows = m.patterns[p];
        std::vector<uint8_t> packed;
        // Fresh for each pattern, because patterns can be played in any order and must unpack
        // without another's masks and values.
        uint8_t masks[64] = {};
        ItCell last[64];
        for (const auto& row : rows) {
            for (size_t c = 0; c < row.size() && c < 64; c++) packCell(packed, int(c), row[c], masks[c], last[c], m.compact);
            // Ends the row, so an empty row is this single byte.
            packed.push_back(0);
        }
        const size_t at = out.size();
        storeLittleEndian32(out, pointers + 4 * (instruments + samples + p), uint32_t(at));
        out.resize(at + 8, 0);
        // The size of the packed rows alone, without these eight header bytes.
        storeLittleEndian16(out, at, uint32_t(packed.size()));
        storeLittleEndian16(out, at + 2, uint32_t(rows.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    for (size_t i = 0; i < samples; i++) {
        const ItSample& s = m.samples[i];
        // Its header keeps a data offset of zero, with the flag for sample data clear.
        if (s.values.empty()) continue;
        storeLittleEndian32(out, sampleHeaders[i] + 0x48, uint32_t(out.size()));
        // The whole left channel comes before the right one; a mono sample's right channel is
        // empty and adds nothing.
        for (const std::vector<int>* channel : {&s.values, &s.rightValues}) {
            if (s.compressed) {
                const std::vector<uint8_t> bytes = compressIt(*channel, s.sixteenBit, s.doubleDelta);
                out.insert(out.end(), bytes.begin(), bytes.end());
                continue;
            }
            for (int v : *channel) {
                // Unsigned data is moved up by half the range: in 8 bits, -128 becomes 0 and 127
                // becomes 255.
                const int stored = s.isSigned ? v : v + (s.sixteenBit ? 32768 : 128);
                out.push_back(uint8_t(stored));
                if (s.sixteenBit) out.push_back(uint8_t(stored >> 8));
            }
        }
    }
    return out;
}
