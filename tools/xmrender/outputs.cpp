/*
 * Looks for reasons to refuse a run: an input that cannot be found or is a folder, outputs that
 * are the input or each other, and a render too long for a WAV. Each check returns 0 to go on, or
 * prints one line to standard error and returns the exit status.
 */
#include "tools/xmrender/outputs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

int checkInput(const Options& options) {
    struct stat inputStat;
    // stat follows symbolic links, so a link to a folder is refused below as the folder itself.
    if (::stat(options.input, &inputStat) != 0) return failed(options.input, errno);
    if (S_ISDIR(inputStat.st_mode)) return failed(options.input, EISDIR);
    return 0;
}

int checkPaths(const Options& options, bool toStdout, PathIdentity& output) {
    if (const int status = checkInput(options)) return status;
    const PathIdentity input = identify(options.input);
    output = toStdout ? identifyDescriptor(1) : identify(options.output);
    // Only a regular file counts here; input and output may be the same device.
    if (output.exists && output.regular && sameFile(input, output)) {
        std::fprintf(stderr, "xmrender: the output %s is the input %s\n", options.output, options.input);
        return 2;
    }
    struct Side {
        const char* what;
        const char* path;
    };
    const Side sides[] = {
        {"positions", options.positions}, {"events", options.events}, {"JSON events", options.eventsJson}};
    for (size_t i = 0; i < sizeof sides / sizeof sides[0]; i++) {
        if (!sides[i].path) continue;
        const PathIdentity side = identify(sides[i].path);
        if (sameFile(input, side)) {
            std::fprintf(stderr, "xmrender: the %s file %s is the input %s\n", sides[i].what, sides[i].path,
                         options.input);
            return 2;
        }
        // The same file, or one stream (a pipe, a terminal, a device) that
        // would carry both texts interleaved.
        if ((!toStdout || output.exists) && sameFile(output, side)) {
            std::fprintf(stderr, "xmrender: the %s file %s is the output %s\n", sides[i].what, sides[i].path,
                         options.output);
            return 2;
        }
        // Comparing with the earlier entries only tests each pair once.
        for (size_t k = 0; k < i; k++)
            if (sides[k].path && sameFile(identify(sides[k].path), side)) {
                std::fprintf(stderr, "xmrender: the %s file %s is the %s file %s\n", sides[i].what, sides[i].path,
                             sides[k].what, sides[k].path);
                return 2;
            }
    }
    return 0;
}

int checkWavLimit(const Options& options) {
    const uint64_t most = wavMaxFrames(options.format);
    // Without --seconds the limit is what gets checked, even if the song would end sooner, because
    // its length is not known here.
    const int64_t frames = options.secondsText ? options.frames : options.maxFrames;
    if (uint64_t(frames) <= most) return 0;
    std::fprintf(stderr, "xmrender: %s %s is longer than a WAV file holds (%.0f seconds at most)\n",
                 options.secondsText ? "--seconds" : "--max-seconds",
                 options.secondsText ? options.secondsText : options.maxSecondsText,
                 std::floor(double(most) / double(options.rate)));
    return 2;
}
