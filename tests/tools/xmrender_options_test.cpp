// xmrender's options for musicians: formats and rates, starts, loops,
// channels, events and cues, the module's facts; on tiny songs with known
// timing (unit) and on the real modules (slow).
#include "tests/music/real_modules.h"
#include "tests/music/it_builder.h"
#include "tests/music/s3m_builder.h"
#include "tests/music/temp_files.h"
#include "tests/music/xm_builder.h"
#include "tools/common/wav_file.h"
#include <algorithm>
#include <cstring>
#include <dirent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// The running test's name is part of the path, so two tests can use the same short name without
// sharing a file. Within one test the same name gives the same path, and a later run overwrites
// the earlier file. Outside a test current_test_info() is null and the name part is left empty.
std::string tempPath(const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return tempFilePath(std::string("xmrender_options_") + (test ? test->name() : "") + "_" + name);
}

// A file that can't be opened reads as empty, which readWav then reports as not a RIFF WAVE file.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Inserting an empty file sets the fail bit of `text`, but str() still returns the empty string,
// so a silent run compares equal to "".
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RunResult {
    int status;
    std::string errors;
    std::string output;
};
// Runs the program through the shell, so `arguments` may hold several words. The two capture files
// are the same for each call within a test; their text is copied into the result before the next
// call overwrites it. A run that did not exit normally has status -1.
RunResult xmrender(const std::string& arguments) {
    const std::string errors = tempPath("stderr.txt"), output = tempPath("stdout.txt");
    const int raw = std::system((std::string(XMRENDER_PATH) + " " + arguments + " >" + output + " 2>" + errors).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(errors), readText(output)};
}

