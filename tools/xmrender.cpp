// xmrender: renders an XM module to a 16-bit stereo WAV file at 44,100 Hz
// through the player's block renderer, the same code the intro plays with.
#include "music/loader.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
const char* usageText =
    "usage: xmrender [options] INPUT.xm OUTPUT.wav\n"
    "Renders an XM module to 16-bit stereo WAV at 44100 Hz ('-' as OUTPUT: standard output).\n"
    "By default it renders until the song ends: the order list wraps to its restart position,\n"
    "or a jump or break leads back to a row already played (pattern-loop repeats are no end).\n"
    "options:\n"
    "  --seconds N         render exactly N seconds\n"
    "  --max-seconds N     stop after N seconds at most when rendering to the end (default 1200)\n"
    "  --positions FILE    write one line per block: block index, order, row, time in ms\n"
    "  --quiet             no progress bar\n"
    "  --version           the version\n"
    "  --help              this text\n"
    "exit status: 0 done, 1 unreadable or bad module (or unwritable output), 2 bad usage\n";

int usageError(const char* message) {
    std::fprintf(stderr, "xmrender: %s\n%s", message, usageText);
    return 2;
}

bool parseSeconds(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= 1e6;
}

// Watches the row ticks for the end of the song (see the usage text) and
// remembers the frame at which the first row tick of the repeat begins.
struct EndWatch {
    std::vector<bool> visited = std::vector<bool>(256 * 256);
    bool started = false;
    bool inLoop = false;   // the rows after a pattern-loop jump may repeat
    bool wrapNext = false; // the next row step is the order list's natural wrap
    bool ended = false;
    int64_t tickStart = 0; // frame at which the current tick starts
    int64_t endFrame = -1;
};
EndWatch watch;

bool rowHasFlowEffect(const Song* song) {
    const NoteCell* cells = currentRowCells(song);
    if (!cells) return false;
    for (int c = 0; c < song->channelCount; c++)
        if (cells[c].effect == 0x0B || cells[c].effect == 0x0D) return true;
    return false;
}

void watchedUpdate(Song* song) {
    const bool rowTick = song->tick == 0;
    const int previousOrder = song->orderPosition;
    songUpdate(song);
    const int64_t start = watch.tickStart;
    watch.tickStart += song->samplesPerTick > 0 ? song->samplesPerTick : 1;
    if (!rowTick || watch.ended) return;
    const int order = song->orderPosition, row = song->row;
    const size_t key = size_t(order & 255) * 256 + size_t(row & 255);
    if (watch.started && (watch.wrapNext || (watch.visited[key] && !watch.inLoop))) {
        watch.ended = true;
        watch.endFrame = start;
        return;
    }
    if (order != previousOrder) watch.inLoop = false;
    watch.started = true;
    watch.visited[key] = true;
    // Classify the step to the next row.
    const bool flow = rowHasFlowEffect(song);
    if (flow) watch.inLoop = false;
    else if (song->nextOrderPosition == -1 && song->nextRow != row + 1) watch.inLoop = true;
    watch.wrapNext = !flow && song->nextOrderPosition != -1 && order + 1 >= song->songLength;
}

void putU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

void wavHeader(unsigned char* h, uint64_t frames) {
    uint64_t data = frames * 4;
    if (data > 0xFFFFFFFFull - 36) data = 0xFFFFFFFFull - 36;
    std::memcpy(h, "RIFF", 4);
    putU32(h + 4, uint32_t(36 + data));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 16);
    h[20] = 1; h[21] = 0;          // PCM
    h[22] = 2; h[23] = 0;          // channels
    putU32(h + 24, uint32_t(mixRate));
    putU32(h + 28, uint32_t(mixRate) * 4);
    h[32] = 4; h[33] = 0;          // bytes per frame
    h[34] = 16; h[35] = 0;         // bits per value
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, uint32_t(data));
}

struct Options {
    double seconds = -1;
    double maxSeconds = 1200;
    const char* positions = nullptr;
    bool quiet = false;
    const char* input = nullptr;
    const char* output = nullptr;
};

