// xmrender: renders an XM module to a 16-bit stereo WAV file at 44,100 Hz
// through the player's block renderer, the same code the intro plays with.
#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const char* usageText =
    "usage: xmrender [options] INPUT OUTPUT.wav\n"
    "Renders an XM or MOD module (told apart by its contents) to 16-bit stereo WAV at 44100 Hz\n"
    "('-' as OUTPUT: standard output). By default it renders until the song ends: the order list\n"
    "wraps to its restart position, or a jump or break leads back to a row already played\n"
    "(pattern-loop repeats are no end). The WAV is written beside OUTPUT under a temporary name\n"
    "and takes OUTPUT's name only when the render succeeded; so is the positions file.\n"
    "options:\n"
    "  --seconds N         render exactly N seconds (plain decimal: 90, 2.5)\n"
    "  --max-seconds N     stop after N seconds at most when rendering to the end (default 1200)\n"
    "                      A WAV holds 24347 seconds at most; a longer render is refused.\n"
    "  --positions FILE    write one line per 20-ms block of 884 frames, five columns:\n"
    "                        1 block index, from 0\n"
    "                        2 order position and 3 row at the block's end\n"
    "                        4 the player's own song clock in ms (it truncates each mixed run\n"
    "                          to whole ms, so it falls behind the audio)\n"
    "                        5 the block's start time in the rendered output, in ms with three\n"
    "                          decimals (block index x 884 / 44.1)\n"
    "  --quiet             no progress bar\n"
    "  --version           the version\n"
    "  --help              this text\n"
    "exit status: 0 done, 1 unreadable or bad module (or unwritable output), 2 bad usage\n"
    "(also: an output or positions file that is the input or each other, a render longer than a WAV holds)\n";

int usageError(const char* message) {
    std::fprintf(stderr, "xmrender: %s\n%s", message, usageText);
    return 2;
}

// Plain decimal only: digits with an optional fraction ("90", "2.5", ".5");
// no sign, spaces, exponent, hexadecimal, infinity or NaN.
bool parseSeconds(const char* text, double& value) {
    size_t digits = 0, dots = 0;
    for (const char* c = text; *c; c++) {
        if (*c >= '0' && *c <= '9') digits++;
        else if (*c == '.' && dots == 0) dots++;
        else return false;
    }
    if (digits == 0 || digits > 12) return false;
    value = std::strtod(text, nullptr);
    return true;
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
        if (cells[c].effect == EFFECT_POSITION_JUMP || cells[c].effect == EFFECT_PATTERN_BREAK) return true;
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

// A WAV's sizes are 32-bit: the data chunk holds 2^32 - 1 - 36 bytes at most.
constexpr int64_t maxWavFrames = (0xFFFFFFFFll - 36) / 4;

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
    const char* secondsText = "1200"; // as given, of the one in force
    const char* positions = nullptr;
    bool quiet = false;
    const char* input = nullptr;
    const char* output = nullptr;
};

// The WAV's frames, gathered over many blocks and written at once: the
// kernel's cost of a write goes mostly by call and by run of pages, which one
// block at a time (3.5 KB) would pay fifty times a second of audio. The
// blocks are converted straight into the gathered frames.
struct GatheredFrames {
    static constexpr int64_t blocks = 256; // 5 s of audio
    std::FILE* out;
    std::vector<int16_t> frames = std::vector<int16_t>(size_t(blockFrames) * 2 * blocks);
    std::vector<unsigned char> bytes;      // the little-endian copy on other hosts
    int64_t count = 0;

    explicit GatheredFrames(std::FILE* file) : out(file) {}
    int16_t* next() { return frames.data() + 2 * count; }
    void keep(int64_t n) {
        if (!out) return;
        count += n;
        if (count > (blocks - 1) * blockFrames) flush();
    }
    void flush() {
        if constexpr (std::endian::native == std::endian::little) {
            std::fwrite(frames.data(), 4, size_t(count), out);
        } else {
            bytes.resize(size_t(count) * 4);
            for (int64_t i = 0; i < count * 2; i++) {
                bytes[size_t(2 * i)] = uint8_t(uint16_t(frames[size_t(i)]));
                bytes[size_t(2 * i + 1)] = uint8_t(uint16_t(frames[size_t(i)]) >> 8);
            }
            std::fwrite(bytes.data(), 4, size_t(count), out);
        }
        count = 0;
    }
};