// xmrender's standard output through a pipe into `path`; its errors into `errors`.
int xmrenderPiped(const std::string& arguments, const std::string& path, const std::string& errors) {
    // The shell returns the status of the last command of a pipe, here cat, so this is 0 even when
    // xmrender fails. Callers therefore judge the run by the text in `errors`. The "-" after the
    // arguments takes the place of the output file.
    const int raw = std::system((std::string(XMRENDER_PATH) + " " + arguments + " - 2>" + errors + " | cat > " + path).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Built byte by byte, so neither the host's byte order nor the alignment of `b` matters. The casts
// come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

// A WAV read chunk by chunk, as an audio editor reads it.
struct Wav {
    // validBits is filled in only for the extensible tag 0xFFFE, and factFrames only when there is
    // a fact chunk; otherwise they stay 0.
    uint16_t tag = 0, channels = 0, bits = 0, validBits = 0;
    uint32_t rate = 0, fmtSize = 0, factFrames = 0;
    std::vector<uint8_t> data;
    std::map<uint32_t, uint32_t> cueFrames; // id -> frame
    std::map<uint32_t, std::string> labels; // id -> label
    bool riffSizeRight = false;
};

// Checks the 12-byte RIFF header, then steps from chunk to chunk and picks out the ones it knows;
// unknown ones are stepped over by their size. Faults in the file are reported as test failures
// and the fields read so far are returned, so a caller needs no error check of its own.
Wav readWav(const std::vector<uint8_t>& bytes) {
    Wav wav;
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE") {
        ADD_FAILURE() << "not a RIFF WAVE file";
        return wav;
    }
    // The RIFF size leaves out its own field and the tag before it, 8 bytes: a file of 44 + 400
    // bytes has to say 436.
    wav.riffSizeRight = le32(&bytes[4]) == bytes.size() - 8;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        const uint32_t size = le32(&bytes[at + 4]);
        const uint8_t* body = &bytes[at + 8];
        // Tested before the body is read. After a size that is too large there is no way to find
        // the next chunk, so the walk ends here.
        if (at + 8 + size > bytes.size()) {
            ADD_FAILURE() << "chunk " << id << " runs past the file's end";
            break;
        }
        if (id == "fmt ") {
            wav.fmtSize = size;
            wav.tag = le16(body);
            wav.channels = le16(body + 2);
            wav.rate = le32(body + 4);
            wav.bits = le16(body + 14);
            // Both products follow from the other fields: 44100 Hz, 2 channels and 16 bits give
            // 176400 bytes a second and 4 bytes a frame.
            EXPECT_EQ(le32(body + 8), wav.rate * wav.channels * wav.bits / 8) << "bytes a second";
            EXPECT_EQ(le16(body + 12), wav.channels * wav.bits / 8) << "bytes a frame";
            // The extensible layout goes on after the 16 common bytes with a 2-byte extension
            // size, then the valid bits at offset 18.
            if (wav.tag == 0xFFFE) wav.validBits = le16(body + 18);
        } else if (id == "fact") {
            wav.factFrames = le32(body);
        } else if (id == "data") {
            wav.data.assign(body, body + size);
        } else if (id == "cue ") {
            // The body is a count, then points of 24 bytes that start with their id and end with
            // the sample offset. Point 0 has its id at byte 4 and its frame at byte 24, point 1 at
            // 28 and 48.
            for (uint32_t i = 0; i < le32(body); i++) wav.cueFrames[le32(body + 4 + 24 * i)] = le32(body + 4 + 24 * i + 20);
        } else if (id == "LIST" && std::string(body, body + 4) == "adtl") {
            // Starts at 4 to step over the "adtl" type. Each entry has an 8-byte header; in a
            // label the cue id follows at 8 and the text at 12, which is read up to its zero byte.
            for (size_t p = 4; p + 8 <= size;) {
                const uint32_t n = le32(body + p + 4);
                if (std::string(body + p, body + p + 4) == "labl") wav.labels[le32(body + p + 8)] = std::string(reinterpret_cast<const char*>(body + p + 12));
                // The size leaves out the padding byte, so an odd one needs one more step: an
                // entry of 5 bytes takes 8 + 5 + 1 = 14. Without it the next entry would be read
                // one byte early.
                p += 8 + n + (n & 1);
            }
        }
        // Chunks are padded to an even size in the same way as the labels inside them.
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Meaningful for 16-bit data only: it pairs the bytes without a look at wav.bits, left and right
// values alternating.
std::vector<int16_t> values16(const Wav& wav) {
    std::vector<int16_t> v(wav.data.size() / 2);
    for (size_t i = 0; i < v.size(); i++) v[i] = int16_t(le16(&wav.data[2 * i]));
    return v;
}

std::string writeSong(const std::string& name, const XmModule& module) {
    const std::string path = tempPath(name + ".xm");
    const std::vector<uint8_t> bytes = writeXm(module);
    // The stream is a temporary that ends with this statement, so the file is written and closed
    // before the path is handed to xmrender.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Two channels playing from the first row, two patterns, the second one
// jumping back to the first's row 32 at its row 15.
std::string twoOrderSong() {
    // The first pass plays 64 rows of order 0 and rows 0 to 15 of order 1, 80 rows in all. Each
    // repeat runs from row 32 of order 0 through the same jump, 32 + 16 = 48 rows. The lengths
    // expected by the tests below follow from these two counts.
    TinySong t(2, 2);
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    t.cell(0, 1) = {61, 1, 0, 0, 0};
    t.cell(8, 0, 1) = {37, 1, 0, EFFECT_EXTENDED, 0xD2}; // held to tick 2 of row 8
    t.cell(15, 0, 1) = {0, 0, 0, EFFECT_POSITION_JUMP, 0x00}; // before the break: a jump after it would reset its row
    // The parameter is two decimal digits, not a hexadecimal number: 0x32 is row 32, not 50.
    t.cell(15, 1, 1) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x32};
    return writeSong("two-orders", t.module);
}

// A tick lasts 2.5 / tempo seconds: 44100 x 2.5 / 125 = 882 frames. A row of 6 ticks is then 5292
// frames, or 0.12 s. Both hold at 44100 Hz only, so tests at another rate have to work out their
// own frames.
constexpr int64_t tickFrames = 882; // speed 6 at tempo 125
constexpr int64_t rowFrames = 6 * tickFrames;
} // namespace

TEST(WavFile, CuesWithLabelsOfEveryLengthReadBack) {
    // Labels of odd and even lengths (a chunk is padded to an even size).
    const std::vector<WavCue> cues = {{0, ""}, {5, "a"}, {17, "ab"}, {4096, "order 10"}, {70000, "order 127"}};
    for (WavFormat format : {WavFormat::s16, WavFormat::s24, WavFormat::f32}) {
        // One more than the last cue's position, so that cue sits on the very last frame.
        const uint64_t frames = 70001;
        // The header gets the cues as well, although they are written after the data: the RIFF
        // size at the front has to count the trailer, which riffSizeRight checks.
        std::vector<uint8_t> file = wavHeader(format, 48000, frames, cues);
        file.resize(file.size() + frames * uint64_t(wavBytesPerFrame(format)), 0);
        const std::vector<uint8_t> trailer = wavTrailer(format, frames, cues);
        file.insert(file.end(), trailer.begin(), trailer.end());
        const Wav wav = readWav(file);
        EXPECT_TRUE(wav.riffSizeRight);
        EXPECT_EQ(wav.data.size(), frames * uint64_t(wavBytesPerFrame(format)));
        ASSERT_EQ(wav.cueFrames.size(), cues.size());
        for (size_t i = 0; i < cues.size(); i++) {
            // Cue ids count from 1, so entry i of the list has id i + 1.
            EXPECT_EQ(wav.cueFrames.at(uint32_t(i + 1)), cues[i].frame);
            EXPECT_EQ(wav.labels.at(uint32_t(i + 1)), cues[i].label);
        }
    }
    // The 16-bit header is the plain 44 bytes; the largest WAV holds 2^32 - 1 bytes in all.
    EXPECT_EQ(wavHeader(WavFormat::s16, 44100, 10).size(), 44u);
    // The 36 is what the RIFF size counts besides the data: the 44 bytes of the header less the
    // first 8. A stereo 16-bit frame is 4 bytes.
    EXPECT_EQ(wavMaxFrames(WavFormat::s16), (0xFFFFFFFFull - 36) / 4);
    // The float header is 58 bytes, so 50 are counted: its format chunk is 2 bytes longer than the
    // plain one and a fact chunk of 12 bytes is added. A frame is two 4-byte floats.
    EXPECT_EQ(wavMaxFrames(WavFormat::f32), (0xFFFFFFFFull - 50) / 8);
    const uint8_t in[] = {0x00, 0x80, 0xff, 0x7f};
    // The two extremes, whose bytes show both the low-first order and that the sign is kept.
    const int16_t values[2] = {int16_t(0x8000), 0x7fff};
    uint8_t out[4];
    wavEncode16(values, 2, out);
    EXPECT_TRUE(std::equal(out, out + 4, in));
    // 24-bit: to the nearest, a half to the even one, clipped.
    const float floats[] = {0.5f / 8388608, 1.5f / 8388608, -1.0f, -1.5f, 1.0f, 2.0f};
    // Scaled by 2^23 the inputs are 0.5, 1.5, -8388608, -12582912, 8388608 and 16777216. The ties
    // go to 0 and 2. Plain 1.0 is already one more than the largest 24-bit value, so it clips to
    // 8388607, while -1.0 fits exactly.
    const int32_t expected[] = {0, 2, -8388608, -8388608, 8388607, 8388607};
    uint8_t bytes[18];
    wavEncode(WavFormat::s24, floats, 6, bytes);
    // The three bytes go into the top of a 32-bit word, so that the shift back down by 8 carries
    // the sign along: 00 00 80 becomes 0x80000000, then -8388608.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(int32_t(uint32_t(bytes[3 * i]) << 8 | uint32_t(bytes[3 * i + 1]) << 16 | uint32_t(bytes[3 * i + 2]) << 24) >> 8, expected[i]) << i;
}

// The messages are compared whole, so a change of wording in xmrender has to be made here too. The
// table separates a row that does not exist (0:64, in a pattern of 64 rows) from one that exists
// but is never reached: 1:20 lies after the jump on row 15 of order 1. Two conflicting options are
// refused rather than one of them winning.
TEST(XmRenderOptions, BadValuesAreOneLineAndStatusTwo) {
    const std::string input = twoOrderSong(), out = tempPath("out.wav");
    const struct { const char* options; const char* message; } cases[] = {
        {"--rate 7999", "xmrender: not a rate from 8000 to 192000: '7999' (see --help)\n"},
        {"--rate 192001", "xmrender: not a rate from 8000 to 192000: '192001' (see --help)\n"},
        {"--rate 44.1", "xmrender: not a rate from 8000 to 192000: '44.1' (see --help)\n"},
        {"--format s32", "xmrender: unknown format 's32' (s16, s24 or f32) (see --help)\n"},
        {"--loops 0", "xmrender: not a count of loops from 1: '0' (see --help)\n"},
        {"--start 1:", "xmrender: not an order and row: '1:' (ORDER or ORDER:ROW, from 0) (see --help)\n"},
        {"--start x", "xmrender: not an order and row: 'x' (ORDER or ORDER:ROW, from 0) (see --help)\n"},
        {"--start 2", "xmrender: the song has no row 0 at order position 2 (see --help)\n"},
        {"--start 0:64", "xmrender: the song has no row 64 at order position 0 (see --help)\n"},
        {"--start 1:20", "xmrender: the song ends before it plays row 20 of order position 1 (see --help)\n"},
        {"--seconds 2 --start 1:20", "xmrender: the song ends before it plays row 20 of order position 1 (see --help)\n"},
        {"--start 1 --start-seconds 1", "xmrender: --start and --start-seconds are one start: give one (see --help)\n"},
        {"--start-seconds -1", "xmrender: not a plain decimal number of seconds: '-1' (see --help)\n"},
        {"--mute 0", "xmrender: not a list of channels from 1 to 64: '0' (like 1,3-5) (see --help)\n"},
        {"--mute 3-1", "xmrender: not a list of channels from 1 to 64: '3-1' (like 1,3-5) (see --help)\n"},
        {"--solo 1,", "xmrender: not a list of channels from 1 to 64: '1,' (like 1,3-5) (see --help)\n"},
        {"--mute 65", "xmrender: not a list of channels from 1 to 64: '65' (like 1,3-5) (see --help)\n"},
        {"--solo 3", "xmrender: the song has 2 channels: no channel 3 (see --help)\n"},
        {"--mute 1 --solo 2", "xmrender: --mute and --solo are one choice: give one (see --help)\n"},
        {"--json", "xmrender: --json and --audible go with --info (see --help)\n"},
    };
    for (const auto& c : cases) {
        // The options stand between --quiet and the two operands, so a case can hold any number of
        // options but no operand of its own.
        const RunResult r = xmrender(std::string("--quiet ") + c.options + " " + input + " " + out);
        EXPECT_EQ(r.status, 2) << c.options;
        EXPECT_EQ(r.errors, c.message) << c.options;
    }
    EXPECT_EQ(xmrender("--info").errors, "xmrender: --info needs one input module (see --help)\n");
    EXPECT_EQ(xmrender("--output-folder " + out).errors, "xmrender: need input modules (see --help)\n");
    // --events comes last on purpose, so that no word is left to be its value.
    EXPECT_EQ(xmrender("--quiet " + input + " " + out + " --events").errors, "xmrender: missing value after --events (see --help)\n");
    const std::string errors = tempPath("piped-errors.txt");
    EXPECT_EQ(xmrenderPiped("--quiet --cues " + input, "/dev/null", errors), 0) << "the status is the pipe's last command's";
    EXPECT_EQ(readText(errors), "xmrender: --cues needs an output file that can be rewound, not a pipe (see --help)\n");
    // The status is not looked at, because through the pipe it would be cat's; the error text is
    // the whole evidence.
    xmrenderPiped("--quiet --start 1:20 " + input, "/dev/null", errors);
    EXPECT_EQ(readText(errors), "xmrender: the song ends before it plays row 20 of order position 1 (see --help)\n") << "into a pipe too";
    // Every option is described, with its short name where it has one.
    const std::string help = xmrender("--help").output;
    // Each name is looked for right after a newline and the indent, so a mention inside another
    // option's description does not count. The space after "--start" and "--events" keeps
    // "--start-seconds" and "--events-json" from matching in their place.
    for (const char* option : {"  --seconds", "  --max-seconds", "  --rate", "  --format", "  --loops", "  --start ", "  --start-seconds",
                               "  --mute", "  --solo", "  --positions", "  --events ", "  --events-json", "  --cues", "  --info",
                               "  --json", "  --audible", "  --rules", "  -q, --quiet", "  --version", "  -h, --help"})
        EXPECT_NE(help.find(std::string("\n") + option), std::string::npos) << option;
}

TEST(XmRenderOptions, TheConventionsPeopleType) {
    const std::string input = twoOrderSong(), out = tempPath("out.wav"), spaced = tempPath("spaced.wav");
    // --name=value is --name value.
    ASSERT_EQ(xmrender("--quiet --seconds 0.5 --rate 22050 " + input + " " + spaced).status, 0);
    // Also puts the short -q in place of --quiet. The two files have to be equal byte for byte, so
    // both spellings must lead to the same settings.
    ASSERT_EQ(xmrender("-q --seconds=0.5 --rate=22050 " + input + " " + out).status, 0);
    EXPECT_EQ(readFile(out), readFile(spaced));
    // After --, an operand that starts with a dash.
    const std::string dashed = "-dashed-" + std::to_string(getpid()) + ".wav";
    // The name has to begin with a dash, which a path with a folder in front would not, so this
    // file goes into the current folder. The process id in it keeps runs side by side apart.
    ASSERT_EQ(xmrender("--quiet --seconds 0.5 --rate 22050 -- " + input + " " + dashed).status, 0);
    EXPECT_EQ(readFile(dashed), readFile(spaced));
    // Removed before the table below, as the file lies outside the temporary paths.
    std::remove(dashed.c_str());
    // Every error begins with the program's name, whatever went wrong.
    const std::string notModule = tempPath("not.xm");
    std::ofstream(notModule) << "not a module";
    // Status 2 is for a command line that can't be used, status 1 for an input file that can't be
    // read as a module. In this table the hint to --help goes with status 2 only. In the case with
    // "--" first, "--seconds" is no longer an option but one operand too many.
    const struct { std::string options; int status; std::string message; } cases[] = {
        {"--seconds= " + input + " " + out, 2, "xmrender: not a plain decimal number of seconds: '' (see --help)\n"},
        {"--cues=yes " + input + " " + out, 2, "xmrender: --cues takes no value (see --help)\n"},
        {"--bogus=1 " + input + " " + out, 2, "xmrender: unknown option --bogus (see --help)\n"},
        {"-x " + input + " " + out, 2, "xmrender: unknown option -x (see --help)\n"},
        {"-- --seconds 1 " + out, 2, "xmrender: need an input module and an output file (see --help)\n"},
        {notModule + " " + out, 1, "xmrender: " + notModule + ": not an XM, MOD, S3M or IT module\n"},
        {tempPath("missing.xm") + " " + out, 1, "xmrender: " + tempPath("missing.xm") + ": No such file or directory\n"},
        {"--info " + notModule, 1, "xmrender: " + notModule + ": not an XM, MOD, S3M or IT module\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = xmrender("--quiet " + c.options);
        EXPECT_EQ(r.status, c.status) << c.options;
        EXPECT_EQ(r.errors, c.message) << c.options;
    }
}

// Each event file is written once together with the other and once alone, and the two have to
// match, so neither writer may disturb what the other records. `alone` serves for both kinds: the
// text is compared before the JSON run overwrites it.
TEST(XmRenderOptions, EventsAsTextAndAsJsonTogether) {
    const std::string input = twoOrderSong(), out = tempPath("out.wav");
    const std::string text = tempPath("events.tsv"), json = tempPath("events.json"), alone = tempPath("alone.txt");
    ASSERT_EQ(xmrender("--quiet --events " + text + " --events-json " + json + " " + input + " " + out).status, 0);
    ASSERT_EQ(xmrender("--quiet --events " + alone + " " + input + " " + out).status, 0);
    EXPECT_EQ(readText(text), readText(alone));
    ASSERT_EQ(xmrender("--quiet --events-json " + alone + " " + input + " " + out).status, 0);
    EXPECT_EQ(readText(json), readText(alone));
    // Not both into one file.
    const RunResult r = xmrender("--quiet --events " + text + " --events-json " + text + " " + input + " " + out);
    // Found before any output is written to the shared path would be lost to one of the two, so it
    // counts as wrong usage, with status 2, though this message has no hint to --help.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "xmrender: the JSON events file " + text + " is the events file " + text + "\n");
}

TEST(XmRenderOptions, ARenderCutByTheLimitSaysSo) {
    // 9.6 s the first time through, 5.76 s each time after: three times is 21.12 s.
    const std::string input = twoOrderSong(), out = tempPath("out.wav"), errors = tempPath("piped.txt");
    const std::string said = "xmrender: the render stopped at 3 s, the limit of --max-seconds, before the song's end (a larger "
                             "--max-seconds renders more)\n";
    // The limit falls well inside the first pass of 9.6 s. A cut render still succeeds, with
    // status 0, and the notice appears in spite of --quiet.
    RunResult r = xmrender("--quiet --loops 3 --max-seconds 3 " + input + " " + out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, said);
    // Three seconds of 44100 frames, each of two 16-bit values.
    EXPECT_EQ(readWav(readFile(out)).data.size(), size_t(3 * 44100 * 4));
    EXPECT_EQ(xmrenderPiped("--quiet --loops 3 --max-seconds 3 " + input, out, errors), 0);
    EXPECT_EQ(readText(errors), said) << "into a pipe too";
    // Ended by the song, or by --seconds: nothing to say.
    for (const char* options : {"--loops 3 --max-seconds 30", "--loops 3 --max-seconds 21.12", "--loops 3 --seconds 3"}) {
        // The middle case sets the limit to the song's exact length, 21.12 s, which is not a cut.
        // In the last one the user asked for the 3 s, so there is nothing to warn of.
        r = xmrender(std::string("--quiet ") + options + " " + input + " " + out);
        EXPECT_EQ(r.status, 0) << options;
        EXPECT_EQ(r.errors, "") << options;
    }
}

// Renders the same 1.5 s in three formats at each rate, checks the layout of each file, then takes
// the float file as the reference and works out from it what each integer value has to be.
TEST(XmRenderOptions, FormatsAndRatesComeFromOneMix) {
    const std::string input = twoOrderSong();
    for (long rate : {8000L, 44100L, 48000L, 192000L}) {
        SCOPED_TRACE(rate);
        std::map<std::string, Wav> wavs;
        for (const char* format : {"s16", "s24", "f32"}) {
            const std::string out = tempPath(std::string(format) + ".wav");
            ASSERT_EQ(xmrender("--quiet --seconds 1.5 --rate " + std::to_string(rate) + " --format " + format + " " + input + " " + out).status, 0);
            Wav wav = readWav(readFile(out));
            EXPECT_TRUE(wav.riffSizeRight) << format;
            EXPECT_EQ(wav.rate, uint32_t(rate)) << format;
            EXPECT_EQ(wav.channels, 2) << format;
            wavs[format] = wav;
        }
        // Tag 1 is plain PCM, 3 is float, and 0xFFFE is the extensible form, used here for 24
        // bits. Their format chunks differ in length: 16, 18 with an empty extension, and 40.
        const struct { const char* format; uint16_t tag, bits; uint32_t fmtSize; } layouts[] = {
            {"s16", 1, 16, 16}, {"s24", 0xFFFE, 24, 40}, {"f32", 3, 32, 18}};
        // 12000 frames at 8000 Hz, 66150 at 44100 Hz and 288000 at 192000 Hz.
        const size_t frames = size_t(std::llround(1.5 * double(rate)));
        for (const auto& l : layouts) {
            EXPECT_EQ(wavs[l.format].tag, l.tag) << l.format;
            EXPECT_EQ(wavs[l.format].bits, l.bits) << l.format;
            EXPECT_EQ(wavs[l.format].fmtSize, l.fmtSize) << l.format;
            // Two channels of bits / 8 bytes make bits / 4 bytes a frame: 4, 6 and 8.
            EXPECT_EQ(wavs[l.format].data.size(), frames * l.bits / 4) << l.format;
        }
        EXPECT_EQ(wavs["s24"].validBits, 24);
        EXPECT_EQ(wavs["f32"].factFrames, frames);
        // The 16-bit file is the float mix rounded to the nearest (a half to
        // the even one); the 24-bit one the same mix with 8 more bits.
        const std::vector<int16_t> s16 = values16(wavs["s16"]);
        const std::vector<uint8_t>& s24 = wavs["s24"].data;
        const std::vector<uint8_t>& f32 = wavs["f32"].data;
        size_t loud = 0;
        for (size_t i = 0; i < s16.size(); i++) {
            float f;
            // Copied rather than cast, since the bytes of the file are not float objects and need
            // not be aligned as such.
            std::memcpy(&f, &f32[4 * i], 4);
            const double mix = double(f) * 32768.0;
            // nearbyint rounds a half to the even number in the default rounding mode. The limits
            // are applied after the rounding: a mix of 32767.6 rounds to 32768 and is then held at
            // 32767.
            ASSERT_EQ(double(s16[i]), std::max(-32768.0, std::min(32767.0, std::nearbyint(mix)))) << i;
            const int32_t v24 = int32_t(uint32_t(s24[3 * i]) << 8 | uint32_t(s24[3 * i + 1]) << 16 | uint32_t(s24[3 * i + 2]) << 24) >> 8;
            // 256 is the factor between the two scales, 2^23 / 2^15. Rounding starts again from
            // the float mix, not from the 16-bit value, which has already lost those bits.
            ASSERT_EQ(double(v24), std::max(-8388608.0, std::min(8388607.0, std::nearbyint(mix * 256.0)))) << i;
            // Counts the values above 1000 in size. Three silent files would agree perfectly, so
            // more than a quarter of the values have to be loud.
            loud += std::abs(s16[i]) > 1000;
        }
        EXPECT_GT(loud, s16.size() / 4) << "the song plays";
    }
}

// The rule under test is that a start changes where the output begins and nothing else: the part
// must equal the full render from that frame on, to the byte. A player that merely jumped to the
// row would miss what earlier rows left behind, such as notes still sounding.
TEST(XmRenderOptions, StartGivesTheFullRendersSpanAndPositions) {
    const std::string input = twoOrderSong(), full = tempPath("full.wav"), fullPositions = tempPath("full.txt");
    ASSERT_EQ(xmrender("--quiet --positions " + fullPositions + " " + input + " " + full).status, 0);
    const std::vector<uint8_t> whole = readWav(readFile(full)).data;
    std::vector<std::string> wholeLines;
    {
        std::ifstream in(fullPositions);
        for (std::string line; std::getline(in, line);) wholeLines.push_back(line);
    }
    // 0:0..63, 1:0..15, then row 32 of order 0 again: the end.
    ASSERT_EQ(whole.size(), size_t((64 + 16) * rowFrames * 4));
    // Rows are turned into frames by counting the rows before them: 1:9 comes after 64 + 9 = 73
    // rows. 1.5 s is 66150 frames and 0.02 s one tick, 882. A start of 1000 s lies past the end
    // and is expected to give an empty file, not an error.
    const struct { const char* option; int64_t frame; } starts[] = {
        {"--start 0", 0}, {"--start 0:31", 31 * rowFrames}, {"--start 1", 64 * rowFrames}, {"--start 1:9", 73 * rowFrames},
        {"--start-seconds 0", 0}, {"--start-seconds 1.5", 66150}, {"--start-seconds 0.02", 882},
        {"--start-seconds 1000", (64 + 16) * rowFrames},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.option);
        const std::string out = tempPath("part.wav"), positions = tempPath("part.txt");
        ASSERT_EQ(xmrender(std::string("--quiet ") + s.option + " --positions " + positions + " " + input + " " + out).status, 0);
        const std::vector<uint8_t> part = readWav(readFile(out)).data;
        // Has to hold before the comparison below, which would otherwise read past the end of
        // `whole`.
        ASSERT_EQ(part.size(), whole.size() - size_t(s.frame) * 4);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + long(s.frame) * 4)) << "the full render's frames";
        std::vector<std::string> lines;
        std::ifstream in(positions);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // There is one line of positions for each block of 884 frames, and a block that the start
        // falls into keeps its line. For 0:31 the start is frame 164052, in block 185, which
        // begins at frame 163540. An empty output is a case of its own below, because its start
        // still falls inside the last block.
        const size_t firstBlock = size_t(s.frame / 884);
        // The full render's lines of the blocks that hold the output.
        EXPECT_EQ(lines, part.empty() ? std::vector<std::string>()
                                      : std::vector<std::string>(wholeLines.begin() + long(firstBlock), wholeLines.end()));
        // Into a pipe the same bytes: the header counts the frames from the start.
        ASSERT_EQ(xmrenderPiped(std::string("--quiet ") + s.option + " " + input, out, tempPath("errors.txt")), 0);
        // readWav also fails the test if the header promises more data than came through the pipe.
        EXPECT_EQ(readWav(readFile(out)).data, part);
    }
    // With --seconds the output is that long from the start.
    const std::string out = tempPath("part.wav");
    ASSERT_EQ(xmrender("--quiet --start 1 --seconds 0.5 " + input + " " + out).status, 0);
    const std::vector<uint8_t> part = readWav(readFile(out)).data;
    // Half a second is 22050 frames, counted from the start position and not from the beginning of
    // the song.
    ASSERT_EQ(part.size(), size_t(22050 * 4));
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 64 * rowFrames * 4));
}

