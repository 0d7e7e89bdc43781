/*
 * Makes the bytes of a stereo WAV file in the order they are written: header, encoded samples,
 * then the cue chunks. The header states the sizes of everything after it, so the frame count and
 * the cues must be known before the first sample, and the same cues must be given to wavHeader and
 * wavTrailer. The size helpers at the top are what keep the stated sizes equal to the bytes made
 * further down.
 */
#include "tools/common/wav_file.h"

#include "tools/common/little_endian.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {
void putTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(tag[i]));
}

uint32_t fmtBytes(WavFormat format) { return format == WavFormat::s16 ? 16 : format == WavFormat::s24 ? 40 : 18; }

// RIFF header, fmt chunk, fact chunk when there is one, and the data chunk's head.
uint64_t headerBytes(WavFormat format) { return 12 + 8 + fmtBytes(format) + (format == WavFormat::f32 ? 12 : 0) + 8; }

// Must match wavTrailer byte for byte, as the RIFF size is written from this before the trailer
// exists. The mask rounds text plus terminator up to even: one cue labelled "Intro" gives 48 bytes
// of fixed parts and 8 + 4 + 6 for its label, 66 in all.
uint64_t trailerBytes(const std::vector<WavCue>& cues) {
    if (cues.empty()) return 0;
    uint64_t bytes = 8 + 4 + 24 * uint64_t(cues.size()) + 8 + 4; // "cue " and "LIST" "adtl"
    for (const WavCue& cue : cues) bytes += 8 + 4 + ((cue.label.size() + 1 + 1) & ~size_t(1));
    return bytes;
}

// What a 32-bit size says of a larger one: its largest value.
uint32_t sizeField(uint64_t bytes) { return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes); }
} // namespace

bool wavFormatNamed(const std::string& name, WavFormat& format) {
    if (name == "s16") format = WavFormat::s16;
    else if (name == "s24") format = WavFormat::s24;
    else if (name == "f32") format = WavFormat::f32;
    else return false;
    return true;
}

int wavBytesPerFrame(WavFormat format) { return format == WavFormat::s16 ? 4 : format == WavFormat::s24 ? 6 : 8; }

uint64_t wavMaxFrames(WavFormat format, const std::vector<WavCue>& cues) {
    // The RIFF size leaves out its own tag and size field, hence the 8 taken off. Plain s16 has 44
    // - 8 = 36 fixed bytes, which leaves room for (4294967295 - 36) / 4 = 1073741814 frames.
    const uint64_t fixed = headerBytes(format) - 8 + trailerBytes(cues);
    return fixed >= 0xFFFFFFFFull ? 0 : (0xFFFFFFFFull - fixed) / uint64_t(wavBytesPerFrame(format));
}

std::vector<uint8_t> wavHeader(WavFormat format, uint32_t rate, uint64_t frames, const std::vector<WavCue>& cues) {
    const uint64_t frameBytes = uint64_t(wavBytesPerFrame(format));
    uint64_t data = frames * frameBytes;
    const uint64_t fixed = headerBytes(format) - 8 + trailerBytes(cues);
    // Longer data is stated as the most that fits, so the RIFF size below comes to exactly
    // 0xFFFFFFFF instead of wrapping round to a small number.
    if (data > 0xFFFFFFFFull - fixed) data = 0xFFFFFFFFull - fixed;
    std::vector<uint8_t> h;
    h.reserve(size_t(headerBytes(format)));
    putTag(h, "RIFF");
    putLittleEndian32(h, uint32_t(fixed + data));
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    putLittleEndian32(h, fmtBytes(format));
    putLittleEndian16(h, format == WavFormat::s16 ? 1 : format == WavFormat::s24 ? 0xFFFE : 3);
    putLittleEndian16(h, 2);
    putLittleEndian32(h, rate);
    putLittleEndian32(h, rate * uint32_t(frameBytes));
    putLittleEndian16(h, uint32_t(frameBytes));
    // Bits per sample, from one channel's share of the frame: for s24, 6 / 2 * 8 = 24.
    putLittleEndian16(h, uint32_t(frameBytes / 2 * 8));
    if (format == WavFormat::s24) {
        putLittleEndian16(h, 22);   // the extension's size
        putLittleEndian16(h, 24);   // valid bits
        putLittleEndian32(h, 3);    // front left, front right
        // The PCM subtype: 00000001-0000-0010-8000-00aa00389b71.
        static const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        h.insert(h.end(), pcm, pcm + 16);
    } else if (format == WavFormat::f32) {
        putLittleEndian16(h, 0);    // no extension
        putTag(h, "fact");
        putLittleEndian32(h, 4);
        putLittleEndian32(h, sizeField(frames));
    }
    putTag(h, "data");
    putLittleEndian32(h, uint32_t(data));
    return h;
}

