// xmrender's command line: the settings of a run, read against the one
// table of options that --help prints.
#pragma once

#include <escapement/player.h>

#include "tools/common/wav_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct Options {
    const char* secondsText = nullptr; // --seconds as given
    const char* maxSecondsText = "1200";
    const char* startSecondsText = nullptr;
    int64_t frames = -1;     // --seconds in whole frames
    int64_t maxFrames = 0;   // --max-seconds in whole frames
    int64_t startFrames = 0; // --start-seconds in whole frames
    double maxSeconds = 1200;
    int startOrder = -1, startRow = 0; // --start
    int subsong = 0;                   // --subsong, from 0
    long rate = ESCAPEMENT_RATE;
    WavFormat format = WavFormat::s16;
    long loops = 1;
    uint64_t mute = 0, solo = 0; // bit c: channel c + 1
    const char* positions = nullptr;
    const char* events = nullptr;     // the events as text
    const char* eventsJson = nullptr; // the events as JSON
    const char* stems = nullptr;      // the folder of the stems
    bool cues = false;
    bool info = false, json = false, audible = false;
    int rules = ESCAPEMENT_RULES_TRACKER;
    bool quiet = false;
    const char* input = nullptr;
    const char* output = nullptr;
    // Many inputs in one run: each module's WAV in outputFolder (named from
    // the input), or its facts with --info; `jobs` of them at a time.
    std::vector<const char*> inputs;
    const char* outputFolder = nullptr;
    long jobs = -1; // -1: not given (one)
    bool batch = false;
    bool help = false, version = false; // print the help or the version, and end
};

// Reads the command line into `options`; -1 to go on, or the status to end with.
int parseOptions(int argc, char** argv, Options& options);

// A bad value or option, or outputs that cannot go together: one line that
// points to --help, and the usage status.
int usageError(const std::string& message);
// A file that could not be read or written: one line, and the failure status.
int failed(const std::string& path, int error);