// Renders the song from its start; frames = -1 renders to its end (capped).
// Returns the frames produced; writes them and the positions when asked.
int64_t render(Song* song, const Options& options, int64_t frames, std::FILE* out, std::FILE* positions, bool progress) {
    watch = EndWatch();
    songReset(song);
    song->tickHandler = watchedUpdate;
    const int64_t cap = frames >= 0 ? frames : int64_t(std::llround(options.maxSeconds * mixRate));
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    std::vector<unsigned char> bytes(size_t(blockFrames) * 4);
    int64_t done = 0;
    for (int64_t block = 0; done < cap; block++) {
        PositionRecord record{};
        fillBlock(song, mix.data(), pcm.data(), record);
        int64_t take = blockFrames;
        if (frames < 0 && watch.ended && watch.endFrame - done < take) take = watch.endFrame - done;
        if (take > cap - done) take = cap - done;
        if (take < 0) take = 0;
        if (out && take > 0) {
            for (int64_t i = 0; i < take * 2; i++) {
                bytes[size_t(2 * i)] = uint8_t(uint16_t(pcm[size_t(i)]));
                bytes[size_t(2 * i + 1)] = uint8_t(uint16_t(pcm[size_t(i)]) >> 8);
            }
            std::fwrite(bytes.data(), 4, size_t(take), out);
        }
        if (positions && take > 0)
            std::fprintf(positions, "%lld %d %d %d\n", (long long)block, record.order, record.row, record.timeMs);
        done += take;
        if (progress && (block % 50 == 0 || done >= cap)) {
            double shown = double(done) / mixRate;
            int width = frames >= 0 ? int(30.0 * double(done) / double(cap > 0 ? cap : 1)) : int(shown / 10.0) % 31;
            std::fprintf(stderr, "\r[%-30s] %8.1f s", std::string(size_t(width), '#').c_str(), shown);
        }
        if (frames < 0 && watch.ended && done >= watch.endFrame) break;
    }
    if (progress) std::fprintf(stderr, "\n");
    song->tickHandler = songUpdate;
    return done;
}
} // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usageText, stdout);
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            std::printf("xmrender %s\n", ESCAPEMENT_VERSION);
            return 0;
        } else if (!std::strcmp(a, "--quiet") || !std::strcmp(a, "-q")) {
            options.quiet = true;
        } else if (!std::strcmp(a, "--seconds") || !std::strcmp(a, "--max-seconds")) {
            if (i + 1 >= argc) return usageError("missing number after an option");
            double value;
            if (!parseSeconds(argv[++i], value)) return usageError("bad number of seconds");
            (!std::strcmp(a, "--seconds") ? options.seconds : options.maxSeconds) = value;
        } else if (!std::strcmp(a, "--positions")) {
            if (i + 1 >= argc) return usageError("missing file after --positions");
            options.positions = argv[++i];
        } else if (a[0] == '-' && a[1] != '\0') {
            return usageError((std::string("unknown option ") + a).c_str());
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return usageError("need an input module and an output file");
    options.input = files[0];
    options.output = files[1];

    if (std::FILE* probe = std::fopen(options.input, "rb")) {
        std::fclose(probe);
    } else {
        std::fprintf(stderr, "%s: %s\n", options.input, std::strerror(errno));
        return 1;
    }
    useFileCallbacks();
    Song* song = songLoad(options.input, nullptr);
    if (!song) {
        std::fprintf(stderr, "%s: %s\n", options.input, songLoadError());
        return 1;
    }

    const bool toStdout = !std::strcmp(options.output, "-");
    std::FILE* out = toStdout ? stdout : std::fopen(options.output, "wb");
    if (!out) {
        std::fprintf(stderr, "%s: %s\n", options.output, std::strerror(errno));
        releaseSong(song);
        return 1;
    }
    std::FILE* positions = nullptr;
    if (options.positions) {
        positions = std::fopen(options.positions, "w");
        if (!positions) {
            std::fprintf(stderr, "%s: %s\n", options.positions, std::strerror(errno));
            releaseSong(song);
            return 1;
        }
    }
    const bool progress = !options.quiet && isatty(2);
    int64_t frames = options.seconds >= 0 ? int64_t(std::llround(options.seconds * mixRate)) : -1;
    const bool seekable = std::fseek(out, 0, SEEK_SET) == 0;
    if (frames < 0 && !seekable) frames = render(song, options, -1, nullptr, nullptr, false); // the length first

    unsigned char header[44];
    wavHeader(header, frames >= 0 ? uint64_t(frames) : 0);
    std::fwrite(header, 1, 44, out);
    int64_t written = render(song, options, frames, out, positions, progress);
    if (seekable && std::fseek(out, 0, SEEK_SET) == 0) {
        wavHeader(header, uint64_t(written));
        std::fwrite(header, 1, 44, out);
    }
    bool ok = std::fflush(out) == 0 && !std::ferror(out);
    if (!toStdout) ok = std::fclose(out) == 0 && ok;
    if (positions) ok = std::fclose(positions) == 0 && ok;
    releaseSong(song);
    if (!ok) {
        std::fprintf(stderr, "%s: write failed\n", options.output);
        return 1;
    }
    return 0;
}