// Renders the song from its start; frames = -1 renders to its end (capped).
// Returns the frames produced; writes them and the positions when asked.
int64_t render(Song* song, const Options& options, int64_t frames, std::FILE* out, std::FILE* positions, bool progress) {
    watch = EndWatch();
    songReset(song);
    song->tickHandler = watchedUpdate;
    const int64_t cap = frames >= 0 ? frames : int64_t(std::llround(options.maxSeconds * mixRate));
    std::vector<float> mix(size_t(blockFrames) * 2);
    GatheredFrames wav(out);
    int64_t done = 0;
    for (int64_t block = 0; done < cap; block++) {
        PositionRecord record{};
        fillBlock(song, mix.data(), wav.next(), record);
        int64_t take = blockFrames;
        if (frames < 0 && watch.ended && watch.endFrame - done < take) take = watch.endFrame - done;
        if (take > cap - done) take = cap - done;
        if (take < 0) take = 0;
        wav.keep(take); // a block cut short is the last
        if (positions && take > 0) {
            // The block starts `done` frames into the output: done / 44.1 ms, rounded to 1/1000 ms.
            const int64_t micro = (done * 2000000 + mixRate) / (2 * mixRate);
            std::fprintf(positions, "%lld %d %d %d %lld.%03lld\n", (long long)block, record.order, record.row, record.timeMs,
                         (long long)(micro / 1000), (long long)(micro % 1000));
        }
        done += take;
        if (progress && (block % 50 == 0 || done >= cap)) {
            double shown = double(done) / mixRate;
            int width = frames >= 0 ? int(30.0 * double(done) / double(cap > 0 ? cap : 1)) : int(shown / 10.0) % 31;
            std::fprintf(stderr, "\r[%-30s] %8.1f s", std::string(size_t(width), '#').c_str(), shown);
        }
        if (frames < 0 && watch.ended && done >= watch.endFrame) break;
    }
    if (out) wav.flush();
    if (progress) std::fprintf(stderr, "\n");
    song->tickHandler = songUpdate;
    return done;
}

// What a path names, to tell whether two paths are one file: the file's
// identity when it exists, else its directory's identity and its name.
struct PathIdentity {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // last component, for a file that does not exist
};

PathIdentity identify(const std::string& path) {
    PathIdentity id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.regular = S_ISREG(st.st_mode);
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    id.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::stat(dir.c_str(), &st) == 0) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

bool sameFile(const PathIdentity& a, const PathIdentity& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

// An output file written under a temporary name beside its target and
// renamed onto it on success; a target that is not a regular file (a device,
// a pipe) is written directly.
struct OutputFile {
    std::string target;   // the path written at the end (symbolic links followed)
    std::string temporary;
    std::FILE* file = nullptr;
    bool direct = false;
    int error = 0;        // errno of the first failure

    bool open(const std::string& path, bool toStdout) {
        if (toStdout) {
            file = stdout;
            direct = true;
            target = "standard output";
            return true;
        }
        target = path;
        struct stat st;
        const bool exists = ::stat(path.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            direct = true;
            file = std::fopen(path.c_str(), "wb");
            error = file ? 0 : errno;
            return file != nullptr;
        }
        if (exists) {
            if (char* real = ::realpath(path.c_str(), nullptr)) {
                target = real;
                std::free(real);
            }
        }
        const size_t slash = target.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        temporary = dir + "." + base + ".XXXXXX";
        std::vector<char> name(temporary.begin(), temporary.end());
        name.push_back('\0');
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            error = errno;
            temporary.clear();
            return false;
        }
        temporary = name.data();
        // The mode a new file would get, or the one the replaced file had.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
        file = ::fdopen(fd, "wb");
        if (!file) {
            error = errno;
            ::close(fd);
            discard();
            return false;
        }
        return true;
    }
    // Flushes and closes; true when every byte was written.
    bool finish() {
        if (!file) return false;
        bool ok = std::fflush(file) == 0 && !std::ferror(file);
        if (!ok && !error) error = errno ? errno : EIO;
        if (file != stdout && std::fclose(file) != 0 && ok) {
            ok = false;
            error = errno;
        }
        file = nullptr;
        return ok;
    }
    bool commit() {
        if (direct || temporary.empty()) return true;
        if (std::rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
            discard();
            return false;
        }
        temporary.clear();
        return true;
    }
    void discard() {
        if (file && file != stdout) std::fclose(file);
        file = nullptr;
        if (!temporary.empty()) std::remove(temporary.c_str());
        temporary.clear();
    }
};

int failed(const std::string& path, int error) {
    std::fprintf(stderr, "xmrender: %s: %s\n", path.c_str(), std::strerror(error ? error : EIO));
    return 1;
}
} // namespace

