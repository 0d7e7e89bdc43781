#include "tools/capture/wav_writer.h"
#include "tools/capture/output_path.h"

namespace {

void putU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void putU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// The 44-byte header of a PCM file with `dataBytes` of samples.
void header(uint8_t* h, int rate, uint32_t dataBytes) {
    const char* tags[] = {"RIFF", "WAVE", "fmt ", "data"};
    const int at[] = {0, 8, 12, 36};
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 4; ++i) h[at[t] + i] = uint8_t(tags[t][i]);
    putU32(h + 4, 36 + dataBytes);
    putU32(h + 16, 16);
    putU16(h + 20, 1); // PCM
    putU16(h + 22, 2);
    putU32(h + 24, uint32_t(rate));
    putU32(h + 28, uint32_t(rate) * 4);
    putU16(h + 32, 4);
    putU16(h + 34, 16);
    putU32(h + 40, dataBytes);
}

} // namespace

WavWriter::~WavWriter() {
    if (file) discard();
}

bool WavWriter::open(const std::string& path, int sampleRate) {
    const OutputPath where = outputPath(path);
    target = where.target;
    temporary = where.temporary;
    direct = where.direct;
    file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    rate = sampleRate;
    uint8_t h[44];
    header(h, rate, 0);
    failed = std::fwrite(h, 1, 44, file) != 44;
    dataBytes = 0;
    return !failed;
}

bool WavWriter::append(const int16_t* samples, size_t values) {
    if (!file || failed) return false;
    if (dataBytes + uint64_t(values) * 2 > 0xFFFFFFFFull - 36) return !(failed = true);
    uint8_t buffer[4096];
    size_t done = 0;
    while (done < values) {
        size_t n = 0;
        for (; n < sizeof buffer / 2 && done < values; ++n, ++done) putU16(buffer + 2 * n, uint16_t(samples[done]));
        if (std::fwrite(buffer, 1, 2 * n, file) != 2 * n) return !(failed = true);
    }
    dataBytes += uint64_t(values) * 2;
    return true;
}

bool WavWriter::close() {
    if (!file) return false;
    uint8_t h[44];
    header(h, rate, uint32_t(dataBytes));
    // A pipe keeps the header written first (its sizes 0).
    const bool seekable = std::fseek(file, 0, SEEK_SET) == 0;
    bool ok = !failed && (seekable ? std::fwrite(h, 1, 44, file) == 44 : direct);
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (direct) return ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

void WavWriter::discard() {
    if (file) std::fclose(file);
    file = nullptr;
    if (!direct) std::remove(temporary.c_str());
}
