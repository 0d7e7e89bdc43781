// escapement-capture's command line.
#pragma once
#include <string>
#include <vector>

struct CaptureOptions {
    std::vector<std::string> times; // as written, for the file names
    std::vector<double> seconds;    // the same, parsed
    std::string out, sheet, wav, video, frameTimes;
    int width = 800, height = 500, fps = 60;
    double from = 0, to = 0;
    bool toGiven = false;
    double fade = -1;     // seconds of the video's fade; -1: 2 for the default span, none with --to
    bool notice = false;  // the notice card before the show (--notice, --no-notice)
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
