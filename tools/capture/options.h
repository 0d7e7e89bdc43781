// escapement-capture's command line.
#pragma once
#include "music/song.h"

#include <cstdint>
#include <string>
#include <vector>

struct CaptureOptions {
    std::vector<std::string> times; // as written, for the file names
    std::vector<double> seconds;    // the same, parsed
    std::string out, sheet, wav, video, frameTimes;
    int width = 800, height = 500, fps = 60;
    int rate = mixRate; // the sound's frames a second, minRate..maxRate
    double from = 0, to = 0;
    bool toGiven = false;
    double fade = -1;     // seconds of the video's fade; -1: 2 for the default span, none with --to
    bool notice = false;  // the notice card before the show (--notice, --no-notice)
    int workers = 1;      // capture processes drawing the video's spans side by side
    // A worker's span (the hidden --segment FIRST,LAST,KIND): show frames
    // FIRST to LAST (0: to the video's end), encoded as KIND's segment.
    bool segment = false;
    int64_t segmentFirst = 0, segmentLast = 0;
    bool segmentOfMp4 = false;
    int reportFd = -1; // a worker's progress to its parent (the hidden --report-to FD: progress.h)
    bool quiet = false;
    bool help = false;
    bool version = false;
    struct Key {
        int code;
        double seconds;
    };
    std::vector<Key> keys;
    std::vector<std::string> off; // layer names
};

// False with `error` set to one line saying what is wrong.
bool parseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& error);

extern const char* const captureUsage;
extern const char* const layerNames[]; // the layers --off knows, null-ended