TEST(XmRenderOptions, LoopsRepeatFromTheLoopTarget) {
    const std::string input = twoOrderSong();
    // In frames 423360 and 254016. The repeat is shorter than the first pass because the jump
    // lands on row 32, not at the top of the song.
    const int64_t first = (64 + 16) * rowFrames, repeat = (32 + 16) * rowFrames; // from 0:32 to the jump
    for (int loops : {1, 2, 5}) {
        SCOPED_TRACE(loops);
        const std::string out = tempPath("loops.wav");
        ASSERT_EQ(xmrender("--quiet --loops " + std::to_string(loops) + " " + input + " " + out).status, 0);
        // --loops counts the first pass too, so n loops add n - 1 repeats: 5 give 423360 + 4 x
        // 254016 = 1439424 frames.
        EXPECT_EQ(readWav(readFile(out)).data.size(), size_t(first + (loops - 1) * repeat) * 4);
        const RunResult info = xmrender("--info --json --loops " + std::to_string(loops) + " " + input);
        // The closing brace is part of the text looked for, so a longer number that merely begins
        // with these digits does not match.
        EXPECT_NE(info.output.find("\"frames\": " + std::to_string(first + (loops - 1) * repeat) + "}"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("\"loop\": {\"order\": 0, \"row\": 32}"), std::string::npos) << info.output;
    }
    // --seconds wins.
    const std::string out = tempPath("loops.wav");
    ASSERT_EQ(xmrender("--quiet --loops 3 --seconds 2 " + input + " " + out).status, 0);
    // Two seconds are 88200 frames, although three loops would be far longer.
    EXPECT_EQ(readWav(readFile(out)).data.size(), size_t(88200 * 4));
}

TEST(XmRenderOptions, MuteAndSoloSplitTheMix) {
    const std::string input = twoOrderSong();
    // All renders go to one file, which is read into the returned vector before the next run
    // overwrites it. EXPECT is used because an ASSERT needs a function that returns nothing.
    auto render = [&](const std::string& options) {
        const std::string out = tempPath("channels.wav");
        EXPECT_EQ(xmrender("--quiet --seconds 3 --format f32 " + options + " " + input + " " + out).status, 0);
        const std::vector<uint8_t> data = readWav(readFile(out)).data;
        std::vector<float> v(data.size() / 4);
        std::memcpy(v.data(), data.data(), data.size());
        return v;
    };
    // With two channels, muting 1 and soloing 2 are the same request. "2,2-2" names channel 2
    // twice, once alone and once as a range, and must count it once.
    const std::vector<float> mix = render(""), one = render("--solo 1"), two = render("--mute 1"), none = render("--mute 1-2"),
                             alsoTwo = render("--solo 2,2-2");
    ASSERT_EQ(mix.size(), size_t(3 * 44100 * 2));
    EXPECT_EQ(two, alsoTwo);
    double energyOne = 0, energyTwo = 0;
    for (size_t i = 0; i < mix.size(); i++) {
        // The sum is rounded to float, so it is allowed a tiny difference; the render with both
        // channels muted has to be exactly 0.
        ASSERT_NEAR(one[i] + two[i], mix[i], 1e-6) << i;
        ASSERT_EQ(none[i], 0.0f) << i;
        energyOne += double(one[i]) * one[i];
        energyTwo += double(two[i]) * two[i];
    }
    // Without these two checks the test would pass with a channel that never sounds, as the sum
    // would still fit.
    EXPECT_GT(energyOne, 1.0);
    EXPECT_GT(energyTwo, 1.0);
}

TEST(XmRenderOptions, EventsAndCuesAtTheFramesHeard) {
    const std::string input = twoOrderSong(), out = tempPath("events.wav"), events = tempPath("events.tsv");
    // Starts two rows before order 1, so that the output holds a change of order and the delayed
    // note. Frames in the events and cues are expected to count from the start of the output, not
    // of the song.
    ASSERT_EQ(xmrender("--quiet --cues --start 0:62 --events " + events + " " + input + " " + out).status, 0);
    std::ifstream in(events);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "frame\tseconds\tkind\torder\trow\ttick\tchannel\tnote\tinstrument\tvolume\teffect\tparameter");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // From row 62: 62, 63, then order 1 with the delayed note on row 8 at its tick 2.
    ASSERT_EQ(lines.size(), size_t(2 + 16 + 1));
    EXPECT_EQ(lines[0], "0\t0.000000\trow\t0\t62\t0\t-\t-\t-\t-\t-\t-");
    EXPECT_EQ(lines[2], std::to_string(2 * rowFrames) + "\t0.240000\trow\t1\t0\t0\t-\t-\t-\t-\t-\t-");
    // Ten rows come before row 8 of order 1, which is at index 10; its note follows at 11. The
    // delay adds two ticks: 10 x 5292 + 2 x 882 = 54684 frames, or 1.24 s.
    EXPECT_EQ(lines[11], std::to_string(10 * rowFrames + 2 * tickFrames) + "\t1.240000\tnote\t1\t8\t2\t1\tC-3\t1\t00\tE\tD2");
    EXPECT_EQ(lines[18], std::to_string(17 * rowFrames) + "\t2.040000\trow\t1\t15\t0\t-\t-\t-\t-\t-\t-");
    // A cue at order 1's first row, none at row 62 of order 0.
    const Wav wav = readWav(readFile(out));
    EXPECT_TRUE(wav.riffSizeRight);
    EXPECT_EQ(wav.data.size(), size_t(18 * rowFrames * 4));
    // The one cue has id 1 and frame 2 x 5292 = 10584. Order 0 gets none because the output enters
    // it in the middle, not at its first row.
    EXPECT_EQ(wav.cueFrames, (std::map<uint32_t, uint32_t>{{1, uint32_t(2 * rowFrames)}}));
    EXPECT_EQ(wav.labels, (std::map<uint32_t, std::string>{{1, "order 1"}}));

    // The notes of the first row, and the same in JSON.
    const std::string json = tempPath("events.json");
    // 0.15 s is 6615 frames, which takes in row 1 at 5292 but not row 2 at 10584.
    ASSERT_EQ(xmrender("--quiet --seconds 0.15 --events-json " + json + " " + input + " " + out).status, 0);
    // Compared whole, so the order of the keys, the spaces and the missing comma after the last
    // entry are all fixed. Notes and instruments are plain numbers here, where the text form
    // spells a note out, as in C-3 for 37.
    EXPECT_EQ(readText(json), "[\n"
                              "{\"frame\": 0, \"seconds\": 0.000000, \"kind\": \"row\", \"order\": 0, \"row\": 0, \"tick\": 0},\n"
                              "{\"frame\": 0, \"seconds\": 0.000000, \"kind\": \"note\", \"order\": 0, \"row\": 0, \"tick\": 0, \"channel\": 1, "
                              "\"note\": 49, \"instrument\": 1, \"volume\": 0, \"effect\": \"0\", \"parameter\": 0},\n"
                              "{\"frame\": 0, \"seconds\": 0.000000, \"kind\": \"note\", \"order\": 0, \"row\": 0, \"tick\": 0, \"channel\": 2, "
                              "\"note\": 61, \"instrument\": 1, \"volume\": 0, \"effect\": \"0\", \"parameter\": 0},\n"
                              "{\"frame\": 5292, \"seconds\": 0.120000, \"kind\": \"row\", \"order\": 0, \"row\": 1, \"tick\": 0}\n"
                              "]\n");
}