// The result depends on the cues alone: a frame takes 4, 6 or 8 bytes, so the data always ends on
// an even byte and the next chunk can follow directly.
std::vector<uint8_t> wavTrailer(WavFormat, uint64_t, const std::vector<WavCue>& cues) {
    std::vector<uint8_t> t;
    if (cues.empty()) return t;
    putTag(t, "cue ");
    putLittleEndian32(t, uint32_t(4 + 24 * cues.size()));
    putLittleEndian32(t, uint32_t(cues.size()));
    for (size_t i = 0; i < cues.size(); i++) {
        putLittleEndian32(t, uint32_t(i + 1)); // the point's id, which its label names
        putLittleEndian32(t, cues[i].frame);   // its place in play order
        putTag(t, "data");
        putLittleEndian32(t, 0);               // the chunk's and the block's start: the one data chunk
        putLittleEndian32(t, 0);
        putLittleEndian32(t, cues[i].frame);   // its frame in the data chunk
    }
    // Gathered apart from the trailer because the LIST size, which covers all the labels, has to
    // be written before them.
    std::vector<uint8_t> labels;
    putTag(labels, "adtl");
    for (size_t i = 0; i < cues.size(); i++) {
        const std::string& text = cues[i].label;
        putTag(labels, "labl");
        // The size counts the id, the text and its terminator but not the pad byte: "Solo" states
        // 4 + 4 + 1 = 9 and is followed by one pad. The LIST size does include the pads.
        putLittleEndian32(labels, uint32_t(4 + text.size() + 1));
        putLittleEndian32(labels, uint32_t(i + 1));
        labels.insert(labels.end(), text.begin(), text.end());
        labels.push_back(0);
        if ((text.size() + 1) % 2) labels.push_back(0); // chunks start on even bytes
    }
    putTag(t, "LIST");
    putLittleEndian32(t, uint32_t(labels.size()));
    t.insert(t.end(), labels.begin(), labels.end());
    return t;
}

// The count is of single values, not frames, so the output needs room for count times 2, 3 or 4
// bytes.
void wavEncode(WavFormat format, const float* values, size_t count, uint8_t* bytes) {
    if (format == WavFormat::f32) {
        for (size_t i = 0; i < count; i++) {
            uint32_t bits;
            std::memcpy(&bits, &values[i], 4);
            bytes = storeLittleEndian(bytes, bits, 4);
        }
        return;
    }
    const double scale = format == WavFormat::s24 ? 8388608.0 : 32768.0;
    const double top = scale - 1;
    for (size_t i = 0; i < count; i++) {
        double v = std::nearbyint(double(values[i]) * scale);
        // Clipping comes after rounding, so nothing can round up past the top: 1.0 in s16 scales
        // to 32768 and is stored as 32767, while -1.0 fits as -32768.
        v = v > top ? top : v < -scale ? -scale : v;
        // Going through int32_t keeps the sign: -1 becomes 0xFFFFFFFF, whose low two or three
        // bytes are -1 at the smaller width as well.
        bytes = storeLittleEndian(bytes, uint32_t(int32_t(v)), format == WavFormat::s24 ? 3 : 2);
    }
}

void wavEncode16(const int16_t* values, size_t count, uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        // With a count of 0 the pointers may be null, which memcpy does not allow even for no
        // bytes.
        if (count) std::memcpy(bytes, values, 2 * count); // the values' own bytes
        return;
    }
    for (size_t i = 0; i < count; i++) bytes = storeLittleEndian(bytes, uint16_t(values[i]), 2);
}
