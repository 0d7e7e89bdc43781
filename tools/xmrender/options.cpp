/*
 * Turns the command line into an Options. One table pairs each option's help text with a small
 * function that stores its value, and both the parser and --help read that table. parseOptions
 * runs it over argv, then makes the checks that span several options: whether this is a batch, how
 * many files it needs and which options exclude each other. Seconds are kept as text while reading
 * and become frames at the very end, because --rate may come after them on the command line.
 */
#include "tools/xmrender/options.h"

#include "tools/common/arguments.h"
#include "tools/common/decimal.h"
#include "tools/common/option_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Ends with "options:" because printHelp puts the table's rows right after it. The behaviour
// described here is plain text, so a change to the rendering rules has to be made here by hand as
// well.
const char* usageHead =
    "usage: xmrender [options] INPUT OUTPUT.wav\n"
    "       xmrender --info [--json] [--audible] [options] INPUT\n"
    "       xmrender --output-folder DIR [--jobs N] [options] INPUT...\n"
    "       xmrender --info [--json] [--jobs N] [options] INPUT...\n"
    "Renders an XM, MOD, S3M or IT module (told apart by its contents; an S3M's AdLib\n"
    "instruments are not played) to a stereo WAV file, 16-bit at 44100 Hz unless told\n"
    "otherwise ('-' as OUTPUT: standard output). By default it renders until the song\n"
    "ends: the order list wraps to its restart position, or a jump or break leads\n"
    "back to a row already played (pattern-loop repeats are no end); under the\n"
    "tracker's rules a row already played ends it only when the player comes back to\n"
    "the same state (order, row and every channel's pattern loop), so an endless loop\n"
    "ends after its first repeat. The WAV is written beside OUTPUT under a temporary\n"
    "name and takes OUTPUT's name only when the render succeeded; so are the\n"
    "positions, events and stems, all renamed together at the end. A symbolic link is\n"
    "followed (the file it names is replaced, or made when there is none yet; the\n"
    "link stays), a device or pipe is written directly. '--' ends the options.\n"
    "options:\n";

// The exit statuses listed here are the ones the code returns: failed gives 1, and the collision
// and WAV-size checks give 2. Keep them in step.
const char* usageTail =
    "Many inputs: each is rendered or described on its own, N at a time; a module\n"
    "that fails is one line on the standard error and the run goes on. --info prints\n"
    "the inputs' facts in their order, each block under a line 'file NAME' (with\n"
    "--json: one JSON object a line, with its \"file\", or {\"file\": NAME, \"error\":\n"
    "REASON} for one that fails).\n"
    "exit status: 0 done, 1 unreadable or bad module (or unwritable output; with\n"
    "many inputs: any of them), 2 bad usage (also: an output, positions or events\n"
    "file that is the input or each other, or the same pipe or device, a render\n"
    "longer than a WAV holds)\n"
    "Ended by SIGINT, SIGTERM or SIGHUP, or by a full disk or a file-size limit, it\n"
    "removes its temporary files and keeps the old outputs.\n";

using Row = OptionRow<Options>;
// What a row's function returns when it accepts its value; a refusal returns the message to show
// instead. In the rows, "return o.x = v, ok" stores the value first and then yields this string
// through the comma operator.
const std::string ok;