TEST(XmRenderOptions, InfoTellsTheFactsWithoutRendering) {
    const std::string input = twoOrderSong();
    const RunResult text = xmrender("--info " + input);
    ASSERT_EQ(text.status, 0) << text.errors;
    // The length is that of the first pass, 80 rows x 5292 = 423360 frames, and the loop target is
    // where the jump of order 1 leads.
    for (const char* line : {"channels     2\n", "orders       2 (restart at 0)\n", "patterns     2\n", "frequencies  linear\n",
                             "speed        6\n", "tempo        125\n", "length       9.600 s (423360 frames at 44100 Hz)\n",
                             "loops to     order 0 row 32\n", "sample   1", "1000 frames, loop of 1000\n"})
        EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
    // The audible end is left out unless --audible asks for it.
    EXPECT_EQ(text.output.find("audible end"), std::string::npos);
    // The audible end needs the render: a song whose last rows are silent.
    TinySong quiet;
    quiet.cell(0, 0) = {49, 1, 0, 0, 0};
    quiet.cell(10, 0) = {97, 0, 0, 0, 0}; // key off: no envelope, so silent from its tick on
    const RunResult json = xmrender("--info --json --audible --rate 48000 " + writeSong("quiet", quiet.module));
    ASSERT_EQ(json.status, 0) << json.errors;
    // The frames follow the rate asked for while the seconds do not: 64 rows of 0.12 s are 7.68 s,
    // or 368640 frames at 48000 Hz.
    EXPECT_NE(json.output.find("\"rate\": 48000,"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"length\": {\"seconds\": 7.680000, \"frames\": 368640},"), std::string::npos) << json.output;
    const size_t at = json.output.find("\"audible_end\": {\"seconds\": ");
    ASSERT_NE(at, std::string::npos) << json.output;
    // 27 is the length of the text searched for above, so atof starts at the first digit and stops
    // at the comma. A longer key would need a new number here.
    const double audible = std::atof(json.output.c_str() + at + 27);
    EXPECT_GT(audible, 1.19);
    EXPECT_LT(audible, 1.21) << "row 10 starts at 1.2 s; the note's ramp ends it";
}

