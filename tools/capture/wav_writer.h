// A 16-bit stereo WAV file written as the samples come, nothing kept in
// memory. Its header first says the length the run is to have, so that a
// pipe, which cannot be written again, carries the right sizes too; a file
// gets the sizes of what was written when it is closed. It is written beside
// the target and takes its name only when closed well.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
public:
    ~WavWriter();
    // `frames`: the sound frames the run is to write (at most wavMaxFrames).
    bool open(const std::string& path, int rate, uint64_t frames);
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
    uint64_t dataBytes = 0, expectedBytes = 0;
    int rate = 44100;
    bool failed = false;
};