int main(int argc, char** argv) {
#if defined(__EMSCRIPTEN__)
    // WebAssembly's runtime starts with a mask of every permission bit: new files get the usual one.
    ::umask(022);
#endif
    Options options;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usageText, stdout);
            std::printf("mixer: %s (ESCAPEMENT_SIMD=sse2 forces the baseline)\n", mixerPathName(mixerPath()));
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            std::printf("xmrender %s\n", ESCAPEMENT_VERSION);
            return 0;
        } else if (!std::strcmp(a, "--quiet") || !std::strcmp(a, "-q")) {
            options.quiet = true;
        } else if (!std::strcmp(a, "--seconds") || !std::strcmp(a, "--max-seconds")) {
            if (i + 1 >= argc) return usageError("missing number after an option");
            double value;
            if (!parseSeconds(argv[++i], value)) return usageError((std::string("not a plain decimal number of seconds: '") + argv[i] + "'").c_str());
            (!std::strcmp(a, "--seconds") ? options.seconds : options.maxSeconds) = value;
            if (!std::strcmp(a, "--seconds") || options.seconds < 0) options.secondsText = argv[i];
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
    const bool toStdout = !std::strcmp(options.output, "-");

    // The largest render a WAV's 32-bit sizes hold.
    const double longest = double(maxWavFrames) / mixRate;
    const double asked = options.seconds >= 0 ? options.seconds : options.maxSeconds;
    if (std::llround(asked * mixRate) > maxWavFrames) {
        std::fprintf(stderr, "xmrender: %s %s is longer than a WAV file holds (%.0f seconds at most)\n",
                     options.seconds >= 0 ? "--seconds" : "--max-seconds", options.secondsText, std::floor(longest));
        return 2;
    }

    // Nothing the user has may be written over by another of the files.
    struct stat inputStat;
    if (::stat(options.input, &inputStat) != 0) return failed(options.input, errno);
    if (S_ISDIR(inputStat.st_mode)) return failed(options.input, EISDIR);
    const PathIdentity input = identify(options.input);
    PathIdentity output = identify(options.output);
    if (toStdout) {
        struct stat st;
        output = PathIdentity{};
        if (::fstat(1, &st) == 0 && S_ISREG(st.st_mode)) {
            output.exists = output.regular = true;
            output.device = st.st_dev;
            output.inode = st.st_ino;
        }
    }
    if (output.exists && output.regular && sameFile(input, output)) {
        std::fprintf(stderr, "xmrender: the output %s is the input %s\n", options.output, options.input);
        return 2;
    }
    if (options.positions) {
        const PathIdentity positions = identify(options.positions);
        if (sameFile(input, positions)) {
            std::fprintf(stderr, "xmrender: the positions file %s is the input %s\n", options.positions, options.input);
            return 2;
        }
        if ((toStdout ? output.exists && sameFile(output, positions) : sameFile(output, positions)) && (positions.regular || !positions.exists)) {
            std::fprintf(stderr, "xmrender: the positions file %s is the output %s\n", options.positions, options.output);
            return 2;
        }
    }

    useFileCallbacks();
    Song* song = songLoad(options.input, nullptr);
    if (!song) {
        std::fprintf(stderr, "%s: %s\n", options.input, songLoadError());
        return 1;
    }

    OutputFile wav, positions;
    if (!wav.open(options.output, toStdout)) {
        releaseSong(song);
        return failed(options.output, wav.error);
    }
    if (options.positions && !positions.open(options.positions, false)) {
        wav.discard();
        releaseSong(song);
        return failed(options.positions, positions.error);
    }
    const bool progress = !options.quiet && isatty(2);
    int64_t frames = options.seconds >= 0 ? int64_t(std::llround(options.seconds * mixRate)) : -1;
    bool seekable = std::fseek(wav.file, 0, SEEK_SET) == 0;
#if defined(__EMSCRIPTEN__)
    // WebAssembly's runtime seeks on a pipe and then appends: only a regular file is rewound.
    if (toStdout && !output.regular) seekable = false;
#endif
    if (frames < 0 && !seekable) frames = render(song, options, -1, nullptr, nullptr, false); // the length first

    unsigned char header[44];
    wavHeader(header, frames >= 0 ? uint64_t(frames) : 0);
    std::fwrite(header, 1, 44, wav.file);
    int64_t written = render(song, options, frames, wav.file, positions.file, progress);
    if (seekable && std::fseek(wav.file, 0, SEEK_SET) == 0) {
        wavHeader(header, uint64_t(written));
        std::fwrite(header, 1, 44, wav.file);
    }
    releaseSong(song);
    const bool wavWritten = wav.finish();
    const bool positionsWritten = !options.positions || positions.finish();
    if (!wavWritten || !positionsWritten) {
        const int code = !wavWritten ? failed(wav.direct ? wav.target : options.output, wav.error)
                                     : failed(options.positions, positions.error);
        wav.discard();
        positions.discard();
        return code;
    }
    if (!wav.commit()) {
        positions.discard();
        return failed(options.output, wav.error);
    }
    if (options.positions && !positions.commit()) return failed(options.positions, positions.error);
    return 0;
}