// An order list of three songs: --info lists them with their lengths, and
// --subsong plays one (from 1) to its end.
TEST(XmRenderOptions, SubsongsListedAndPlayed) {
    TinySong t(2, 4);
    for (int p = 0; p < 4; p++) {
        // Has to come before the cells of this pattern are set, since it replaces the whole
        // pattern. With 16 rows a pattern lasts 1.92 s, or 84672 frames, the unit of all lengths
        // below.
        t.module.patterns[size_t(p)] = emptyPattern(2, 16);
        t.cell(0, 0, p) = {uint8_t(49 + p), 1, 0, 0, 0};
    }
    t.cell(15, 1, 0) = {0, 0, 0, EFFECT_POSITION_JUMP, 0}; // the first song: order 0 alone
    t.cell(15, 1, 2) = {0, 0, 0, EFFECT_POSITION_JUMP, 1}; // the second: 1 and 2
    // The jump leads to rows that belong to the first song, so the third one ends there and lasts
    // one pattern only.
    t.cell(15, 1, 3) = {0, 0, 0, EFFECT_POSITION_JUMP, 0}; // the third: 3, into the first
    const std::string input = writeSong("three", t.module);
    // The length line is that of the chosen subsong, two patterns or 3.84 s, while the list below
    // it still shows all three.
    const RunResult text = xmrender("--info --subsong 2 " + input);
    ASSERT_EQ(text.status, 0) << text.errors;
    for (const char* line : {"length       3.840 s (169344 frames at 44100 Hz)\n", "subsongs     3 (playing 2)\n",
                             "  subsong   1  from order 0, 1.920 s\n", "  subsong   2  from order 1, 3.840 s\n",
                             "  subsong   3  from order 3, 1.920 s\n"})
        EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
    const RunResult json = xmrender("--info --json " + input);
    // Without --subsong the first one is chosen, and the JSON says so.
    EXPECT_NE(json.output.find("\"subsong\": 1,\n  \"subsongs\": [{\"number\": 1, \"order\": 0, \"length\": {\"seconds\": 1.920000, "
                               "\"frames\": 84672}}, {\"number\": 2, \"order\": 1,"),
              std::string::npos)
        << json.output;
    const std::string wav = tempPath("third.wav");
    ASSERT_EQ(xmrender("--quiet --subsong 3 " + input + " " + wav).status, 0);
    // One pattern of 84672 frames: the render stops at the jump and does not go on into order 0.
    EXPECT_EQ(readWav(readFile(wav)).data.size(), size_t(84672 * 4));
    const RunResult none = xmrender("--subsong 4 " + input + " " + wav);
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.errors.find("the song has 3 subsongs: no subsong 4"), std::string::npos) << none.errors;
    // Subsongs count from 1, so 0 is refused as well as 4.
    EXPECT_EQ(xmrender("--subsong 0 " + input + " " + wav).status, 2);
}

