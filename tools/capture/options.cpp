/*
 * Turns the command line into a CaptureOptions in two stages. A table gives each option its names,
 * its help text and a handler that checks a value and stores it in the struct; readOptions() works
 * through argv against that table, and optionsHelp() builds the option part of the usage text from
 * the same rows. parseCaptureOptions() then turns a reading problem into one line of error text,
 * or goes on to the rules that involve several options at once, which no single handler can judge
 * because options may come in any order.
 */
#include "tools/capture/options.h"
#include "platform/platform.h"
#include "tools/capture/video_encoder.h"
#include "tools/capture/key_option.h"
#include "tools/common/option_table.h"

#include <cstdlib>
#include <cstring>

// The null entry ends the list, and knownLayer() walks until it meets it. The names are written
// out again in the help and the error text of --off, so a change here has to be made there too.
const char* const layerNames[] = {"backdrop", "clockwork", "emblem", "letterbox", "noise",
                                  "scanlines", "ticker",    "pages",  nullptr};

namespace {
// Takes digits only, so signs, spaces and fractions are refused. At most six characters pass,
// which keeps the result within 0 to 999999 and atoi() clear of overflow: "0060" gives 60,
// "1000000" is refused. On failure `value` keeps what it had.
bool parseWhole(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::atoi(text.c_str());
    return true;
}

// The match is exact and minds case: "noise" is known, "Noise" is not.
bool knownLayer(const std::string& name) {
    for (const char* const* l = layerNames; *l; ++l)
        if (name == *l) return true;
    return false;
}

// Ends with the "options:" line because the rows from optionsHelp() are joined on directly after
// it.
const char* const usageHead =
    "usage: escapement-capture --times T1,T2,... --out DIR [options]\n"
    "       escapement-capture --video FILE.mp4|FILE.mkv [--from S] [--to S]\n"
    "                          [options]\n"
    "Runs the real show on a simulated clock, with the song through a virtual sound\n"
    "device that follows that clock, and writes chosen frames as PNG files, a video\n"
    "of a span, or both. The same arguments give the same frames and sound, byte\n"
    "for byte. It needs an X server ('xvfb-run -a' gives it one).\n"
    "Times are show seconds, from start-up: frame n is drawn at n / fps seconds and\n"
    "a time is taken at the nearest frame (at least frame 1). Numbers are plain\n"
    "decimals. Folders named in the options are made when missing.\n"
    "The video and the WAV file are written beside their target under a temporary\n"
    "name of their own (.FILE.XXXXXX), removed on failure or stop, and take the\n"
    "target's name when complete; a symbolic link is followed (the file it names\n"
    "is replaced, the link stays), a device or pipe is written directly.\n"
    "options:\n";
const char* const usageTail = "exit status: 0 done, 1 a file could not be written or the encode failed,\n"
                              "2 bad usage\n";

using Row = OptionRow<CaptureOptions>;
// What a handler returns for an accepted value; otherwise it returns the complaint to show. In the
// short handlers, `return o.out = v, ok;` assigns first and then yields this string.
const std::string ok;

// Seconds for --from, --to and --fade.
std::string secondsInto(double& seconds, const char* option, const char* v) {
    // The option's name is passed in so that three options can share the message: "--fade x" gives
    // "--fade wants seconds: not 'x'".
    return parseDecimal(v, seconds) ? ok : std::string(option) + " wants seconds: not '" + v + "'";
}

// Every option, in the order of --help; the workers' own last.
const Row table[] = {
    {"--times", nullptr, "T1,T2,...", "write the frames at these times as DIR/frame-T.png",
     [](CaptureOptions& o, const char* v) {
         o.times = splitList(v);
         // Cleared because a second --times replaces the first list. `times` and `seconds` must
         // stay the same length and in the same order, entry i of one being the parsed form of
         // entry i of the other.
         o.seconds.clear();
         for (const std::string& t : o.times) {
             double s = 0;
             if (!parseDecimal(t, s) || s <= 0) return "--times wants positive seconds, separated by commas: not '" + t + "'";
             o.seconds.push_back(s);
         }
         return ok;
     }},
    {"--out", nullptr, "DIR", "the folder for those frames", [](CaptureOptions& o, const char* v) { return o.out = v, ok; }},
    {"--sheet", nullptr, "FILE.png",
     "also a contact sheet of those frames at half size, each\n"
     "labelled with its time and the song position heard",
     [](CaptureOptions& o, const char* v) { return o.sheet = v, ok; }},
    {"--video", nullptr, "FILE",
     "encode the frames from --from to --to with their sound by\n"
     "Debian's ffmpeg: .mp4 is H.264 (yuv420p) with AAC audio,\n"
     ".mkv is lossless FFV1 with 16-bit PCM",
     [](CaptureOptions& o, const char* v) { return o.video = v, ok; }},
    {"--from", nullptr, "S", "the video's first frame (default 0, the start)",
     [](CaptureOptions& o, const char* v) { return secondsInto(o.from, "--from", v); }},
    {"--to", nullptr, "S",
     "the video's end (default: the end of the song's order\n"
     "position 27, where the page cycle starts over, so the\n"
     "whole show once, about 108 s)",
     [](CaptureOptions& o, const char* v) { return o.toGiven = true, secondsInto(o.to, "--to", v); }},
    {"--fade", nullptr, "S",
     "fade the video's last S seconds, picture and sound, to\n"
     "black and silence (default 2 for the default span, 0\n"
     "with --to; 0 for none)",
     [](CaptureOptions& o, const char* v) { return secondsInto(o.fade, "--fade", v); }},
    {"--notice", nullptr, nullptr,
     "put a 3-second card before the show in the video:\n"
     "\"contains flashing lights\"",
     [](CaptureOptions& o, const char*) { return o.notice = true, ok; }},
    {"--no-notice", nullptr, nullptr, "no card (the default)",
     [](CaptureOptions& o, const char*) { return o.notice = false, ok; }},
    {"--workers", nullptr, "N",
     "draw the video in N processes side by side, each a span\n"
     "of frames, joined into one file: the same frames as one\n"
     "process draws (default 1; with --video alone)",
     [](CaptureOptions& o, const char* v) {
         // The number is stored before its range is tested, so a refused 300 is already in
         // o.workers when the message is returned. The explicit std::string gives both returns one
         // type, which the lambda's deduced return type requires.
         if (!parseWhole(v, o.workers) || o.workers < 1 || o.workers > 256)
             return std::string("--workers wants a whole number from 1 to 256: not '") + v + "'";
         return ok;
     }},
    {"--wav", nullptr, "FILE.wav",
     "the sound as the device played it, from the song's start\n"
     "to the last frame drawn (16-bit stereo, at --rate)",
     [](CaptureOptions& o, const char* v) { return o.wav = v, ok; }},
    {"--size", nullptr, "WxH", "the drawing size in pixels (default 800x500; even\n"
     "numbers for .mp4)",
     [](CaptureOptions& o, const char* v) {
         const std::string value = v;
         const size_t x = value.find('x');
         // For "800x500" the x is at 3, so the parts are "800" and "500". The npos test must come
         // first, since the substr() calls rely on a real position. A missing side, as in "800x",
         // leaves an empty part that parseWhole() refuses, and "1x2x3" fails because its second
         // part, "2x3", is not all digits.
         if (x == std::string::npos || !parseWhole(value.substr(0, x), o.width) ||
             !parseWhole(value.substr(x + 1), o.height) || o.width < 2 || o.height < 2 || o.width > 8192 ||
             o.height > 8192)
             return "--size wants WIDTHxHEIGHT, each from 2 to 8192: not '" + value + "'";
         return ok;
     }},
    {"--fps", nullptr, "N", "frames per second of the simulated clock (default 60)",
     [](CaptureOptions& o, const char* v) {
         if (!parseWhole(v, o.fps) || o.fps < 1 || o.fps > 1000)
             return std::string("--fps wants a whole number of frames per second from 1 to 1000: not '") + v + "'";
         return ok;
     }},
    {"--rate", nullptr, "N",
     "the sound's frames per second, 8000 to 192000 (default\n"
     "44100, the show's own): at another rate the song is\n"
     "rendered at it and placed by the show's clock; the show\n"
     "itself still plays and follows the song at 44100",
     [](CaptureOptions& o, const char* v) {
         if (!parseWhole(v, o.rate) || o.rate < minRate || o.rate > maxRate)
             return "--rate wants a whole number of frames per second from " + std::to_string(minRate) + " to " +
                    std::to_string(maxRate) + ": not '" + v + "'";
         return ok;
     }},
    {"--keys", nullptr, "KEY@T,...",
     "press keys as the main loop would, after the frame before\n"
     "time T; KEY is F1, F2, F3 or RETURN",
     [](CaptureOptions& o, const char* v) {
         // Adds to the list instead of replacing it, so several --keys options accumulate, in the
         // order written and not sorted by time.
         for (const std::string& k : splitList(v)) {
             CaptureOptions::Key key{};
             if (!parseKeyPress(k, key.code, key.seconds))
                 return "--keys wants KEY@SECONDS, KEY one of F1, F2, F3, RETURN: not '" + k + "'";
             o.keys.push_back(key);
         }
         return ok;
     }},
    {"--off", nullptr, "LAYER,...",
     "hold layers off before every frame: backdrop, clockwork,\n"
     "emblem, letterbox, noise, scanlines, ticker, pages",
     [](CaptureOptions& o, const char* v) {
         for (const std::string& name : splitList(v)) {
             if (!knownLayer(name))
                 return "--off knows backdrop, clockwork, emblem, letterbox, noise, scanlines, ticker, pages: not '" +
                        name + "'";
             // Repeated --off options accumulate as well, and a name given twice is stored twice.
             o.off.push_back(name);
         }
         return ok;
     }},
    {"--frame-times", nullptr, "FILE",
     "one line per frame: frame, seconds, order, row,\n"
     "milliseconds to draw and present it, allocations\n"
     "meanwhile",
     [](CaptureOptions& o, const char* v) { return o.frameTimes = v, ok; }},
    {"--quiet", "-q", nullptr, "no progress bar (it is shown only on a terminal anyway)",
     [](CaptureOptions& o, const char*) { return o.quiet = true, ok; }},
    helpRow<CaptureOptions>(),
    versionRow<CaptureOptions>(),
    // A worker's span and where it reports its progress (workers.h).
    {"--segment", nullptr, "FIRST,LAST,KIND", nullptr,
     [](CaptureOptions& o, const char* v) {
         // Exactly three parts are wanted, as in "120,239,mp4". The frame numbers go through
         // parseDecimal() because parseWhole() would stop at 999999; the casts below drop any
         // fraction.
         const std::vector<std::string> parts = splitList(v);
         double from = 0, to = 0;
         if (parts.size() != 3 || !parseDecimal(parts[0], from) || !parseDecimal(parts[1], to) ||
             (parts[2] != "mp4" && parts[2] != "mkv"))
             return std::string("--segment wants FIRST,LAST,mp4|mkv: not '") + v + "'";
         // Also lifts the check in parseCaptureOptions() on the ending of the --video name, as a
         // worker is told its kind by the third part.
         o.segment = true;
         o.segmentFirst = int64_t(from);
         o.segmentLast = int64_t(to);
         o.segmentOfMp4 = parts[2] == "mp4";
         return ok;
     }},
    {"--report-to", nullptr, "FD", nullptr,
     [](CaptureOptions& o, const char* v) {
         // parseWhole() accepts no sign, so a given descriptor is 0 or more and -1 keeps meaning
         // that none was given.
         return parseWhole(v, o.reportFd) ? ok : std::string("--report-to wants a descriptor: not '") + v + "'";
     }},
};

// Must stay below `table`: objects in one source file are initialised from top to bottom, and this
// one reads the rows.
const std::string usageText = usageHead + optionsHelp(table) + usageTail;

} // namespace