// Every option, in the order of --help.
const Row table[] = {
    {"--seconds", nullptr, "N",
     "render exactly N seconds (plain decimal of any length:\n"
     "90, 2.5, 0.8018140589569161), rounded to the nearest\n"
     "whole frame",
     [](Options& o, const char* v) { return o.secondsText = v, ok; }},
    {"--max-seconds", nullptr, "N",
     "stop after N seconds at most when rendering to the end\n"
     "(default 1200). A WAV holds 24347 seconds at most (16-bit\n"
     "at 44100 Hz); a longer render is refused.",
     [](Options& o, const char* v) { return o.maxSecondsText = v, ok; }},
    {"--rate", nullptr, "N", "frames a second, 8000 to 192000 (default 44100), rendered\n"
     "natively",
     [](Options& o, const char* v) {
         // Filled in by parseCount, and read only after it has succeeded.
         long count;
         // The bounds come from the player's header, but the message and the help text spell them
         // out as numbers; all three have to change together.
         if (!parseCount(v, ESCAPEMENT_RATE_MIN, ESCAPEMENT_RATE_MAX, count))
             return std::string("not a rate from 8000 to 192000: '") + v + "'";
         return o.rate = count, ok;
     }},
    {"--format", nullptr, "F",
     "s16 (default), s24 (24-bit, from the unrounded mix) or\n"
     "f32 (32-bit float, 1.0 full scale, unclipped)",
     [](Options& o, const char* v) {
         // wavFormatNamed stores the format itself when it knows the name, so there is nothing
         // left to assign here.
         return wavFormatNamed(v, o.format) ? ok : std::string("unknown format '") + v + "' (s16, s24 or f32)";
     }},
    {"--loops", nullptr, "N",
     "the song N times in all (default 1): each return to a row\n"
     "already played leads on from there, and the N-th is the\n"
     "end",
     [](Options& o, const char* v) {
         long count;
         // The upper bound of a million is enforced although the message names only the lower one.
         if (!parseCount(v, 1, 1000000, count)) return std::string("not a count of loops from 1: '") + v + "'";
         return o.loops = count, ok;
     }},
    {"--subsong", nullptr, "N",
     "the order list's N-th song (from 1; default 1, the one\n"
     "from order position 0); --info lists them",
     [](Options& o, const char* v) {
         long count;
         if (!parseCount(v, 1, 256, count)) return std::string("not a subsong from 1: '") + v + "'";
         // Kept from 0, as the player counts: "--subsong 3" stores 2. The range check above makes
         // the cast to int lossless.
         return o.subsong = int(count - 1), ok;
     }},
    {"--start", nullptr, "ORDER[:ROW]",
     "start where the song first plays row ROW (default 0) of\n"
     "order position ORDER (from 0); the song is played\n"
     "silently up to there, so the output is the full render's\n"
     "from that frame on, sample for sample",
     [](Options& o, const char* v) {
         // Sets both order and row. startOrder begins at -1, so any value from 0 up later shows
         // that --start was given.
         return parseOrderRow(v, o.startOrder, o.startRow) ? ok
                                                           : "not an order and row: '" + std::string(v) + "' (ORDER or ORDER:ROW, from 0)";
     }},
    {"--start-seconds", nullptr, "S", "start S seconds into the song, likewise (plain decimal)",
     [](Options& o, const char* v) { return o.startSecondsText = v, ok; }},
    {"--mute", nullptr, "LIST", "silence channels (from 1; numbers and ranges: 1,3-5)",
     [](Options& o, const char* v) {
         // Channels become bits, channel 1 being bit 0: "1,3-5" sets bits 0, 2, 3 and 4, which is
         // 29. The 64 channels allowed fill the 64-bit mask exactly.
         return parseChannels(v, o.mute) ? ok
                                         : std::string("not a list of channels from 1 to 64: '") + v + "' (like 1,3-5)";
     }},
    {"--solo", nullptr, "LIST", "silence every channel but these",
     [](Options& o, const char* v) {
         // Kept as its own mask and not turned into a mute mask, so that parseOptions can still
         // tell when both options were given.
         return parseChannels(v, o.solo) ? ok
                                         : std::string("not a list of channels from 1 to 64: '") + v + "' (like 1,3-5)";
     }},
    {"--positions", nullptr, "FILE",
     "write one line per 20-ms block of 884 frames, five\n"
     "columns:\n"
     "  1 block index, from 0\n"
     "  2 order position and 3 row at the block's end\n"
     "  4 the player's own song clock in ms (it truncates\n"
     "    each mixed run to whole ms, so it falls behind the\n"
     "    audio)\n"
     "  5 the block's start time in the rendered output, in ms\n"
     "    with three decimals (block index x 884 / the rate in\n"
     "    kHz: 44.1)\n"
     "With --start the lines are the full render's from the\n"
     "block holding the first frame on (their index and times\n"
     "those of the full render).",
     [](Options& o, const char* v) { return o.positions = v, ok; }},
    {"--events", nullptr, "FILE",
     "one line per row start and per note start, at the output\n"
     "frame where it is heard, tab-separated under a header\n"
     "line: frame, seconds, kind (row or note), order, row,\n"
     "tick, channel (from 1), note (C-4, off), instrument,\n"
     "volume column and parameter in hexadecimal, effect letter\n"
     "('-' where a row has none of these)",
     [](Options& o, const char* v) { return o.events = v, ok; }},
    {"--events-json", nullptr, "FILE", "the same as a JSON array, one object a line (with\n"
     "--events too: both)",
     [](Options& o, const char* v) { return o.eventsJson = v, ok; }},
    {"--stems", nullptr, "DIR",
     "also one WAV per channel that plays anything, in DIR\n"
     "(made when missing), named by number and the instruments\n"
     "it plays (03-bass+strings.wav), each as long as the mix,\n"
     "rendered in parallel threads. 16- and 24-bit stems add up\n"
     "to the mix exactly on every value where neither the mix\n"
     "nor one stem goes past full scale (there the mix is\n"
     "clipped and the stems add up to what it would have been);\n"
     "f32 stems, summed in float, within stems x 2^-24 of the\n"
     "sum of their magnitudes. The mix and the stems are\n"
     "replaced together when all are written.",
     [](Options& o, const char* v) { return o.stems = v, ok; }},
    {"--cues", nullptr, nullptr,
     "a labelled cue point in the WAV at each order's first row\n"
     "(\"order 3\"); not to a pipe (the header counts the cues,\n"
     "which follow the samples)",
     [](Options& o, const char*) { return o.cues = true, ok; }},
    {"--info", nullptr, nullptr,
     "print the module's facts and its length (found without\n"
     "mixing, at the rate and loops given) and render nothing:\n"
     "title, format, tracker, channels, orders and restart,\n"
     "patterns, instruments and samples with names and lengths,\n"
     "frequency table, initial speed and tempo, where it loops\n"
     "back to",
     [](Options& o, const char*) { return o.info = true, ok; }},
    {"--json", nullptr, nullptr, "with --info: the same as one JSON object\n"
     "(docs/xmrender.md gives its shape)",
     [](Options& o, const char*) { return o.json = true, ok; }},
    {"--audible", nullptr, nullptr,
     "with --info: the audible end too (the last frame that is\n"
     "not silent, which needs a render)",
     [](Options& o, const char*) { return o.audible = true, ok; }},
    {"--rules", nullptr, "SET",
     "the playback rules: tracker (default) plays the file as\n"
     "its tracker did (FastTracker 2 for XM, ProTracker for\n"
     "MOD, Scream Tracker 3 for S3M, Impulse Tracker for IT);\n"
     "intro plays it as the intro's engine does. The positions\n"
     "follow the rules used.",
     [](Options& o, const char* v) {
         // strcmp returns 0 for equal strings, hence the negations. An unknown name returns before
         // o.rules is changed.
         if (!std::strcmp(v, "tracker"))
             o.rules = ESCAPEMENT_RULES_TRACKER;
         else if (!std::strcmp(v, "intro"))
             o.rules = ESCAPEMENT_RULES_INTRO;
         else
             return std::string("unknown rule set '") + v + "' (intro or tracker)";
         return ok;
     }},
    {"--output-folder", nullptr, "DIR",
     "render every INPUT into DIR (made when missing), each WAV\n"
     "named as its input without the .xm, .mod, .s3m or .it\n"
     "(song.xm: DIR/song.wav)",
     [](Options& o, const char* v) { return o.outputFolder = v, ok; }},
    {"--jobs", "-j", "N",
     "with many inputs, work on N of them at a time (default 1;\n"
     "0: one per processor)",
     [](Options& o, const char* v) {
         long count;
         // 0 is a real value here (one job per processor), which is why an absent --jobs is stored
         // as -1 and not as 0.
         if (!parseCount(v, 0, 256, count)) return std::string("not a number of jobs from 0 to 256: '") + v + "'";
         return o.jobs = count, ok;
     }},
    {"--quiet", "-q", nullptr, "no progress bar", [](Options& o, const char*) { return o.quiet = true, ok; }},
    helpRow<Options>(),
    versionRow<Options>(),
};

