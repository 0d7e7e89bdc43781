// A 16-bit stereo WAV file written as the samples come: the header's sizes
// are filled in when it is closed, so nothing is kept in memory. It is
// written beside the target and takes its name only when closed well.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
public:
    ~WavWriter();
    bool open(const std::string& path, int rate);
    // `values` interleaved left and right samples; false once the file
    // would outgrow what a WAV header can say (4 GiB) or a write failed.
    bool append(const int16_t* samples, size_t values);
    bool close();   // writes the sizes and renames; false when any write failed
    void discard(); // removes the unfinished file
    bool isOpen() const { return file != nullptr; }

private:
    std::FILE* file = nullptr;
    std::string target, temporary;
    bool direct = false; // a device or pipe, written without a temporary file
    uint64_t dataBytes = 0;
    int rate = 44100;
    bool failed = false;
};