// An S3M's facts: its format, the tracker and version of its header, its
// channels, and which instruments are AdLib ones that play nothing; a file
// of AdLib instruments alone is one line saying so.
TEST(XmRenderOptions, InfoOfAnS3mNamesItsTrackerAndItsAdlibInstruments) {
    S3mModule m;
    m.addPattern();
    m.cell(0, 0, 0) = {s3mNote(4, 0), 1, 255, 0, 0};
    S3mSample sample, fm;
    sample.values = std::vector<int>(500, 50);
    // Type 2 marks an AdLib instrument, which has settings for a sound chip in place of sample
    // values, so `values` stays empty.
    fm.type = 2;
    fm.name = "bass drum";
    // Numbered from 1 in this order: the sample is instrument 1, the AdLib one instrument 2. A
    // song with at least one real sample is accepted, and the AdLib one is merely marked.
    m.samples = {sample, fm};
    const std::string path = tempPath("facts.s3m");
    const std::vector<uint8_t> bytes = writeS3m(m);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const RunResult text = xmrender("--info " + path);
    ASSERT_EQ(text.status, 0) << text.errors;
    for (const char* line : {"format       S3M\n", "tracker      Scream Tracker 3.20\n", "channels     4\n",
                             "instrument   2  bass drum  (AdLib: not played)\n"})
        EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
    const RunResult json = xmrender("--info --json " + path);
    ASSERT_EQ(json.status, 0) << json.errors;
    for (const char* part : {"\"format\": \"S3M\",", "\"tracker\": \"Scream Tracker 3.20\",",
                             "{\"number\": 2, \"name\": \"bass drum\", \"adlib\": true, \"samples\""})
        EXPECT_NE(json.output.find(part), std::string::npos) << part << "\n" << json.output;
    // Now instrument 1, which the pattern's note asks for, is the AdLib one, and no sample is
    // left. The module is then refused even for --info.
    m.samples = {fm};
    const std::string adlib = tempPath("adlib.s3m");
    const std::vector<uint8_t> fmOnly = writeS3m(m);
    std::ofstream(adlib, std::ios::binary).write(reinterpret_cast<const char*>(fmOnly.data()), std::streamsize(fmOnly.size()));
    const RunResult refused = xmrender("--info " + adlib);
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.errors, "xmrender: " + adlib + ": S3M of AdLib instruments only: nothing the player plays\n");
}

