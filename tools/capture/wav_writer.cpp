/*
 * Writes a header, then the samples in small encoded chunks, and corrects the header at the end
 * where the output can seek. open() must come first; append() keeps the byte count and refuses
 * everything after a failure, and close() or discard() ends the file. The destructor discards a
 * file that is still open.
 */
#include "tools/capture/wav_writer.h"
#include "tools/common/output_file.h"
#include "tools/common/wav_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
// The 44-byte header of a 16-bit PCM file with `dataBytes` of samples.
void header(uint8_t* h, int rate, uint32_t dataBytes) {
    const std::vector<uint8_t> bytes = wavHeader(WavFormat::s16, uint32_t(rate), dataBytes / 4);
    std::memcpy(h, bytes.data(), 44);
}
} // namespace

WavWriter::~WavWriter() {
    if (file) discard();
}

bool WavWriter::open(const std::string& path, int sampleRate, uint64_t frames) {
    const OutputPath where = outputPath(path);
    target = where.target;
    temporary = where.temporary;
    direct = where.direct;
    file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    rate = sampleRate;
    expectedBytes = frames * 4;
    uint8_t h[44];
    header(h, rate, uint32_t(expectedBytes));
    failed = std::fwrite(h, 1, 44, file) != 44;
    dataBytes = 0;
    return !failed;
}

bool WavWriter::append(const int16_t* samples, size_t values) {
    if (!file || failed) return false;
    // The RIFF size field has 32 bits and counts 36 bytes more than the samples. The block is
    // refused whole, before any of it is written.
    if (dataBytes + uint64_t(values) * 2 > 0xFFFFFFFFull - 36) {
        errno = EFBIG;
        return !(failed = true);
    }
    uint8_t buffer[4096];
    size_t done = 0;
    while (done < values) {
        // At most 2048 values fit the buffer, so 5000 go out as 2048, 2048 and 904.
        const size_t n = values - done < sizeof buffer / 2 ? values - done : sizeof buffer / 2;
        wavEncode16(samples + done, n, buffer);
        done += n;
        if (std::fwrite(buffer, 1, 2 * n, file) != 2 * n) return !(failed = true);
    }
    dataBytes += uint64_t(values) * 2;
    return true;
}

bool WavWriter::close() {
    if (!file) return false;
    uint8_t h[44];
    header(h, rate, uint32_t(dataBytes));
    // A pipe keeps the header written first, with the sizes known then.
    const bool seekable = std::fseek(file, 0, SEEK_SET) == 0;
    bool ok = !failed && (seekable ? std::fwrite(h, 1, 44, file) == 44 : direct && dataBytes == expectedBytes);
    if (!failed && !seekable && dataBytes != expectedBytes) errno = EIO; // not the length its header said
    // fclose() stands first in the && so that it runs even after a failure; it also reports
    // buffered data that could not be written.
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