// Points into usageText, which therefore has to be built first and never change. The extern
// declaration in options.h makes this const pointer visible to other files.
const char* const captureUsage = usageText.c_str();

// Fills `o` in place, so it should start out fresh: --keys and --off append to what is there.
// After a false return `o` may be partly filled; after true `error` has not been touched.
bool parseCaptureOptions(int argc, char** argv, CaptureOptions& o, std::string& error) {
    const OptionsRead read = readOptions(
        argc, argv, table, o, [](const char*) { return false; },
        [](const CaptureOptions& c) { return c.help || c.version; });
    switch (read.problem) {
    case OptionProblem::none: break;
    case OptionProblem::unknown: error = "unknown option " + read.name; return false;
    case OptionProblem::stopped: error = "unexpected argument " + read.name; return false;
    case OptionProblem::missingValue: error = read.name + " wants a value"; return false;
    case OptionProblem::unwantedValue: error = read.name + " takes no value"; return false;
    // The handler's own message is passed on unchanged.
    case OptionProblem::badValue: error = read.wrong; return false;
    }
    // Leaves before the combination rules, or a lone --help would be refused for having nothing to
    // capture.
    if (o.help || o.version) return true;

    const VideoKind kind = o.video.empty() ? VideoKind::None : videoKindOf(o.video);
    // The first rule that matches gives the message, so a lone "--out d" reports that there is
    // nothing to capture. Defaults show what was not given: fade starts at -1, so even "--fade 0"
    // counts as given, while `to` needs its own flag. The span is compared only when --to was
    // given: "--from 5 --to 5" is refused, "--from 5" passes. "--workers 1" may go with --times, 2
    // may not.
    if (o.times.empty() && o.video.empty()) error = "nothing to capture: give --times (with --out) or --video";
    else if (!o.times.empty() && o.out.empty()) error = "--times wants --out DIR for its frames";
    else if (o.times.empty() && (!o.out.empty() || !o.sheet.empty())) error = "--out and --sheet go with --times";
    else if (!o.video.empty() && kind == VideoKind::None && !o.segment) error = "--video wants a file ending in .mp4 or .mkv: not '" + o.video + "'";
    else if (o.video.empty() && (o.from != 0 || o.toGiven)) error = "--from and --to go with --video";
    else if (o.video.empty() && (o.fade >= 0 || o.notice)) error = "--fade and --notice go with --video";
    else if ((o.workers > 1 || o.segment) && (o.video.empty() || !o.times.empty() || !o.wav.empty() || !o.frameTimes.empty()))
        error = "--workers goes with --video alone, not with --times, --wav or --frame-times";
    else if (o.reportFd >= 0 && !o.segment) error = "--report-to goes with --segment";
    else if (o.toGiven && o.to <= o.from) error = "--to must be later than --from";
    else if (kind == VideoKind::Mp4 && (o.width % 2 || o.height % 2))
        error = "an .mp4 video (yuv420p) wants an even width and height";
    else return true;
    // Reached by each branch that set `error`; the one success returns from the last else.
    return false;
}