// An IT's facts: its format, the tracker and version of its header,
// whether it plays through instruments, and its message line by line.
TEST(XmRenderOptions, InfoOfAnItNamesItsTrackerModeAndMessage) {
    ItModule m;
    m.addPattern(2);
    m.cell(0, 0, 1) = {60, 1, -1, 0, 0};
    ItSample sample;
    sample.values = std::vector<int>(500, 50);
    m.samples = {sample};
    // One instrument, built with the number of the sample. The mode line below is expected to read
    // "instruments" for this file.
    m.instruments = {ItInstrument(1)};
    m.message = "made for a test\rsecond \"line\"";
    const std::string path = tempPath("facts.it");
    const std::vector<uint8_t> bytes = writeIt(m);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const RunResult text = xmrender("--info " + path);
    ASSERT_EQ(text.status, 0) << text.errors;
    for (const char* line : {"format       IT\n", "tracker      Impulse Tracker 2.14\n", "channels     2\n", "mode         instruments\n",
                             "message      made for a test\n             second \"line\"\n"})
        EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
    const RunResult json = xmrender("--info --json " + path);
    ASSERT_EQ(json.status, 0) << json.errors;
    for (const char* part : {"\"format\": \"IT\",", "\"tracker\": \"Impulse Tracker 2.14\",", "\"instrument_mode\": true,",
                             "\"message\": \"made for a test\\u000asecond \\\"line\\\"\","})
        EXPECT_NE(json.output.find(part), std::string::npos) << part << "\n" << json.output;
}

// The names of the stems in `dir`.
std::vector<std::string> stemNames(const std::string& dir) {
    std::vector<std::string> names;
    // A folder that doesn't exist gives an empty list, which the comparisons of the callers then
    // fail on.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order. Sorting makes the list comparable to a fixed one and, as the
    // names begin with two-digit channel numbers, puts the stems in channel order for the float
    // sum.
    std::sort(names.begin(), names.end());
    return names;
}

// How the stems in `dir` add up to the mix in `mixPath`, value by value,
// in the format they are written in (the stems are read one at a time).
// Integer stems must be the mix exactly, except where the mix or a stem is
// at full scale (clipped); float stems, summed in float in channel order as
// a reader would, within stems x 2^-24 of the sum of their magnitudes.
struct StemsSum {
    // For integers `worst` is a difference in steps of the format. For floats it is a multiple of
    // the allowed error, rounded up, so 2 means at most twice the bound.
    int64_t misses = 0, worst = 0; // values off the promise, the largest difference (in units, or in bounds)
    int64_t clipped = 0;           // integer values left out as clipped
    int64_t values = 0;
};
// Adds up the stems value by value, then judges each sum against the mix. Only counts are
// returned, so the caller decides what is a failure; the length of each stem is the exception and
// is checked here.
StemsSum stemsAgainstMix(const std::string& dir, const std::string& mixPath) {
    const Wav mixWav = readWav(readFile(mixPath));
    const int bits = mixWav.bits;
    // An extensible file is taken as float when it has 32 bits, and as integer otherwise.
    const bool floats = mixWav.tag == 3 || (mixWav.tag == 0xFFFE && bits == 32);
    // Uses the mix's width and kind for the stems as well, so both have to be in one format.
    // Doubles hold 16-bit, 24-bit and float values exactly, so nothing is lost here.
    auto decode = [&](const Wav& w) {
        std::vector<double> v(w.data.size() / size_t(bits / 8));
        for (size_t i = 0; i < v.size(); i++) {
            const uint8_t* b = &w.data[i * size_t(bits / 8)];
            if (floats) {
                float f;
                std::memcpy(&f, b, 4);
                v[i] = f;
            } else if (bits == 16) {
                v[i] = int16_t(le16(b));
            } else {
                v[i] = double(int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24) >> 8);
            }
        }
        return v;
    };
    const std::vector<double> mix = decode(mixWav);
    const double scale = bits == 24 ? 8388608.0 : 32768.0;
    // `sum` serves the integer formats, where adding doubles is exact. `floatSum` repeats the
    // additions in float, rounding as a reader of float stems would, and `magnitude` gives the
    // size that this rounding error grows with.
    std::vector<double> sum(mix.size()), magnitude(mix.size());
    std::vector<float> floatSum(mix.size());
    std::vector<bool> clipped(mix.size());
    const std::vector<std::string> names = stemNames(dir);
    for (const std::string& name : names) {
        const std::vector<double> stem = decode(readWav(readFile(dir + "/" + name)));
        EXPECT_EQ(stem.size(), mix.size()) << name << ": as long as the mix";
        // Both lengths limit the loop, as a stem of the wrong length has been reported above but
        // does not stop the function.
        for (size_t i = 0; i < mix.size() && i < stem.size(); i++) {
            sum[i] += stem[i];
            floatSum[i] += float(stem[i]);
            magnitude[i] += std::fabs(stem[i]);
            // A value at full scale may have been cut, and what was cut off is unknown, so the sum
            // says nothing there. For 16 bits that is 32767 and up, or -32768. One such stem is
            // enough to leave the value out.
            clipped[i] = clipped[i] || stem[i] >= scale - 1 || stem[i] <= -scale;
        }
    }
    StemsSum result;
    result.values = int64_t(mix.size());
    for (size_t i = 0; i < mix.size(); i++) {
        if (floats) {
            // One float rounding is off by at most 2^-24 of the result, and there is about one
            // addition for each stem. Two stems of 0.5 and -0.25 have a magnitude of 0.75 and may
            // miss by 2 x 0.75 / 2^24, about 9e-8. Where all stems are 0 the bound is 0, and the
            // mix must be 0 too.
            const double bound = double(names.size()) * std::ldexp(magnitude[i], -24);
            const double off = std::fabs(double(floatSum[i]) - mix[i]);
            if (off > bound) {
                result.misses++;
                // The 1e-30 keeps the division defined when the bound is 0.
                result.worst = std::max(result.worst, int64_t(std::ceil(off / std::max(bound, 1e-30))));
            }
            continue;
        }
        if (clipped[i] || mix[i] >= scale - 1 || mix[i] <= -scale) {
            result.clipped++;
            continue;
        }
        // Both sides are whole numbers, so the conversion drops nothing and any difference is at
        // least 1.
        const int64_t off = int64_t(std::fabs(sum[i] - mix[i]));
        if (off) result.misses++;
        result.worst = std::max(result.worst, off);
    }
    return result;
}