// The rows are formatted from the table itself, so a new option shows up in the help without a
// change here.
void printHelp() {
    std::fputs(usageHead, stdout);
    std::fputs(optionsHelp(table).c_str(), stdout);
    std::fputs(usageTail, stdout);
    std::printf("mixer: %s (ESCAPEMENT_SIMD=sse2 forces the baseline)\n", escapement_mixer());
}

// A number of seconds in whole frames of the rate in force.
bool framesOf(const char* text, long rate, int64_t& frames) { return parseDecimalTimes(text, rate, frames); }

} // namespace

// Supplies the program's name to the two-argument usageError of the shared tools; the differing
// argument count picks that overload, so this does not call itself.
int usageError(const std::string& message) { return usageError("xmrender", message); }

// `error` is an errno value. 0 is replaced by EIO, since strerror(0) would describe a success in a
// line that reports a failure.
int failed(const std::string& path, int error) {
    std::fprintf(stderr, "xmrender: %s: %s\n", path.c_str(), std::strerror(error ? error : EIO));
    return 1;
}

// The order of the steps matters: help and version first, then the batch decision, which sets how
// many files are wanted, then the conflicts, and the conversion of seconds last. The first problem
// found ends the parse with one message.
int parseOptions(int argc, char** argv, Options& options) {
    std::vector<const char*> files;
    // The first callback collects whatever is not an option, in the order given. The second tells
    // readOptions that help or version has been asked for, which makes the rest of the line
    // irrelevant.
    const OptionsRead read = readOptions(
        argc, argv, table, options, [&](const char* file) { return files.push_back(file), true; },
        [](const Options& o) { return o.help || o.version; });
    // `stopped` is no error: it is the outcome of asking for help or the version, handled just
    // below.
    switch (read.problem) {
    case OptionProblem::none:
    case OptionProblem::stopped: break;
    case OptionProblem::unknown: return usageError("unknown option " + read.name);
    case OptionProblem::unwantedValue: return usageError(read.name + " takes no value");
    case OptionProblem::missingValue: return usageError("missing value after " + read.name);
    case OptionProblem::badValue: return usageError(read.wrong);
    }
    // Comes before the file checks, so "xmrender --help" without any file is not met with a
    // complaint about missing ones.
    if (options.help) return printHelp(), 0;
    if (options.version) return printVersionLine("xmrender"), 0;
    // With --info, several files or an explicit --jobs make a batch: "--info a.xm" is a single
    // run, "--info --jobs 1 a.xm" a batch of one. --output-folder makes a batch whatever the
    // number of files.
    options.batch = options.outputFolder || (options.info && (files.size() > 1 || options.jobs >= 0));
    if (options.batch) {
        if (files.empty()) return usageError("need input modules");
        if (options.info && options.outputFolder) return usageError("--info renders nothing: no --output-folder");
        // Each of these options names a single destination, which several inputs would have to
        // share. The test holds for a batch of one input too.
        if (options.positions || options.events || options.eventsJson || options.stems)
            return usageError("--positions, --events, --events-json and --stems go with one input");
        // Copies only the pointers; the names themselves stay in argv, which lives as long as the
        // program.
        options.inputs = files;
    } else if (options.info ? files.size() != 1 : files.size() != 2)
        return usageError(options.info ? "--info needs one input module" : "need an input module and an output file");
    if ((options.json || options.audible) && !options.info) return usageError("--json and --audible go with --info");
    // Compares startOrder with 0 and not with its row, because "--start 0" is a start that was
    // given.
    if (options.startOrder >= 0 && options.startSecondsText)
        return usageError("--start and --start-seconds are one start: give one");
    // Both masks are 0 until set, so a non-zero mask means the option was used.
    if (options.mute && options.solo) return usageError("--mute and --solo are one choice: give one");
    // The checks above leave at least one file here. In a batch this is the first of the inputs.
    options.input = files.empty() ? nullptr : files[0];
    // Only a single render has an output name; in a batch the second file is another input, and a
    // single --info has no second file.
    options.output = files.size() > 1 && !options.batch ? files[1] : nullptr;
    // The numbers of seconds count frames of the rate in force.
    if (options.secondsText && !framesOf(options.secondsText, options.rate, options.frames))
        return usageError(std::string("not a plain decimal number of seconds: '") + options.secondsText + "'");
    // Converted even when --max-seconds was not given, since the default is text too: "1200" at
    // 44100 Hz becomes 52,920,000 frames.
    if (!framesOf(options.maxSecondsText, options.rate, options.maxFrames))
        return usageError(std::string("not a plain decimal number of seconds: '") + options.maxSecondsText + "'");
    // Worked back from the rounded frames so that the limit in seconds and the one in frames
    // agree. At 44100 Hz, 0.0001 s is 4.41 frames, kept as 4, which gives about 0.00009 s here.
    options.maxSeconds = double(options.maxFrames) / double(options.rate);
    if (options.startSecondsText && !framesOf(options.startSecondsText, options.rate, options.startFrames))
        return usageError(std::string("not a plain decimal number of seconds: '") + options.startSecondsText + "'");
    // 0 would mean "finished, all well" to main, which ends on any status from 0 up; a negative
    // value tells it to go on.
    return -1;
}
