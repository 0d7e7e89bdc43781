/*
 * Turns an in-memory module description into the bytes of an S3M file. The writer lays out the
 * fixed header, orders, a pointer table, pans, blank sample headers, packed patterns and then
 * sample data. Positions aren't known until their blocks are reached, so table entries and sample
 * headers are reserved as zeros and filled in later by offset, which stays valid while the buffer
 * grows.
 */
#include "s3m_builder.h"

#include "tools/common/little_endian.h"

#include <cstring>

S3mModule::S3mModule() {
    // 255 marks all 32 channels unused; the loop then opens four as 0, 9, 2, 11: left, right,
    // left, right.
    std::memset(channelSettings, 255, sizeof channelSettings);
    for (int c = 0; c < 4; c++) channelSettings[c] = uint8_t(c % 2 ? 8 + c : c);
}

int S3mModule::addPattern(int channels) {
    patterns.emplace_back(64, std::vector<S3mCell>(size_t(channels)));
    return int(patterns.size()) - 1;
}

namespace {
// Pads to the next 16-byte boundary and returns its parapointer.
uint16_t paragraph(std::vector<uint8_t>& out) {
    while (out.size() % 16) out.push_back(0);
    return uint16_t(out.size() / 16);
}
} // namespace

std::vector<uint8_t> writeS3m(const S3mModule& m) {
    std::vector<uint8_t> out(0x60, 0);
    // Pads a short title with zeros; one of 28 characters or more fills the field without a
    // terminator.
    std::strncpy(reinterpret_cast<char*>(out.data()), m.title, 28);
    out[0x1C] = 0x1A;
    out[0x1D] = 16;
    const size_t orders = m.orders.size(), samples = m.samples.size(), patterns = m.patterns.size();
    storeLittleEndian16(out, 0x20, uint32_t(orders));
    storeLittleEndian16(out, 0x22, uint32_t(samples));
    storeLittleEndian16(out, 0x24, uint32_t(patterns));
    storeLittleEndian16(out, 0x26, m.flags);
    storeLittleEndian16(out, 0x28, m.version);
    storeLittleEndian16(out, 0x2A, m.sampleFormat);
    std::memcpy(out.data() + 0x2C, "SCRM", 4);
    out[0x30] = m.globalVolume;
    out[0x31] = m.speed;
    out[0x32] = m.tempo;
    out[0x33] = m.masterVolume;
    out[0x34] = m.ultraClick;
    out[0x35] = m.panTable ? 252 : 0;
    std::memcpy(out.data() + 0x40, m.channelSettings, 32);
    for (uint8_t order : m.orders) out.push_back(order);
    const size_t pointers = out.size();
    out.resize(out.size() + 2 * (samples + patterns), 0);
    // The pans are written even without panTable; the byte at 0x35 tells a reader whether they
    // count.
    for (uint8_t pan : m.pans) out.push_back(pan);
    std::vector<size_t> headers;
    for (size_t i = 0; i < samples; i++) {
        storeLittleEndian16(out, pointers + 2 * i, paragraph(out));
        // Kept for the last loop, which fills the headers once the patterns are out.
        headers.push_back(out.size());
        out.resize(out.size() + 0x50, 0);
    }
    for (size_t p = 0; p < patterns; p++) {
        storeLittleEndian16(out, pointers + 2 * (samples + p), paragraph(out));
        std::vector<uint8_t> packed;
        for (const auto& row : m.patterns[p]) {
            for (size_t c = 0; c < row.size(); c++) {
                const S3mCell& cell = row[c];
                uint8_t what = uint8_t(c & 31);
                // Note and instrument share one bit, so a lone note on channel 1 packs as 33,
                // note, 0.
                if (cell.note != 255 || cell.instrument) what |= 32;
                if (cell.volume != 255) what |= 64;
                if (cell.command) what |= 128;
                // An empty cell must write nothing: on channel 0 its byte would be 0, which ends
                // the row.
                if (!(what & 0xE0)) continue;
                packed.push_back(what);
                if (what & 32) packed.insert(packed.end(), {cell.note, cell.instrument});
                if (what & 64) packed.push_back(cell.volume);
                if (what & 128) packed.insert(packed.end(), {cell.command, cell.info});
            }
            packed.push_back(0);
        }
        const size_t at = out.size();
        out.resize(at + 2, 0);
        // The length counts its own two bytes: 64 empty rows give 64 + 2 = 66.
        storeLittleEndian16(out, at, uint32_t(packed.size() + 2));
        for (uint8_t b : packed) out.push_back(b);
    }
    for (size_t i = 0; i < samples; i++) {
        const S3mSample& s = m.samples[i];
        const size_t h = headers[i];
        out[h] = s.type;
        std::strncpy(reinterpret_cast<char*>(out.data() + h + 0x30), s.name, 27);
        std::memcpy(out.data() + h + 0x4C, s.type == 1 ? "SCRS" : "SCRI", 4);
        // Counted in values per channel, not bytes, also when `stored` supplies the data.
        storeLittleEndian32(out, h + 0x10, uint32_t(s.values.size()));
        storeLittleEndian32(out, h + 0x14, s.loopStart);
        storeLittleEndian32(out, h + 0x18, s.loopEnd);
        out[h + 0x1C] = s.volume;
        out[h + 0x1E] = s.packing;
        out[h + 0x1F] = uint8_t((s.loopEnd > s.loopStart ? 1 : 0) | (s.rightValues.empty() ? 0 : 2) | (s.sixteenBit ? 4 : 0));
        storeLittleEndian32(out, h + 0x20, s.c4Speed);
        if (s.type != 1) continue;
        const uint32_t data = paragraph(out);
        out[h + 0x0D] = uint8_t(data >> 16);
        storeLittleEndian16(out, h + 0x0E, data & 0xFFFF);
        // Stored bytes go out as they are, with no sign flip and no right channel.
        if (!s.stored.empty()) {
            out.insert(out.end(), s.stored.begin(), s.stored.end());
            continue;
        }
        // Flipping the top bit turns signed into unsigned: -128 becomes 0, -25 becomes 103, 127
        // becomes 255.
        const bool flip = m.sampleFormat == 2;
        // The channels follow one another whole, not interleaved; an empty right one adds nothing.
        for (const std::vector<int>* channel : {&s.values, &s.rightValues}) {
            for (int v : *channel) {
                if (s.sixteenBit) {
                    const uint16_t w = uint16_t(uint16_t(v) ^ (flip ? 0x8000 : 0));
                    out.push_back(uint8_t(w));
                    out.push_back(uint8_t(w >> 8));
                } else {
                    out.push_back(uint8_t(uint8_t(v) ^ (flip ? 0x80 : 0)));
                }
            }
        }
    }
    return out;
}