TEST(XmRenderOptions, StemsAddUpToTheMix) {
    TinySong t(3, 1); // channel 3 plays nothing
    // The notes of the two channels alternate, two rows apart, and the last falls on row 62 of 64.
    // The pitches vary with the row, and the second channel is played at a lower volume, 0x30 in
    // the volume column, so the stems are clearly different.
    for (int row = 0; row < 64; row += 4) {
        t.cell(row, 0) = {uint8_t(49 + row % 12), 1, 0, 0, 0};
        t.cell(row + 2, 1) = {uint8_t(37 + row % 7), 1, 0x30, 0, 0};
    }
    const std::string input = writeSong("stems", t.module), mix = tempPath("mix.wav"), dir = tempPath("stems");
    // From the top, from a row, and from inside a tick: 1.01 s is frame 44541, halfway through a
    // tick of 882 frames. The stems have to be cut at the same frame as the mix.
    for (const char* start : {"", "--start 0:5 ", "--start-seconds 1.01 "}) {
        SCOPED_TRACE(start);
        // Stems left over from the round before would be added to the sum, so the folder is
        // emptied first.
        std::system(("rm -rf " + dir).c_str());
        ASSERT_EQ(xmrender(std::string("--quiet ") + start + "--stems " + dir + " " + input + " " + mix).status, 0);
        // The third channel plays nothing and is expected to get no file rather than a silent one.
        EXPECT_EQ(stemNames(dir), (std::vector<std::string>{"01-instrument.wav", "02-instrument.wav"}));
        EXPECT_EQ(stemsAgainstMix(dir, mix).misses, 0);
    }
    // 24-bit and float stems: each channel's two voices are added in
    // another order in the mix.
    for (const char* format : {"s24", "f32"}) {
        std::system(("rm -rf " + dir).c_str());
        ASSERT_EQ(xmrender(std::string("--quiet --rate 48000 --format ") + format + " --stems " + dir + " " + input + " " + mix).status, 0);
        const StemsSum sum = stemsAgainstMix(dir, mix);
        // An empty mix has no misses either, so there has to be something to compare.
        EXPECT_GT(sum.values, 0);
        EXPECT_EQ(sum.misses, 0) << format << ": worst " << sum.worst;
    }
    // A muted channel has no stem.
    std::system(("rm -rf " + dir).c_str());
    ASSERT_EQ(xmrender("--quiet --mute 2 --stems " + dir + " " + input + " " + mix).status, 0);
    EXPECT_EQ(stemNames(dir), std::vector<std::string>{"01-instrument.wav"});
    std::system(("rm -rf " + dir).c_str());
}

// Repeats the main promises on real songs, whose effects and lengths no small test song covers:
// the length and audible end told by --info, starts inside the song, and stems that add up to the
// mix. The full render made first is the reference for the rest.
TEST(XmRenderOptions, RealModules) {
    const std::vector<std::string> modules = realModules();
    ASSERT_GE(modules.size(), realModuleCount) << "in " << realModulesDir() << " (tools/dev/fetch-modules.sh)";
    for (const std::string& input : modules) {
        SCOPED_TRACE(input);
        const std::string full = tempPath("full.wav");
        ASSERT_EQ(xmrender("--quiet " + input + " " + full).status, 0);
        const std::vector<uint8_t> whole = readWav(readFile(full)).data;
        const int64_t frames = int64_t(whole.size() / 4);
        // The length --info finds without mixing is the render's; the audible
        // end is where its last value that is not 0 is.
        const std::string start = tempPath("start.wav");
        const RunResult info = xmrender("--info --json --audible " + input);
        // The seconds are cut to six characters, not rounded, and only the beginning of the
        // printed number is compared, so the last digits may differ. The exact check is the one of
        // the frames.
        EXPECT_NE(info.output.find("\"length\": {\"seconds\": " + std::to_string(double(frames) / 44100).substr(0, 6)), std::string::npos);
        EXPECT_NE(info.output.find("\"frames\": " + std::to_string(frames) + "}"), std::string::npos);
        // So under the intro's rules.
        ASSERT_EQ(xmrender("--quiet --rules intro " + input + " " + start).status, 0);
        const size_t introFrames = readWav(readFile(start)).data.size() / 4;
        EXPECT_NE(xmrender("--info --json --rules intro " + input).output.find("\"frames\": " + std::to_string(introFrames) + "}"),
                  std::string::npos) << "under the intro's rules";
        // Steps back from the end while a whole frame is 0: its two 16-bit values are read as one
        // 32-bit number, so a sound in either channel stops it. A silent song would end at 0.
        int64_t audible = frames;
        while (audible > 0 && le32(&whole[size_t(4 * (audible - 1))]) == 0) audible--;
        // The key that follows is part of the text searched for, so that the number is the audible
        // end's and not the one of the length, which has the same form.
        EXPECT_NE(info.output.find("\"frames\": " + std::to_string(audible) + "},\n  \"instruments\""), std::string::npos)
            << "audible end " << audible << "\n" << info.output.substr(0, 800);
        // A start at the order position a third of the way in, and one in seconds.
        ASSERT_EQ(xmrender("--quiet --start-seconds " + std::to_string(double(frames / 3) / 44100.0).substr(0, 8) + " " + input + " " + start).status, 0);
        std::vector<uint8_t> part = readWav(readFile(start)).data;
        ASSERT_LE(part.size(), whole.size());
        // The time was cut to a few digits, so the exact first frame is not worked out here. A
        // part that begins late must still end where the full render ends, so its bytes are
        // compared with the same number of bytes at the end.
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.end() - long(part.size()))) << "--start-seconds";
        const RunResult order = xmrender("--info " + input);
        // The value stands 13 characters after the start of the label, in the column shared by the
        // lines of --info; atoi stops at the first character that is not a digit.
        const int orders = std::atoi(order.output.c_str() + order.output.find("orders") + 13);
        // The stems of the first minute, within 1 of the mix.
        const std::string dir = tempPath("stems"), mix = tempPath("mix.wav");
        std::system(("rm -rf " + dir).c_str());
        ASSERT_EQ(xmrender("--quiet --seconds 60 --stems " + dir + " " + input + " " + mix).status, 0);
        const std::vector<uint8_t> minute = readWav(readFile(mix)).data;
        // A song shorter than the minute plays on past its end: the song's part is compared.
        const size_t compared = std::min(minute.size(), whole.size());
        EXPECT_TRUE(std::equal(minute.begin(), minute.begin() + long(compared), whole.begin())) << "the mix is the render without stems";
        // With a single stem the sum would be no more than a copy.
        EXPECT_GE(stemNames(dir).size(), 2u);
        EXPECT_EQ(stemsAgainstMix(dir, mix).misses, 0) << "16-bit";
        // 24-bit and float stems of 20 seconds.
        for (const char* format : {"s24", "f32"}) {
            std::system(("rm -rf " + dir).c_str());
            ASSERT_EQ(xmrender(std::string("--quiet --seconds 20 --format ") + format + " --stems " + dir + " " + input + " " + mix).status, 0);
            const StemsSum sum = stemsAgainstMix(dir, mix);
            EXPECT_EQ(sum.misses, 0) << format << ": worst " << sum.worst << " of " << sum.values;
        }
        std::system(("rm -rf " + dir).c_str());
        // Begins at 1, as order 0 is the plain start. The step is more than a third of the orders,
        // so there are at most three renders for each song: with 30 orders the step is 11, giving
        // 1, 12 and 23.
        for (int o = 1; o < orders; o += orders / 3 + 1) {
            const RunResult r = xmrender("--quiet --start " + std::to_string(o) + " " + input + " " + start);
            if (r.status == 2) continue; // an order position the song never plays
            ASSERT_EQ(r.status, 0) << r.errors;
            part = readWav(readFile(start)).data;
            ASSERT_LE(part.size(), whole.size());
            EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.end() - long(part.size()))) << "--start " << o;
        }
        // Full renders are large, so they are removed after each module instead of piling up until
        // the test ends.
        for (const std::string& file : {full, start, mix}) std::remove(file.c_str());
    }
}
