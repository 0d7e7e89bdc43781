// xmrender: renders an XM module to a 16-bit stereo WAV file at 44,100 Hz
// through the player's C interface (escapement/player.h), whose frames are
// those the intro plays.
#include <escapement/player.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int32_t mixRate = ESCAPEMENT_RATE;
constexpr int32_t blockFrames = 884; // the player's blocks of 20 ms

const char* usageText =
    "usage: xmrender [options] INPUT OUTPUT.wav\n"
    "Renders an XM or MOD module (told apart by its contents) to 16-bit stereo WAV at 44100 Hz\n"
    "('-' as OUTPUT: standard output). By default it renders until the song ends: the order list\n"
    "wraps to its restart position, or a jump or break leads back to a row already played\n"
    "(pattern-loop repeats are no end); under the tracker's rules a row already played ends it\n"
    "only when the player comes back to the same state (order, row and every channel's pattern\n"
    "loop), so an endless loop ends after its first repeat. The WAV is written beside OUTPUT under a temporary name\n"
    "and takes OUTPUT's name only when the render succeeded; so is the positions file. A symbolic\n"
    "link is followed (the file it names is replaced, the link stays), a device or pipe is written\n"
    "directly.\n"
    "options:\n"
    "  --seconds N         render exactly N seconds (plain decimal of any length: 90, 2.5,\n"
    "                      0.8018140589569161), rounded to the nearest whole frame\n"
    "  --max-seconds N     stop after N seconds at most when rendering to the end (default 1200)\n"
    "                      A WAV holds 24347 seconds at most; a longer render is refused.\n"
    "  --positions FILE    write one line per 20-ms block of 884 frames, five columns:\n"
    "                        1 block index, from 0\n"
    "                        2 order position and 3 row at the block's end\n"
    "                        4 the player's own song clock in ms (it truncates each mixed run\n"
    "                          to whole ms, so it falls behind the audio)\n"
    "                        5 the block's start time in the rendered output, in ms with three\n"
    "                          decimals (block index x 884 / 44.1)\n"
    "  --rules SET         the playback rules: tracker (default) plays the file as its tracker\n"
    "                      did (FastTracker 2 for XM, ProTracker for MOD); intro plays it as the\n"
    "                      intro's engine does. The positions follow the rules used.\n"
    "  --quiet             no progress bar\n"
    "  --version           the version\n"
    "  --help              this text\n"
    "exit status: 0 done, 1 unreadable or bad module (or unwritable output), 2 bad usage\n"
    "(also: an output or positions file that is the input or each other, or the same pipe or device,\n"
    "a render longer than a WAV holds)\n"
    "Ended by SIGINT, SIGTERM or SIGHUP, it removes its temporary files and keeps the old outputs.\n";

int usageError(const char* message) {
    std::fprintf(stderr, "xmrender: %s\n%s", message, usageText);
    return 2;
}

