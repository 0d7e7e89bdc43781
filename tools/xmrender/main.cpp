// xmrender: renders an XM or MOD module to a stereo WAV file through the
// player's C interface (escapement/player.h), whose frames are those the
// intro plays; or prints the module's facts and length without rendering.
#include <escapement/player.h>

#include "tools/common/wav_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <algorithm>
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/mman.h>
#endif

namespace {
constexpr int32_t blockFrames = 884; // the player's blocks of 20 ms

const char* usageText =
    "usage: xmrender [options] INPUT OUTPUT.wav\n"
    "       xmrender --info [--json] [--audible] [options] INPUT\n"
    "Renders an XM or MOD module (told apart by its contents) to a stereo WAV file, 16-bit at\n"
    "44100 Hz unless told otherwise ('-' as OUTPUT: standard output). By default it renders until\n"
    "the song ends: the order list wraps to its restart position, or a jump or break leads back to\n"
    "a row already played (pattern-loop repeats are no end); under the tracker's rules a row\n"
    "already played ends it only when the player comes back to the same state (order, row and\n"
    "every channel's pattern loop), so an endless loop ends after its first repeat. The WAV is\n"
    "written beside OUTPUT under a temporary name and takes OUTPUT's name only when the render\n"
    "succeeded; so are the positions and events files. A symbolic link is followed (the file it\n"
    "names is replaced, the link stays), a device or pipe is written directly.\n"
    "options:\n"
    "  --seconds N         render exactly N seconds (plain decimal of any length: 90, 2.5,\n"
    "                      0.8018140589569161), rounded to the nearest whole frame\n"
    "  --max-seconds N     stop after N seconds at most when rendering to the end (default 1200)\n"
    "                      A WAV holds 24347 seconds at most (16-bit at 44100 Hz); a longer\n"
    "                      render is refused.\n"
    "  --rate N            frames a second, 8000 to 192000 (default 44100), rendered natively\n"
    "  --format F          s16 (default), s24 (24-bit, from the unrounded mix) or f32 (32-bit\n"
    "                      float, 1.0 full scale, unclipped)\n"
    "  --loops N           the song N times in all (default 1): each return to a row already\n"
    "                      played leads on from there, and the N-th is the end\n"
    "  --start ORDER[:ROW] start where the song first plays row ROW (default 0) of order position\n"
    "                      ORDER (from 0); the song is played silently up to there, so the\n"
    "                      output is the full render's from that frame on, sample for sample\n"
    "  --start-seconds S   start S seconds into the song, likewise (plain decimal)\n"
    "  --mute LIST         silence channels (from 1; a list of numbers and ranges: 1,3-5)\n"
    "  --solo LIST         silence every channel but these\n"
    "  --positions FILE    write one line per 20-ms block of 884 frames, five columns:\n"
    "                        1 block index, from 0\n"
    "                        2 order position and 3 row at the block's end\n"
    "                        4 the player's own song clock in ms (it truncates each mixed run\n"
    "                          to whole ms, so it falls behind the audio)\n"
    "                        5 the block's start time in the rendered output, in ms with three\n"
    "                          decimals (block index x 884 / the rate in kHz: 44.1)\n"
    "                      With --start the lines are the full render's from the block holding\n"
    "                      the first frame on (their index and times those of the full render).\n"
    "  --events FILE       one line per row start and per note start, at the output frame where\n"
    "                      it is heard, tab-separated under a header line: frame, seconds, kind\n"
    "                      (row or note), order, row, tick, channel (from 1), note (C-4, off),\n"
    "                      instrument, volume column and parameter in hexadecimal, effect letter\n"
    "                      ('-' where a row has none of these)\n"
    "  --events-json FILE  the same as a JSON array, one object a line\n"
    "  --stems DIR         also one WAV per channel that plays anything, in DIR (made when\n"
    "                      missing), named by number and the instruments it plays\n"
    "                      (03-bass+strings.wav), each as long as the mix, rendered in parallel\n"
    "                      threads. 16- and 24-bit stems carry each value's rounding on to the\n"
    "                      next channel's, so their sum is the mix within 1 on every value; f32\n"
    "                      stems add up to the mix as closely as float addition allows (within\n"
    "                      4 x channels x 2^-24 of the sum of their magnitudes: two voices a\n"
    "                      channel, added in another order)\n"
    "  --cues              a labelled cue point in the WAV at each order's first row (\"order 3\")\n"
    "  --info              print the module's facts and its length (found without mixing, at the\n"
    "                      rate and loops given) and render nothing: title, format, tracker,\n"
    "                      channels, orders and restart, patterns, instruments and samples with\n"
    "                      names and lengths, frequency table, initial speed and tempo, where it\n"
    "                      loops back to\n"
    "  --json              with --info: the same as one JSON object (the README gives its shape)\n"
    "  --audible           with --info: the audible end too (the last frame that is not silent,\n"
    "                      which needs a render)\n"
    "  --rules SET         the playback rules: tracker (default) plays the file as its tracker\n"
    "                      did (FastTracker 2 for XM, ProTracker for MOD); intro plays it as the\n"
    "                      intro's engine does. The positions follow the rules used.\n"
    "  --quiet             no progress bar\n"
    "  --version           the version\n"
    "  --help              this text\n"
    "exit status: 0 done, 1 unreadable or bad module (or unwritable output), 2 bad usage\n"
    "(also: an output, positions or events file that is the input or each other, or the same pipe\n"
    "or device, a render longer than a WAV holds)\n"
    "Ended by SIGINT, SIGTERM or SIGHUP, it removes its temporary files and keeps the old outputs.\n";

// A bad value or option: one line, and the usage status.
int usageError(const std::string& message) {
    std::fprintf(stderr, "xmrender: %s\n", message.c_str());
    return 2;
}

// Plain decimal only: digits with an optional fraction ("90", "2.5", ".5"),
// of any length; no sign, spaces, exponent, hexadecimal, infinity or NaN.
// The frames are N x rate rounded to the nearest whole frame (a half
// rounds up), worked out on the digits themselves so that no length of
// fraction is lost; a number past any render's length saturates.
bool parseSeconds(const char* text, int64_t rate, double& value, int64_t& frames) {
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
    const int64_t factor = rate * 2;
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
    frames = whole >= saturated / rate ? saturated : whole * rate + part;
    value = double(frames) / double(rate);
    return true;
}

// A whole number from `low` to `high`, digits only.
bool parseCount(const std::string& text, long low, long high, long& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::atol(text.c_str());
    return value >= low && value <= high;
}

// Channels from 1: "1,3-5". Bit c - 1 of the mask for channel c.
bool parseChannels(const std::string& text, uint32_t& mask) {
    mask = 0;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t dash = item.find('-');
        long first, last;
        if (!parseCount(item.substr(0, dash), 1, 32, first)) return false;
        last = first;
        if (dash != std::string::npos && (!parseCount(item.substr(dash + 1), 1, 32, last) || last < first)) return false;
        for (long c = first; c <= last; c++) mask |= uint32_t(1) << (c - 1);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

struct Options {
    const char* secondsText = nullptr;    // --seconds as given
    const char* maxSecondsText = "1200";
    const char* startSecondsText = nullptr;
    int64_t frames = -1;                  // --seconds in whole frames
    int64_t maxFrames = 0;                // --max-seconds in whole frames
    int64_t startFrames = 0;              // --start-seconds in whole frames
    double maxSeconds = 1200;
    int startOrder = -1, startRow = 0;    // --start
    long rate = ESCAPEMENT_RATE;
    WavFormat format = WavFormat::s16;
    long loops = 1;
    uint32_t mute = 0, solo = 0;          // bit c: channel c + 1
    const char* positions = nullptr;
    const char* events = nullptr;
    bool eventsJson = false;
    const char* stems = nullptr;          // the folder of the stems
    bool cues = false;
    bool info = false, json = false, audible = false;
    int rules = ESCAPEMENT_RULES_TRACKER;
    bool quiet = false;
    const char* input = nullptr;
    const char* output = nullptr;
};

// Reads the command line into `options`; -1 to go on, or the status to end with.
int parseOptions(int argc, char** argv, Options& options) {
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool takesValue = a == "--seconds" || a == "--max-seconds" || a == "--positions" || a == "--rules" || a == "--rate" ||
                                a == "--format" || a == "--loops" || a == "--start" || a == "--start-seconds" || a == "--mute" ||
                                a == "--solo" || a == "--events" || a == "--events-json" || a == "--stems";
        if (takesValue && i + 1 >= argc) return usageError("missing value after " + a);
        const char* value = takesValue ? argv[++i] : nullptr;
        long count;
        if (a == "--help" || a == "-h") {
            std::fputs(usageText, stdout);
            std::printf("mixer: %s (ESCAPEMENT_SIMD=sse2 forces the baseline)\n", escapement_mixer());
            return 0;
        } else if (a == "--version") {
            std::printf("xmrender %s\n", ESCAPEMENT_VERSION);
            return 0;
        } else if (a == "--quiet" || a == "-q") {
            options.quiet = true;
        } else if (a == "--seconds") {
            options.secondsText = value;
        } else if (a == "--max-seconds") {
            options.maxSecondsText = value;
        } else if (a == "--start-seconds") {
            options.startSecondsText = value;
        } else if (a == "--positions") {
            options.positions = value;
        } else if (a == "--events" || a == "--events-json") {
            options.events = value;
            options.eventsJson = a == "--events-json";
        } else if (a == "--rules") {
            if (!std::strcmp(value, "tracker")) options.rules = ESCAPEMENT_RULES_TRACKER;
            else if (!std::strcmp(value, "intro")) options.rules = ESCAPEMENT_RULES_INTRO;
            else return usageError(std::string("unknown rule set '") + value + "' (intro or tracker)");
        } else if (a == "--rate") {
            if (!parseCount(value, ESCAPEMENT_RATE_MIN, ESCAPEMENT_RATE_MAX, count))
                return usageError(std::string("not a rate from 8000 to 192000: '") + value + "'");
            options.rate = count;
        } else if (a == "--format") {
            if (!wavFormatNamed(value, options.format)) return usageError(std::string("unknown format '") + value + "' (s16, s24 or f32)");
        } else if (a == "--loops") {
            if (!parseCount(value, 1, 1000000, count)) return usageError(std::string("not a count of loops from 1: '") + value + "'");
            options.loops = count;
        } else if (a == "--start") {
            const std::string text = value;
            const size_t colon = text.find(':');
            long order, row = 0;
            if (!parseCount(text.substr(0, colon), 0, 255, order) ||
                (colon != std::string::npos && !parseCount(text.substr(colon + 1), 0, 255, row)))
                return usageError("not an order and row: '" + text + "' (ORDER or ORDER:ROW, from 0)");
            options.startOrder = int(order);
            options.startRow = int(row);
        } else if (a == "--mute" || a == "--solo") {
            if (!parseChannels(value, a == "--mute" ? options.mute : options.solo))
                return usageError(std::string("not a list of channels from 1 to 32: '") + value + "' (like 1,3-5)");
        } else if (a == "--stems") {
            options.stems = value;
        } else if (a == "--cues") {
            options.cues = true;
        } else if (a == "--info") {
            options.info = true;
        } else if (a == "--json") {
            options.json = true;
        } else if (a == "--audible") {
            options.audible = true;
        } else if (a[0] == '-' && a.size() > 1) {
            return usageError("unknown option " + a);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (options.info ? files.size() != 1 : files.size() != 2)
        return usageError(options.info ? "--info needs one input module" : "need an input module and an output file");
    if ((options.json || options.audible) && !options.info) return usageError("--json and --audible go with --info");
    if (options.startOrder >= 0 && options.startSecondsText) return usageError("--start and --start-seconds are one start: give one");
    if (options.mute && options.solo) return usageError("--mute and --solo are one choice: give one");
    options.input = files[0];
    options.output = files.size() > 1 ? files[1] : nullptr;
    // The numbers of seconds count frames of the rate in force.
    double seconds;
    if (options.secondsText && !parseSeconds(options.secondsText, options.rate, seconds, options.frames))
        return usageError(std::string("not a plain decimal number of seconds: '") + options.secondsText + "'");
    if (!parseSeconds(options.maxSecondsText, options.rate, options.maxSeconds, options.maxFrames))
        return usageError(std::string("not a plain decimal number of seconds: '") + options.maxSecondsText + "'");
    if (options.startSecondsText && !parseSeconds(options.startSecondsText, options.rate, seconds, options.startFrames))
        return usageError(std::string("not a plain decimal number of seconds: '") + options.startSecondsText + "'");
    return -1;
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
constexpr int pendingSlots = 40; // the outputs, the positions, the events and the stems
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

// --- the module's facts ---

// What the file says of itself beyond the player's facts: its format with
// the version or signature, and the tracker that wrote it where it says so.
struct FileHead {
    std::string format;  // "XM 1.04", "MOD M.K.", "MOD (15 samples)"
    std::string tracker; // as the file names it, or as the signature tells
};

std::string trimmed(const unsigned char* bytes, size_t size) {
    std::string text;
    for (size_t i = 0; i < size && bytes[i]; i++) text += bytes[i] >= 32 && bytes[i] < 127 ? char(bytes[i]) : '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

FileHead readHead(const char* path, int format) {
    FileHead head;
    unsigned char bytes[1084] = {};
    size_t size = 0;
    if (std::FILE* file = std::fopen(path, "rb")) {
        size = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    if (format == ESCAPEMENT_FORMAT_XM) {
        char version[16];
        std::snprintf(version, sizeof version, "%d.%02d", bytes[59], bytes[58]);
        head.format = std::string("XM ") + version;
        head.tracker = size >= 58 ? trimmed(bytes + 38, 20) : "";
        return head;
    }
    const std::string signature = size >= 1084 ? trimmed(bytes + 1080, 4) : "";
    const bool named = signature.size() == 4;
    head.format = named ? "MOD " + signature : "MOD (15 samples)";
    if (!named) head.tracker = "Soundtracker";
    else if (signature == "M.K." || signature == "M!K!" || signature == "M&K!") head.tracker = "ProTracker";
    else if (signature.compare(0, 3, "FLT") == 0 || signature.compare(0, 3, "EXO") == 0) head.tracker = "StarTrekker";
    else if (signature.compare(1, 3, "CHN") == 0 || signature.compare(2, 2, "CH") == 0) head.tracker = "FastTracker";
    return head;
}

// A name as a module stores it, less the spaces trackers pad names with.
std::string shownName(const char* name) {
    std::string text = name;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += std::string("\\") + char(c);
        else if (c < 32 || c >= 127) { // the module's bytes as the code points of their values: valid JSON
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else out += char(c);
    }
    return out + "\"";
}

// The last frame that is not silent, plus one: the song rendered to its end.
int64_t audibleEnd(escapement_player* player, const Options& options) {
    escapement_stop_at_end(player, 1);
    std::vector<int16_t> block(size_t(blockFrames) * 2);
    int64_t done = 0, end = 0;
    for (;;) {
        const long asked = long(options.maxFrames - done < blockFrames ? options.maxFrames - done : blockFrames);
        if (asked <= 0) break;
        const long take = escapement_render(player, block.data(), asked, ESCAPEMENT_INT16, options.rate);
        if (take <= 0) break;
        for (long i = 0; i < 2 * take; i++)
            if (block[size_t(i)] != 0) end = done + i / 2 + 1;
        done += take;
    }
    return end;
}

int printInfo(escapement_player* player, const Options& options) {
    const FileHead head = readHead(options.input, escapement_format(player));
    const double length = escapement_length(player, options.maxSeconds);
    int loopOrder = -1, loopRow = -1;
    const bool loops = escapement_loop_target(player, options.maxSeconds, &loopOrder, &loopRow) == ESCAPEMENT_OK;
    const int64_t lengthFrames = length < 0 ? -1 : std::llround(length * double(options.rate));
    const int64_t audible = options.audible ? audibleEnd(player, options) : -1;
    const bool json = options.json;
    const char* rules = options.rules == ESCAPEMENT_RULES_TRACKER ? "tracker" : "intro";
    const char* frequencies = escapement_linear_frequencies(player) ? "linear" : "amiga";
    if (json) {
        std::printf("{\n  \"title\": %s,\n  \"format\": %s,\n  \"tracker\": %s,\n", jsonString(shownName(escapement_title(player))).c_str(),
                    jsonString(head.format).c_str(), jsonString(head.tracker).c_str());
        std::printf("  \"channels\": %d,\n  \"orders\": %d,\n  \"restart\": %d,\n  \"patterns\": %d,\n", escapement_channels(player),
                    escapement_orders(player), escapement_restart_position(player), escapement_patterns(player));
        std::printf("  \"frequencies\": \"%s\",\n  \"speed\": %d,\n  \"tempo\": %d,\n  \"rules\": \"%s\",\n  \"rate\": %ld,\n  \"loops\": %ld,\n",
                    frequencies, escapement_initial_speed(player), escapement_initial_tempo(player), rules, options.rate, options.loops);
        if (length < 0) std::printf("  \"length\": null,\n");
        else std::printf("  \"length\": {\"seconds\": %.6f, \"frames\": %lld},\n", length, (long long)lengthFrames);
        if (!loops) std::printf("  \"loop\": null,\n");
        else std::printf("  \"loop\": {\"order\": %d, \"row\": %d},\n", loopOrder, loopRow);
        if (!options.audible) std::printf("  \"audible_end\": null,\n");
        else std::printf("  \"audible_end\": {\"seconds\": %.6f, \"frames\": %lld},\n", double(audible) / double(options.rate), (long long)audible);
        std::printf("  \"instruments\": [");
        for (int i = 0; i < escapement_instruments(player); i++) {
            std::printf("%s\n    {\"number\": %d, \"name\": %s, \"samples\": [", i ? "," : "", i + 1,
                        jsonString(shownName(escapement_instrument_name(player, i))).c_str());
            for (int s = 0; s < escapement_samples(player, i); s++)
                std::printf("%s{\"number\": %d, \"name\": %s, \"length\": %ld, \"loop_length\": %ld}", s ? ", " : "", s + 1,
                            jsonString(shownName(escapement_sample_name(player, i, s))).c_str(), escapement_sample_length(player, i, s),
                            escapement_sample_loop_length(player, i, s));
            std::printf("]}");
        }
        std::printf("\n  ]\n}\n");
        return 0;
    }
    std::printf("title        %s\nformat       %s\ntracker      %s\n", shownName(escapement_title(player)).c_str(), head.format.c_str(), head.tracker.c_str());
    std::printf("channels     %d\norders       %d (restart at %d)\npatterns     %d\ninstruments  %d\n", escapement_channels(player),
                escapement_orders(player), escapement_restart_position(player), escapement_patterns(player), escapement_instruments(player));
    std::printf("frequencies  %s\nspeed        %d\ntempo        %d\nrules        %s\n", frequencies, escapement_initial_speed(player),
                escapement_initial_tempo(player), rules);
    if (length < 0) std::printf("length       none within %s s\n", options.maxSecondsText);
    else std::printf("length       %.3f s (%lld frames at %ld Hz%s)\n", length, (long long)lengthFrames, options.rate,
                     options.loops > 1 ? (", " + std::to_string(options.loops) + " times through").c_str() : "");
    if (loops) std::printf("loops to     order %d row %d\n", loopOrder, loopRow);
    else std::printf("loops to     -\n");
    if (options.audible) std::printf("audible end  %.3f s (%lld frames)\n", double(audible) / double(options.rate), (long long)audible);
    for (int i = 0; i < escapement_instruments(player); i++) {
        std::printf("instrument %3d  %s\n", i + 1, shownName(escapement_instrument_name(player, i)).c_str());
        for (int s = 0; s < escapement_samples(player, i); s++) {
            const long loop = escapement_sample_loop_length(player, i, s);
            std::printf("  sample %3d  %-22s  %ld frames", s + 1, shownName(escapement_sample_name(player, i, s)).c_str(), escapement_sample_length(player, i, s));
            if (loop) std::printf(", loop of %ld", loop);
            std::printf("\n");
        }
    }
    return 0;
}

// --- the render ---

// A row start or a note start as heard.
struct Event {
    int64_t frame;      // in the player's frames since the open
    int order, row, tick;
    int channel;        // from 0; -1 for a row start
    escapement_cell cell;
};

// What the tick handler gathers while the song plays.
struct Watcher {
    std::vector<Event> events;
    bool wanted = false;        // events (or cues) asked for
    int startOrder = -1, startRow = 0;
    int64_t startFrame = -1;    // where --start is first heard
    int speed = 0;
};

bool startsTonePortamento(const escapement_cell& c) {
    return c.effect == 0x3 || c.effect == 0x5 || c.volume >= 0xF0;
}

extern "C" void watchTick(void* context, const escapement_tick* tick) {
    Watcher& w = *static_cast<Watcher*>(context);
    const int64_t frame = int64_t(tick->frame);
    if (w.startFrame < 0 && tick->tick == 0 && tick->order == w.startOrder && tick->row == w.startRow) w.startFrame = frame;
    if (!w.wanted) return;
    if (tick->tick == 0) w.events.push_back(Event{frame, tick->order, tick->row, 0, -1, {}});
    for (int c = 0; c < tick->channels; c++) {
        const escapement_cell& cell = tick->cells[c];
        if (cell.note < 1 || cell.note > 96 || startsTonePortamento(cell)) continue;
        // A note delay (E D x) holds the note to tick x.
        const int delay = cell.effect == 0xE && (cell.parameter >> 4) == 0xD ? cell.parameter & 15 : 0;
        if (tick->tick == delay) w.events.push_back(Event{frame, tick->order, tick->row, tick->tick, c, cell});
    }
}

std::string noteName(int note) {
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 97) return "off";
    if (note < 1 || note > 96) return "-";
    return names[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

char effectLetter(int effect) { return effect < 10 ? char('0' + effect) : effect < 36 ? char('A' + effect - 10) : '?'; }

// The events heard in output frames [0, frames): `skip` player frames come before the output.
void writeEvents(std::FILE* out, const std::vector<Event>& events, int64_t skip, int64_t frames, long rate, bool json) {
    if (json) std::fputs("[", out);
    else std::fputs("frame\tseconds\tkind\torder\trow\ttick\tchannel\tnote\tinstrument\tvolume\teffect\tparameter\n", out);
    bool first = true;
    for (const Event& e : events) {
        const int64_t at = e.frame - skip;
        if (at < 0 || at >= frames) continue;
        const double seconds = double(at) / double(rate);
        const bool row = e.channel < 0;
        if (json) {
            std::fprintf(out, "%s\n{\"frame\": %lld, \"seconds\": %.6f, \"kind\": \"%s\", \"order\": %d, \"row\": %d, \"tick\": %d", first ? "" : ",",
                         (long long)at, seconds, row ? "row" : "note", e.order, e.row, e.tick);
            if (!row)
                std::fprintf(out, ", \"channel\": %d, \"note\": %d, \"instrument\": %d, \"volume\": %d, \"effect\": \"%c\", \"parameter\": %d",
                             e.channel + 1, e.cell.note, e.cell.instrument, e.cell.volume, effectLetter(e.cell.effect), e.cell.parameter);
            std::fputs("}", out);
        } else if (row) {
            std::fprintf(out, "%lld\t%.6f\trow\t%d\t%d\t%d\t-\t-\t-\t-\t-\t-\n", (long long)at, seconds, e.order, e.row, e.tick);
        } else {
            std::fprintf(out, "%lld\t%.6f\tnote\t%d\t%d\t%d\t%d\t%s\t%d\t%02X\t%c\t%02X\n", (long long)at, seconds, e.order, e.row, e.tick,
                         e.channel + 1, noteName(e.cell.note).c_str(), e.cell.instrument, e.cell.volume, effectLetter(e.cell.effect),
                         e.cell.parameter);
        }
        first = false;
    }
    if (json) std::fputs("\n]\n", out);
}

// A cue at the first row of each order position the output reaches.
std::vector<WavCue> orderCues(const std::vector<Event>& events, int64_t skip, int64_t frames) {
    std::vector<WavCue> cues;
    int lastOrder = -1;
    for (const Event& e : events) {
        if (e.channel >= 0) continue;
        const int64_t at = e.frame - skip;
        const bool entered = e.row == 0 && e.order != lastOrder;
        lastOrder = e.order;
        if (entered && at >= 0 && at < frames) cues.push_back(WavCue{uint32_t(at), "order " + std::to_string(e.order)});
    }
    return cues;
}

// The WAV's bytes, gathered over many blocks and written at once: the
// kernel's cost of a write goes mostly by call and by run of pages, which one
// block at a time (3.5 KB) would pay fifty times a second of audio.
struct GatheredBytes {
    static constexpr size_t limit = size_t(blockFrames) * 4 * 255; // 5 s of 16-bit audio
    std::FILE* out;
    std::vector<uint8_t> bytes;
    explicit GatheredBytes(std::FILE* file) : out(file) { bytes.reserve(limit + size_t(blockFrames) * 8); }
    uint8_t* grow(size_t n) {
        bytes.resize(bytes.size() + n);
        return bytes.data() + bytes.size() - n;
    }
    void kept() {
        if (bytes.size() >= limit) flush();
    }
    void flush() {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
        bytes.clear();
    }
};

struct RenderPlan {
    int64_t frames;        // output frames at most
    bool toTheEnd;         // stop where the song ends
    bool seekable;         // the header is written again at the end
    bool lengthUnknown;    // a pipe rendering to the end: the frames are the song's length less the start
    int64_t searchFrames;  // --start is looked for in the song's first frames only: to its end
};

struct RenderResult {
    int64_t written = 0;   // output frames
    int64_t skip = 0;      // player frames before the output
    bool started = true;   // --start was reached
};

// Renders from the song's start (the player just opened): the frames before
// the start silently, the rest into the WAV, with the positions. Blocks of the
// player's 884 frames throughout, so the positions are the full render's.
RenderResult render(escapement_player* player, const Options& options, RenderPlan plan, Watcher& watcher, std::FILE* out,
                    std::FILE* positions, bool progress) {
    RenderResult result;
    escapement_stop_at_end(player, plan.toTheEnd);
    const bool floats = options.format != WavFormat::s16;
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    std::vector<float> mix(size_t(blockFrames) * 2);
    GatheredBytes wav(out);
    const int frameBytes = wavBytesPerFrame(options.format);
    const bool byOrder = options.startOrder >= 0;
    int64_t skip = byOrder ? -1 : options.startFrames; // -1 until the start is heard
    int64_t stream = 0;                                // player frames taken
    bool headerDone = false;
    auto writeHeader = [&](int64_t frames) {
        const std::vector<uint8_t> header = wavHeader(options.format, uint32_t(options.rate), uint64_t(frames));
        std::fwrite(header.data(), 1, header.size(), out);
        headerDone = true;
    };
    for (int64_t block = 0;; block++) {
        if (skip >= 0 && result.written >= plan.frames) break;
        if (skip < 0 && stream >= plan.searchFrames) break; // the song ended without playing the start
        int64_t asked = blockFrames;
        if (skip >= 0 && stream + asked > skip + plan.frames) asked = skip + plan.frames - stream; // the last block, cut short
        const long take = escapement_render(player, floats ? static_cast<void*>(mix.data()) : pcm.data(), long(asked),
                                            floats ? ESCAPEMENT_FLOAT : ESCAPEMENT_INT16, options.rate);
        if (take <= 0) break; // the song's end
        if (skip < 0 && watcher.startFrame >= 0) skip = watcher.startFrame;
        if (skip >= 0 && stream + take > skip) {
            if (!headerDone) {
                if (plan.lengthUnknown) plan.frames = plan.frames > skip ? plan.frames - skip : 0;
                writeHeader(plan.seekable ? 0 : plan.frames);
            }
            int64_t from = skip > stream ? skip - stream : 0;
            int64_t n = take - from;
            if (n > plan.frames - result.written) n = plan.frames - result.written;
            if (n > 0 && out) {
                uint8_t* bytes = wav.grow(size_t(n) * size_t(frameBytes));
                if (floats) wavEncode(options.format, mix.data() + 2 * from, size_t(2 * n), bytes);
                else wavEncode16(pcm.data() + 2 * from, size_t(2 * n), bytes);
                wav.kept();
            }
            result.written += n > 0 ? n : 0;
            if (positions) {
                escapement_position at;
                escapement_get_position(player, &at);
                // The block starts `stream` frames into the song: stream / rate s, rounded to 1/1000 ms.
                const int64_t micro = (stream * 2000000 + options.rate) / (2 * options.rate);
                std::fprintf(positions, "%lld %d %d %ld %lld.%03lld\n", (long long)block, at.order & 255, at.row & 255, at.clock_ms,
                             (long long)(micro / 1000), (long long)(micro % 1000));
            }
        }
        stream += take;
        const int64_t done = result.written;
        if (progress && (block % 50 == 0 || done >= plan.frames || take < asked)) {
            const int width = plan.toTheEnd ? int(double(done) / double(options.rate) / 10.0) % 31
                                            : int(30.0 * double(done) / double(plan.frames > 0 ? plan.frames : 1));
            std::fprintf(stderr, "\r[%-30s] %8.1f s", std::string(size_t(width), '#').c_str(), double(done) / double(options.rate));
        }
        if (take < asked) break;
    }
    result.started = skip >= 0;
    result.skip = skip >= 0 ? skip : 0;
    if (!headerDone) writeHeader(plan.seekable ? 0 : result.written);
    if (out) wav.flush();
    if (progress) std::fprintf(stderr, "\n");
    return result;
}

// Nothing the user has may be written over by another of the files: 0, or
// the status to end with.
int checkPaths(const Options& options, bool toStdout, PathIdentity& output) {
    struct stat inputStat;
    if (::stat(options.input, &inputStat) != 0) return failed(options.input, errno);
    if (S_ISDIR(inputStat.st_mode)) return failed(options.input, EISDIR);
    if (options.info) return 0;
    const PathIdentity input = identify(options.input);
    output = identify(options.output);
    if (toStdout) {
        struct stat st;
        output = PathIdentity{};
        if (::fstat(1, &st) == 0) output = identityOf(st);
    }
    if (output.exists && output.regular && sameFile(input, output)) {
        std::fprintf(stderr, "xmrender: the output %s is the input %s\n", options.output, options.input);
        return 2;
    }
    struct Side {
        const char* what;
        const char* path;
    };
    const Side sides[] = {{"positions", options.positions}, {"events", options.events}};
    for (size_t i = 0; i < 2; i++) {
        if (!sides[i].path) continue;
        const PathIdentity side = identify(sides[i].path);
        if (sameFile(input, side)) {
            std::fprintf(stderr, "xmrender: the %s file %s is the input %s\n", sides[i].what, sides[i].path, options.input);
            return 2;
        }
        // The same file, or one stream (a pipe, a terminal, a device) that
        // would carry both texts interleaved.
        if ((!toStdout || output.exists) && sameFile(output, side)) {
            std::fprintf(stderr, "xmrender: the %s file %s is the output %s\n", sides[i].what, sides[i].path, options.output);
            return 2;
        }
        if (i == 1 && sides[0].path && sameFile(identify(sides[0].path), side)) {
            std::fprintf(stderr, "xmrender: the events file %s is the positions file %s\n", sides[1].path, sides[0].path);
            return 2;
        }
    }
    return 0;
}

// The render's longest output against what a WAV holds: 0, or the status to end with.
int checkWavLimit(const Options& options) {
    const uint64_t most = wavMaxFrames(options.format);
    const int64_t frames = options.secondsText ? options.frames : options.maxFrames;
    if (uint64_t(frames) <= most) return 0;
    std::fprintf(stderr, "xmrender: %s %s is longer than a WAV file holds (%.0f seconds at most)\n",
                 options.secondsText ? "--seconds" : "--max-seconds", options.secondsText ? options.secondsText : options.maxSecondsText,
                 std::floor(double(most) / double(options.rate)));
    return 2;
}

// Opens the module for its facts and length alone: a regular file is
// mapped, so that the pages of sample data the loader skips are never read.
escapement_player* openForFacts(const char* path, int rules, escapement_error* error) {
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        void* map = MAP_FAILED;
        size_t size = 0;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= (256 << 20)) { // larger: the file reader says why not
            size = size_t(st.st_size);
            map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        }
        ::close(fd);
        if (map != MAP_FAILED) {
            escapement_player* player = escapement_open_memory(map, size, rules | ESCAPEMENT_OPEN_FACTS, error);
            ::munmap(map, size);
            return player;
        }
    }
#endif
    return escapement_open_file(path, rules | ESCAPEMENT_OPEN_FACTS, error);
}

// Opens the module and sets it up as the options say (with `soloChannel`
// >= 0 that channel alone plays; with `factsOnly` for the facts and the
// length alone): null after a message.
escapement_player* openPlayer(const Options& options, int& status, int soloChannel = -1, bool factsOnly = false) {
    escapement_error error;
    const auto open = [&] {
        return factsOnly ? openForFacts(options.input, options.rules, &error) : escapement_open_file(options.input, options.rules, &error);
    };
    escapement_player* player = open();
    if (!player) {
        std::fprintf(stderr, "%s: %s\n", options.input, error.reason);
        status = 1;
        return nullptr;
    }
    if (options.startOrder >= 0) {
        // The seek only checks the place: the song is played from its start.
        const bool there = escapement_seek(player, options.startOrder, options.startRow) == ESCAPEMENT_OK;
        escapement_free(player);
        if (!there) {
            status = usageError("the song has no row " + std::to_string(options.startRow) + " at order position " +
                                std::to_string(options.startOrder));
            return nullptr;
        }
        player = open();
        if (!player) {
            std::fprintf(stderr, "%s: %s\n", options.input, error.reason);
            status = 1;
            return nullptr;
        }
    }
    const int channels = escapement_channels(player);
    const uint32_t chosen = options.mute | options.solo;
    if (channels < 32 && chosen >> channels) {
        status = usageError("the song has " + std::to_string(channels) + " channels: no channel " +
                            std::to_string(32 - __builtin_clz(chosen)));
        escapement_free(player);
        return nullptr;
    }
    for (int c = 0; c < channels && c < 32; c++) {
        const bool silent = soloChannel >= 0 ? c != soloChannel : options.solo ? !(options.solo >> c & 1) : (options.mute >> c & 1);
        if (silent) escapement_mute(player, c, 1);
    }
    escapement_set_loops(player, int(options.loops));
    // The rate counts the length's frames too.
    int16_t none[2];
    escapement_render(player, none, 0, ESCAPEMENT_INT16, options.rate);
    return player;
}

// --- stems: one WAV per channel ---

// One channel's player, handing out its output frames (those after the
// start) as floats.
struct StemSource {
    escapement_player* player = nullptr;
    int channel = 0;
    Watcher watcher;
    int64_t skip = -1;       // player frames before the output; -1 until the start is heard
    int64_t stream = 0;      // player frames taken
    int64_t written = 0;     // output frames handed out
    bool ended = false;
    std::vector<float> block = std::vector<float>(size_t(blockFrames) * 2);
    int64_t blockStart = 0, blockTake = 0; // the block in hand: its player frames
    bool audible = false;

    // Up to `n` output frames into `out`; fewer only at the song's end.
    int64_t next(float* out, int64_t n, long rate) {
        int64_t done = 0;
        while (done < n && !ended) {
            if (stream == blockStart + blockTake) {
                blockStart = stream;
                blockTake = escapement_render(player, block.data(), blockFrames, ESCAPEMENT_FLOAT, rate);
                if (blockTake <= 0) {
                    blockTake = 0;
                    ended = true;
                    break;
                }
                if (skip < 0 && watcher.startFrame >= 0) skip = watcher.startFrame;
            }
            const int64_t end = blockStart + blockTake;
            if (skip < 0 || end <= skip) {
                stream = end;
                continue;
            }
            if (stream < skip) stream = skip;
            int64_t k = end - stream;
            if (k > n - done) k = n - done;
            std::memcpy(out + 2 * done, block.data() + 2 * (stream - blockStart), size_t(k) * 2 * sizeof(float));
            stream += k;
            done += k;
        }
        written += done;
        return done;
    }
};

// The stem's file name: its channel's number and the names of the
// instruments its notes play, in the order first heard, as letters, digits
// and a few signs.
std::string stemName(const StemSource& stem, escapement_player* player) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", stem.channel + 1);
    std::string name = number;
    std::vector<int> seen;
    for (const Event& e : stem.watcher.events) {
        if (e.channel != stem.channel || e.frame < stem.skip || e.cell.instrument == 0) continue;
        bool known = false;
        for (int i : seen) known = known || i == e.cell.instrument;
        if (known) continue;
        seen.push_back(e.cell.instrument);
        std::string instrument;
        for (char c : std::string(escapement_instrument_name(player, e.cell.instrument - 1))) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            instrument += plain ? c : ' ';
        }
        // Runs of other characters become one underscore, none at the ends.
        std::string cleaned;
        for (size_t i = 0; i < instrument.size(); i++) {
            if (instrument[i] != ' ') cleaned += instrument[i];
            else if (!cleaned.empty() && cleaned.back() != '_') cleaned += '_';
        }
        while (!cleaned.empty() && cleaned.back() == '_') cleaned.pop_back();
        if (cleaned.empty() || name.size() + cleaned.size() > 64) continue;
        name += (name.size() == 2 ? "-" : "+") + cleaned;
    }
    return name + ".wav";
}

// Renders one WAV per channel that plays anything into `dir`, each as long
// as the mix (`frames` output frames), in threads (one player each). 16-
// and 24-bit stems carry each value's rounding on to the next channel's, so
// that the stems of a frame add up to the mix rounded once: within 1 of it.
int renderStems(const Options& options, const char* dir, int64_t frames, const PathIdentity& input) {
    struct stat st;
    if (::stat(dir, &st) != 0 && ::mkdir(dir, 0777) != 0) return failed(dir, errno);
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return failed(dir, ENOTDIR);
    int status = 0;
    escapement_player* facts = openPlayer(options, status, -1);
    if (!facts) return status;
    const int channels = escapement_channels(facts) < 32 ? escapement_channels(facts) : 32;
    std::vector<StemSource> stems;
    for (int c = 0; c < channels; c++) {
        const bool silenced = options.solo ? !(options.solo >> c & 1) : (options.mute >> c & 1);
        if (!silenced) stems.emplace_back().channel = c;
    }
    auto release = [&] {
        for (StemSource& stem : stems) escapement_free(stem.player);
        escapement_free(facts);
    };
    for (StemSource& stem : stems) {
        stem.player = openPlayer(options, status, stem.channel);
        if (!stem.player) {
            release();
            return status;
        }
        // As long as the mix, whatever the end rule would say.
        escapement_stop_at_end(stem.player, 0);
        stem.watcher.wanted = true;
        stem.watcher.startOrder = options.startOrder;
        stem.watcher.startRow = options.startRow;
        stem.skip = options.startOrder >= 0 ? -1 : options.startFrames;
        escapement_on_tick(stem.player, watchTick, &stem.watcher);
    }
    std::vector<OutputFile> files(stems.size());
    for (size_t i = 0; i < stems.size(); i++) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.wav", stems[i].channel + 1);
        if (!files[i].open(std::string(dir) + "/" + name, false)) {
            const int code = failed(std::string(dir) + "/" + name, files[i].error);
            for (OutputFile& f : files) f.discard();
            release();
            return code;
        }
        const std::vector<uint8_t> header = wavHeader(options.format, uint32_t(options.rate), uint64_t(frames));
        std::fwrite(header.data(), 1, header.size(), files[i].file);
    }
    // Chunks of 64 blocks: each thread renders its stems' chunk, then the
    // chunk is converted and written.
    constexpr int64_t chunkFrames = int64_t(blockFrames) * 64;
    std::vector<std::vector<float>> chunks(stems.size(), std::vector<float>(size_t(chunkFrames) * 2));
    std::vector<int64_t> got(stems.size());
#if defined(__EMSCRIPTEN__)
    const unsigned hardware = 1; // WebAssembly without shared memory has one thread
#else
    const unsigned hardware = std::thread::hardware_concurrency();
#endif
    const size_t workers = std::max<size_t>(1, std::min<size_t>(stems.size(), hardware ? hardware : 2));
    const int frameBytes = wavBytesPerFrame(options.format);
    std::vector<uint8_t> bytes(size_t(chunkFrames) * size_t(frameBytes));
    std::vector<double> partial(size_t(chunkFrames) * 2);
    const double scale = options.format == WavFormat::s24 ? 8388608.0 : 32768.0;
    for (int64_t done = 0; done < frames && !stems.empty();) {
        const int64_t want = frames - done < chunkFrames ? frames - done : chunkFrames;
        auto work = [&](size_t w) {
            for (size_t i = w; i < stems.size(); i += workers) {
                got[i] = stems[i].next(chunks[i].data(), want, options.rate);
                std::fill(chunks[i].begin() + long(2 * got[i]), chunks[i].begin() + long(2 * want), 0.0f);
            }
        };
        std::vector<std::thread> threads;
        if (workers == 1) work(0);
        for (size_t w = 0; w < workers && workers > 1; w++) {
            try {
                threads.emplace_back(work, w);
            } catch (const std::system_error&) {
                work(w); // no thread to be had: this one does the work
            }
        }
        for (std::thread& t : threads) t.join();
        int64_t n = 0;
        for (int64_t g : got) n = std::max(n, g);
        if (n == 0) break;
        std::fill(partial.begin(), partial.begin() + long(2 * n), 0.0);
        for (size_t i = 0; i < stems.size(); i++) {
            const float* values = chunks[i].data();
            for (int64_t k = 0; k < 2 * n && !stems[i].audible; k++) stems[i].audible = values[k] != 0.0f;
            if (options.format == WavFormat::f32) {
                wavEncode(options.format, values, size_t(2 * n), bytes.data());
            } else {
                // This stem's value: the rounded sum of the channels so far
                // less the rounded sum of those before it.
                const double top = scale - 1;
                uint8_t* out = bytes.data();
                for (int64_t k = 0; k < 2 * n; k++) {
                    auto rounded = [&](double v) {
                        v = std::nearbyint(v);
                        return v > top ? top : v < -scale ? -scale : v;
                    };
                    const double before = rounded(partial[size_t(k)]);
                    partial[size_t(k)] += double(values[k]) * scale;
                    const double value = std::max(-scale, std::min(top, rounded(partial[size_t(k)]) - before));
                    const uint32_t u = uint32_t(int32_t(value));
                    *out++ = uint8_t(u);
                    *out++ = uint8_t(u >> 8);
                    if (options.format == WavFormat::s24) *out++ = uint8_t(u >> 16);
                }
            }
            std::fwrite(bytes.data(), 1, size_t(n) * size_t(frameBytes), files[i].file);
        }
        done += n;
        if (n < want) break;
    }
    int code = 0;
    for (size_t i = 0; i < stems.size(); i++) {
        OutputFile& file = files[i];
        if (!stems[i].audible) {
            file.discard();
            continue;
        }
        const std::string target = std::string(dir) + "/" + stemName(stems[i], facts);
        if (!code && !file.finish()) code = failed(file.target, file.error);
        if (code) {
            file.discard();
            continue;
        }
        if (sameFile(input, identify(target))) {
            std::fprintf(stderr, "xmrender: the stem %s is the input %s\n", target.c_str(), options.input);
            file.discard();
            code = 2;
            continue;
        }
        file.target = target;
        if (!file.commit()) code = failed(target, file.error);
    }
    release();
    return code;
}

int renderToFiles(const Options& options) {
    const bool toStdout = !std::strcmp(options.output, "-");
    PathIdentity output;
    if (const int status = checkWavLimit(options)) return status;
    if (const int status = checkPaths(options, toStdout, output)) return status;
    int status = 0;
    escapement_player* player = openPlayer(options, status);
    if (!player) return status;

    removeTemporariesOnSignals();
    OutputFile wav, positions, events;
    auto discardAll = [&] {
        wav.discard();
        positions.discard();
        events.discard();
        escapement_free(player);
    };
    if (!wav.open(options.output, toStdout)) {
        discardAll();
        return failed(options.output, wav.error);
    }
    if (options.positions && !positions.open(options.positions, false)) {
        discardAll();
        return failed(options.positions, positions.error);
    }
    if (options.events && !events.open(options.events, false)) {
        discardAll();
        return failed(options.events, events.error);
    }
    const bool progress = !options.quiet && isatty(2);
    bool seekable = std::fseek(wav.file, 0, SEEK_SET) == 0;
#if defined(__EMSCRIPTEN__)
    // WebAssembly's runtime seeks on a pipe and then appends: only a regular file is rewound.
    if (toStdout && !output.regular) seekable = false;
#endif
    if (options.cues && !seekable) {
        discardAll();
        return usageError("--cues needs an output file that can be rewound, not a pipe");
    }
    RenderPlan plan{};
    plan.seekable = seekable;
    plan.toTheEnd = !options.secondsText && seekable;
    plan.lengthUnknown = !options.secondsText && !seekable;
    if (options.secondsText) plan.frames = options.frames;
    else if (seekable) plan.frames = options.maxFrames;
    else {
        // Found before rendering for an output that cannot be rewound.
        const double length = escapement_length(player, options.maxSeconds);
        plan.frames = length < 0 ? options.maxFrames : std::llround(length * double(options.rate));
    }
    plan.searchFrames = options.maxFrames;
    if (options.startOrder >= 0) {
        const double length = escapement_length(player, options.maxSeconds);
        if (length >= 0) plan.searchFrames = std::llround(length * double(options.rate));
    }
    Watcher watcher;
    watcher.wanted = options.events || options.cues;
    watcher.startOrder = options.startOrder;
    watcher.startRow = options.startRow;
    if (watcher.wanted || options.startOrder >= 0) escapement_on_tick(player, watchTick, &watcher);

    const RenderResult result = render(player, options, plan, watcher, wav.file, positions.file, progress);
    escapement_free(player);
    if (!result.started) {
        wav.discard();
        positions.discard();
        events.discard();
        return usageError("the song ends before it plays row " + std::to_string(options.startRow) + " of order position " +
                          std::to_string(options.startOrder));
    }
    const std::vector<WavCue> cues = options.cues ? orderCues(watcher.events, result.skip, result.written) : std::vector<WavCue>();
    if (!cues.empty()) {
        const std::vector<uint8_t> trailer = wavTrailer(options.format, uint64_t(result.written), cues);
        std::fwrite(trailer.data(), 1, trailer.size(), wav.file);
    }
    if (seekable && std::fseek(wav.file, 0, SEEK_SET) == 0) {
        const std::vector<uint8_t> header = wavHeader(options.format, uint32_t(options.rate), uint64_t(result.written), cues);
        std::fwrite(header.data(), 1, header.size(), wav.file);
    }
    if (options.events) writeEvents(events.file, watcher.events, result.skip, result.written, options.rate, options.eventsJson);

    const bool wavWritten = wav.finish();
    const bool positionsWritten = !options.positions || positions.finish();
    const bool eventsWritten = !options.events || events.finish();
    if (!wavWritten || !positionsWritten || !eventsWritten) {
        const int code = !wavWritten ? failed(wav.direct ? wav.target : options.output, wav.error)
                         : !positionsWritten ? failed(options.positions, positions.error)
                                             : failed(options.events, events.error);
        wav.discard();
        positions.discard();
        events.discard();
        return code;
    }
    if (!wav.commit()) {
        positions.discard();
        events.discard();
        return failed(options.output, wav.error);
    }
    if (options.positions && !positions.commit()) {
        events.discard();
        return failed(options.positions, positions.error);
    }
    if (options.events && !events.commit()) return failed(options.events, events.error);
    return options.stems ? renderStems(options, options.stems, result.written, identify(options.input)) : 0;
}

int printInfoOf(const Options& options) {
    PathIdentity none;
    if (const int status = checkPaths(options, false, none)) return status;
    int status = 0;
    // The facts and the length need no sample data; the audible end needs the sound.
    escapement_player* player = openPlayer(options, status, -1, !options.audible);
    if (!player) return status;
    status = printInfo(player, options);
    escapement_free(player);
    return status;
}
} // namespace

int main(int argc, char** argv) {
#if defined(__EMSCRIPTEN__)
    // WebAssembly's runtime starts with a mask of every permission bit: new files get the usual one.
    ::umask(022);
#endif
    Options options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    return options.info ? printInfoOf(options) : renderToFiles(options);
}
