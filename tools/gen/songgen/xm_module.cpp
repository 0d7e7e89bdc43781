/*
 * Serialises an XmModule into one byte vector, strictly front to back: the file header with its
 * order table, then the patterns, then the instruments with their samples. Nothing is patched
 * afterwards, so a length has to be known before its data goes out; a pattern is packed into a
 * buffer of its own for that reason. Values are not checked, only narrowed to the width of their
 * field.
 */
#include "tools/gen/songgen/xm_module.h"

namespace songgen {

namespace {

class ByteWriter {
public:
    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    // Low byte first: 0x0104 goes out as 04 01. u8 cuts off the higher bits.
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // Fixed-width text field, cut or padded with zeros.
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    std::vector<uint8_t> bytes;
};

// One cell: a presence mask byte and the fields it names, or all five
// fields plainly when every one is present (the plain form is shorter then).
void packCell(std::vector<uint8_t>& out, const XmCell& c) {
    // This order gives both the mask bits and the byte order: note is bit 0, param bit 4.
    const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    uint8_t mask = 0x80;
    for (int i = 0; i < 5; ++i)
        if (fields[i]) mask |= uint8_t(1u << i);
    // 0x9F is 0x80 with the five field bits set. The plain form needs no marker: a note is at most
    // 97, so its top bit is clear and it cannot be taken for a mask.
    if (mask == 0x9F) {
        out.insert(out.end(), fields, fields + 5);
        return;
    }
    // Note 49 with instrument 2 alone becomes 83 31 02; an empty cell is the single byte 80.
    out.push_back(mask);
    for (int i = 0; i < 5; ++i)
        if (fields[i]) out.push_back(fields[i]);
}

void writePattern(ByteWriter& w, const XmPattern& p) {
    std::vector<uint8_t> packed;
    for (const XmCell& c : p.cells) packCell(packed, c);
    w.u32(9);  // pattern header length
    w.u8(0);   // packing type
    w.u16(uint32_t(p.rows));
    // A cell takes at most 5 bytes, so 64 rows of 4 channels stay within 1280, far below the
    // field's 65535.
    w.u16(uint32_t(packed.size()));
    w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
}

uint8_t envelopeFlags(const XmEnvelope& e) {
    return uint8_t((e.on ? ENVELOPE_ON : 0) | (e.sustainOn ? ENVELOPE_SUSTAIN : 0) | (e.loopOn ? ENVELOPE_LOOP : 0));
}

void writeEnvelopePoints(ByteWriter& w, const XmEnvelope& e) {
    // The record has a fixed 12 points; the counts written after both envelopes tell how many are
    // used.
    for (size_t i = 0; i < 12; ++i) {
        EnvelopePoint p = i < e.points.size() ? e.points[i] : EnvelopePoint{0, 0};
        w.u16(p.tick);
        w.u16(p.value);
    }
}

void writeSampleHeader(ByteWriter& w, const XmSample& s) {
    uint32_t bytesPerValue = s.sixteenBit ? 2 : 1;
    bool looped = s.loop != LOOP_NONE;
    // The file counts lengths and loops in bytes, the sample in values: 1000 values of 16 bits
    // give 2000.
    w.u32(uint32_t(s.data.size()) * bytesPerValue);
    w.u32(looped ? s.loopStart * bytesPerValue : 0);
    w.u32(looped ? s.loopLength * bytesPerValue : 0);
    w.u8(s.volume);
    w.u8(uint8_t(s.finetune));
    const uint8_t loopBits = s.loop == LOOP_FORWARD ? XM_FORWARD_LOOP : s.loop == LOOP_PINGPONG ? XM_PINGPONG_LOOP : 0;
    w.u8(uint8_t(loopBits | (s.sixteenBit ? XM_16_BIT : 0)));
    w.u8(s.panning);
    w.u8(uint8_t(s.relativeNote));
    w.u8(0);  // reserved
    w.text(s.name, 22);
}

// Delta coding: each stored value is the difference to the previous one,
// wrapping in the sample's width.
void writeSampleData(ByteWriter& w, const XmSample& s) {
    int32_t previous = 0;
    for (int16_t v : s.data) {
        // In 8 bits, 100 followed by -100 gives -200, stored as 0x38; a reader adding 56 to 100
        // wraps round to -100.
        int32_t delta = int32_t(v) - previous;
        previous = v;
        if (s.sixteenBit)
            w.u16(uint32_t(delta) & 0xFFFF);
        else
            w.u8(uint32_t(delta) & 0xFF);
    }
}

void writeInstrument(ByteWriter& w, const XmInstrument& ins) {
    const XmEnvelope& ve = ins.volumeEnvelope;
    const XmEnvelope& pe = ins.panningEnvelope;
    w.u32(kInstrumentHeaderSize);
    w.text(ins.name, 22);
    w.u8(0);   // instrument type
    w.u16(1);  // number of samples
    w.u32(kSampleHeaderSize);
    w.zeros(96);  // every note plays sample 0
    writeEnvelopePoints(w, ve);
    writeEnvelopePoints(w, pe);
    w.u8(uint32_t(ve.points.size()));
    w.u8(uint32_t(pe.points.size()));
    w.u8(ve.sustainPoint);
    w.u8(ve.loopStart);
    w.u8(ve.loopEnd);
    w.u8(pe.sustainPoint);
    w.u8(pe.loopStart);
    w.u8(pe.loopEnd);
    w.u8(envelopeFlags(ve));
    w.u8(envelopeFlags(pe));
    w.u8(ins.vibratoType);
    w.u8(ins.vibratoSweep);
    w.u8(ins.vibratoDepth);
    w.u8(ins.vibratoRate);
    w.u16(ins.fadeout);
    // The fields above take 241 bytes; one added there must take its room from these zeros.
    w.zeros(22);  // reserved, up to the 263-byte header
    writeSampleHeader(w, ins.sample);
    writeSampleData(w, ins.sample);
}

}  // namespace

std::vector<uint8_t> writeXm(const XmModule& m) {
    ByteWriter w;
    w.text("Extended Module: ", 17);
    w.text(m.name, 20);
    w.u8(0x1A);
    w.text(m.tracker, 20);
    w.u16(0x0104);
    // 60 bytes precede this field. The 276 are the 20 from here to the tempo plus the 256 of the
    // order table.
    w.u32(kHeaderSize);
    w.u16(uint32_t(m.orders.size()));
    w.u16(m.restartPosition);
    w.u16(m.channels);
    w.u16(uint32_t(m.patterns.size()));
    w.u16(uint32_t(m.instruments.size()));
    w.u16(m.flags);
    w.u16(m.speed);
    w.u16(m.bpm);
    // The table has this size whatever the song's length, so the order list must not exceed 256
    // entries.
    for (size_t i = 0; i < 256; ++i) w.u8(i < m.orders.size() ? m.orders[i] : 0);
    for (const XmPattern& p : m.patterns) writePattern(w, p);
    for (const XmInstrument& ins : m.instruments) writeInstrument(w, ins);
    return w.bytes;
}

}  // namespace songgen