// Plain decimal only: digits with an optional fraction ("90", "2.5", ".5"),
// of any length; no sign, spaces, exponent, hexadecimal, infinity or NaN.
// The frames are N x 44100 rounded to the nearest whole frame (a half
// rounds up), worked out on the digits themselves so that no length of
// fraction is lost; a number past any render's length saturates.
bool parseSeconds(const char* text, double& value, int64_t& frames) {
    size_t digits = 0, dots = 0;
    for (const char* c = text; *c; c++) {
        if (*c >= '0' && *c <= '9') digits++;
        else if (*c == '.' && dots == 0) dots++;
        else return false;
    }
    if (digits == 0) return false;
    constexpr int64_t saturated = int64_t(1) << 52;
    int64_t whole = 0;
    const char* c = text;
    for (; *c && *c != '.'; c++) whole = whole >= saturated ? saturated : whole * 10 + (*c - '0');
    std::vector<int> fraction;
    if (*c == '.')
        for (c++; *c; c++) fraction.push_back(*c - '0');
    // Exact: frames = whole x rate + floor(0.f x rate + 1/2). 0.f x rate + 1/2
    // is (f x rate x 2 + 10^k) / (2 x 10^k); long division of the digits of
    // f x 2 x rate by 10^k is the integer part of f x 2 x rate / 10^k.
    std::vector<int> product(fraction.size() + 8, 0); // f x 2 x rate, least significant digit first
    const int64_t factor = int64_t(mixRate) * 2;
    int64_t carry = 0;
    size_t at = 0;
    for (size_t i = fraction.size(); i-- > 0; at++) {
        const int64_t v = fraction[i] * factor + carry;
        product[at] = int(v % 10);
        carry = v / 10;
    }
    for (; carry; at++) {
        product[at] = int(carry % 10);
        carry /= 10;
    }
    // Digits at positions k and up are the integer part of f x 2 x rate / 10^k.
    int64_t twice = 0; // floor(f x 2 x rate), below 2 x rate
    for (size_t i = at; i-- > fraction.size();) twice = twice * 10 + product[i];
    const int64_t part = (twice + 1) / 2; // floor(f x rate + 1/2)
    frames = whole >= saturated / mixRate ? saturated : whole * mixRate + part;
    value = double(frames) / mixRate;
    return true;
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
    int64_t frames = -1;                 // --seconds in whole frames
    int64_t maxFrames = 1200 * 44100;    // --max-seconds in whole frames
    const char* secondsText = "1200"; // as given, of the one in force
    const char* positions = nullptr;
    int rules = ESCAPEMENT_RULES_TRACKER;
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

// The frames of a render to the song's end (capped at --max-seconds),
// found before rendering for an output that cannot be rewound.
int64_t framesToTheEnd(escapement_player* player, const Options& options) {
    const double length = escapement_length(player, options.maxSeconds);
    return length < 0 ? options.maxFrames : std::llround(length * mixRate);
}

// Renders `frames` frames from the song's start (the player is just opened), block by block; writes them
// and the positions when asked. Returns the frames produced.
// With `toTheEnd`, the render stops at the song's end, within `frames`.
int64_t render(escapement_player* player, int64_t frames, bool toTheEnd, std::FILE* out, std::FILE* positions, bool progress) {
    escapement_stop_at_end(player, toTheEnd);
    GatheredFrames wav(out);
    int64_t done = 0;
    for (int64_t block = 0; done < frames; block++) {
        const int64_t asked = frames - done < blockFrames ? frames - done : blockFrames; // a block cut short is the last
        const int64_t take = escapement_render(player, wav.next(), long(asked), ESCAPEMENT_INT16, mixRate);
        if (take <= 0) break; // the song's end
        wav.keep(take);
        if (positions) {
            escapement_position at;
            escapement_get_position(player, &at);
            // The block starts `done` frames into the output: done / 44.1 ms, rounded to 1/1000 ms.
            const int64_t micro = (done * 2000000 + mixRate) / (2 * mixRate);
            std::fprintf(positions, "%lld %d %d %ld %lld.%03lld\n", (long long)block, at.order & 255, at.row & 255, at.clock_ms,
                         (long long)(micro / 1000), (long long)(micro % 1000));
        }
        done += take;
        if (progress && (block % 50 == 0 || done >= frames || take < asked)) {
            const int width = toTheEnd ? int(double(done) / mixRate / 10.0) % 31 : int(30.0 * double(done) / double(frames > 0 ? frames : 1));
            std::fprintf(stderr, "\r[%-30s] %8.1f s", std::string(size_t(width), '#').c_str(), double(done) / mixRate);
        }
    }
    if (out) wav.flush();
    if (progress) std::fprintf(stderr, "\n");
    return done;
}

// What a path names, to tell whether two paths are one file or one stream:
// the file's identity when it exists (a character device by the device it
// names, so /dev/stdout and /dev/tty meet the terminal itself), else its
// directory's identity and its name.
struct PathIdentity {
    bool exists = false;
    bool regular = false;
    mode_t kind = 0;   // S_IFMT bits of what exists
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // last component, for a file that does not exist
};

PathIdentity identityOf(const struct stat& st) {
    PathIdentity id;
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.kind = st.st_mode & S_IFMT;
    id.device = S_ISCHR(st.st_mode) ? st.st_rdev : st.st_dev;
    id.inode = S_ISCHR(st.st_mode) ? 0 : st.st_ino;
    return id;
}

PathIdentity identify(const std::string& path) {
    PathIdentity id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return identityOf(st);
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
    return a.exists == b.exists && a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

// The temporary files in the making, for the signal handler: it removes
// them and ends the program as the signal would have.
constexpr int pendingSlots = 2;
char pendingNames[pendingSlots][PATH_MAX + 1];
volatile sig_atomic_t pendingUsed[pendingSlots];

int holdPending(const char* name) {
    for (int i = 0; i < pendingSlots; i++) {
        if (pendingUsed[i]) continue;
        std::strncpy(pendingNames[i], name, PATH_MAX);
        pendingNames[i][PATH_MAX] = '\0';
        pendingUsed[i] = 1;
        return i;
    }
    return -1;
}

void releasePending(int slot) {
    if (slot >= 0) pendingUsed[slot] = 0;
}

extern "C" void removePendingAndEnd(int signal) {
    for (int i = 0; i < pendingSlots; i++)
        if (pendingUsed[i]) ::unlink(pendingNames[i]);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void removeTemporariesOnSignals() {
    struct sigaction action {};
    action.sa_handler = removePendingAndEnd;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored by whoever started the program stays ignored.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

// An output file written under a temporary name beside its target and
// renamed onto it on success; a target that is not a regular file (a device,
// a pipe) is written directly.
struct OutputFile {
    std::string target;   // the path written at the end (symbolic links followed)
    std::string temporary;
    std::FILE* file = nullptr;
    bool direct = false;
    int pending = -1;     // slot of the temporary name for the signal handler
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
        // No signal between creating the file and noting its name.
        sigset_t block, old;
        sigemptyset(&block);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, s);
        ::sigprocmask(SIG_BLOCK, &block, &old);
        const int fd = ::mkstemp(name.data());
        if (fd >= 0) pending = holdPending(name.data());
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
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
        releasePending(pending);
        pending = -1;
        temporary.clear();
        return true;
    }
    void discard() {
        if (file && file != stdout) std::fclose(file);
        file = nullptr;
        if (!temporary.empty()) std::remove(temporary.c_str());
        releasePending(pending);
        pending = -1;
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
            std::printf("mixer: %s (ESCAPEMENT_SIMD=sse2 forces the baseline)\n", escapement_mixer());
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            std::printf("xmrender %s\n", ESCAPEMENT_VERSION);
            return 0;
        } else if (!std::strcmp(a, "--quiet") || !std::strcmp(a, "-q")) {
            options.quiet = true;
        } else if (!std::strcmp(a, "--seconds") || !std::strcmp(a, "--max-seconds")) {
            if (i + 1 >= argc) return usageError("missing number after an option");
            double value;
            int64_t frames;
            if (!parseSeconds(argv[++i], value, frames)) return usageError((std::string("not a plain decimal number of seconds: '") + argv[i] + "'").c_str());
            (!std::strcmp(a, "--seconds") ? options.seconds : options.maxSeconds) = value;
            (!std::strcmp(a, "--seconds") ? options.frames : options.maxFrames) = frames;
            if (!std::strcmp(a, "--seconds") || options.seconds < 0) options.secondsText = argv[i];
        } else if (!std::strcmp(a, "--positions")) {
            if (i + 1 >= argc) return usageError("missing file after --positions");
            options.positions = argv[++i];
        } else if (!std::strcmp(a, "--rules")) {
            if (i + 1 >= argc) return usageError("missing rule set after --rules");
            const char* set = argv[++i];
            if (!std::strcmp(set, "tracker")) options.rules = ESCAPEMENT_RULES_TRACKER;
            else if (!std::strcmp(set, "intro")) options.rules = ESCAPEMENT_RULES_INTRO;
            else return usageError((std::string("unknown rule set '") + set + "' (intro or tracker)").c_str());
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
    if ((options.seconds >= 0 ? options.frames : options.maxFrames) > maxWavFrames) {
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
        if (::fstat(1, &st) == 0) output = identityOf(st);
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
        // The same file, or one stream (a pipe, a terminal, a device) that
        // would carry both texts interleaved.
        if ((!toStdout || output.exists) && sameFile(output, positions)) {
            std::fprintf(stderr, "xmrender: the positions file %s is the output %s\n", options.positions, options.output);
            return 2;
        }
    }

    escapement_error error;
    escapement_player* player = escapement_open_file(options.input, options.rules, &error);
    if (!player) {
        std::fprintf(stderr, "%s: %s\n", options.input, error.reason);
        return 1;
    }

    removeTemporariesOnSignals();
    OutputFile wav, positions;
    if (!wav.open(options.output, toStdout)) {
        escapement_free(player);
        return failed(options.output, wav.error);
    }
    if (options.positions && !positions.open(options.positions, false)) {
        wav.discard();
        escapement_free(player);
        return failed(options.positions, positions.error);
    }
    const bool progress = !options.quiet && isatty(2);
    bool seekable = std::fseek(wav.file, 0, SEEK_SET) == 0;
#if defined(__EMSCRIPTEN__)
    // WebAssembly's runtime seeks on a pipe and then appends: only a regular file is rewound.
    if (toStdout && !output.regular) seekable = false;
#endif
    const bool toTheEnd = options.seconds < 0 && seekable; // the header is written again at the end
    const int64_t frames = options.seconds >= 0 ? options.frames : seekable ? options.maxFrames : framesToTheEnd(player, options);

    unsigned char header[44];
    wavHeader(header, toTheEnd ? 0 : uint64_t(frames));
    std::fwrite(header, 1, 44, wav.file);
    int64_t written = render(player, frames, toTheEnd, wav.file, positions.file, progress);
    if (seekable && std::fseek(wav.file, 0, SEEK_SET) == 0) {
        wavHeader(header, uint64_t(written));
        std::fwrite(header, 1, 44, wav.file);
    }
    escapement_free(player);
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
