// xmrender as a user runs it: on tiny songs with known lengths, against the
// ring the device plays, and on real modules from Debian packages.
#include "tests/music/real_modules.h"
#include "tests/music/xm_builder.h"

#include "music/loader.h"
#include "music/module_file.h"
#include "music/playback.h"
#include "music/render.h"
#include "tools/common/virtual_output.h"
#include "tests/music/reference_mixer.h"
#include "tests/music/temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Each test has files of its own: ctest runs the tests of this file side by side.
std::string tempPath(const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return tempFilePath(std::string("xmrender_") + (test ? test->name() : "") + "_" + name);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
    int status;
    std::string errors;
};
RunResult xmrender(const std::string& arguments) {
    const std::string errors = tempPath("stderr.txt");
    int raw = std::system((std::string(XMRENDER_PATH) + " " + arguments + " 2>" + errors).c_str());
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Checks the 44-byte header; returns the PCM values behind it.
std::vector<int16_t> wavSamples(const std::vector<uint8_t>& wav) {
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() < 44) return {};
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(wav[20] | wav[21] << 8, 1) << "PCM";
    EXPECT_EQ(wav[22] | wav[23] << 8, 2) << "stereo";
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 28), 44100u * 4);
    EXPECT_EQ(wav[32] | wav[33] << 8, 4);
    EXPECT_EQ(wav[34] | wav[35] << 8, 16);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    std::vector<int16_t> pcm((wav.size() - 44) / 2);
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
    return pcm;
}

std::string writeSong(const std::string& name, const XmModule& module) {
    std::string path = tempPath(name + ".xm");
    writeFile(path, writeXm(module));
    return path;
}

// A frame count as milliseconds with three decimals, by exact integer arithmetic.
std::string outputMilliseconds(long frames) {
    const long micro = (frames * 2000000L + 44100) / 88200;
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%03ld", micro / 1000, micro % 1000);
    return text;
}

// The names in a folder but "." and "..", sorted.
std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of the test's own, removed with all it holds by the destructor
// (a small disk mounted on it first, where `size` is given and mounting is
// allowed: `mounted` says).
struct Folder {
    std::string path;
    bool mounted = false;
    explicit Folder(const std::string& name, const char* size = nullptr) : path(tempPath(name)) {
        std::system(("rm -rf " + path).c_str());
        mkdir(path.c_str(), 0755);
        if (size) mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~Folder() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
        std::system(("rm -rf " + path).c_str());
    }
};

int64_t renderedFrames(const std::string& input, const std::string& options = "") {
    std::string out = tempPath("frames.wav");
    EXPECT_EQ(xmrender("--quiet " + options + input + " " + out).status, 0);
    return int64_t(wavSamples(readFile(out)).size() / 2);
}
} // namespace

TEST(XmRender, UsageAndErrors) {
    EXPECT_EQ(xmrender("--help >/dev/null").status, 0);
    EXPECT_EQ(xmrender("").status, 2);
    EXPECT_EQ(xmrender("--bogus a b").status, 2);
    EXPECT_EQ(xmrender("--seconds x a b").status, 2);
    EXPECT_EQ(xmrender("only-one-file").status, 2);
    EXPECT_EQ(xmrender("--rules").status, 2);
    RunResult rules = xmrender("--rules fasttracker a b");
    EXPECT_EQ(rules.status, 2);
    EXPECT_EQ(rules.errors.rfind("xmrender: unknown rule set 'fasttracker' (intro or tracker) (see --help)\n", 0), 0u) << rules.errors;
    const std::string missing = tempPath("missing.xm");
    RunResult r = xmrender(missing + " " + tempPath("out.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find(missing + ": "), std::string::npos) << r.errors;
    const std::string notXm = tempPath("not.xm");
    writeFile(notXm, std::vector<uint8_t>(400, 'x'));
    r = xmrender(notXm + " " + tempPath("out.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "xmrender: " + notXm + ": not an XM, MOD, S3M or IT module\n");
}

TEST(XmRender, ExactSecondsToFileAndToStandardOutput) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("seconds", t.module);
    const std::string file = tempPath("seconds.wav"), piped = tempPath("piped.wav");
    ASSERT_EQ(xmrender("--quiet --seconds 2.5 " + input + " " + file).status, 0);
    std::vector<uint8_t> wav = readFile(file);
    EXPECT_EQ(wavSamples(wav).size(), size_t(110250) * 2);
    ASSERT_EQ(xmrender("--quiet --seconds 2.5 " + input + " - | cat > " + piped).status, 0);
    EXPECT_EQ(readFile(piped), wav);
}

TEST(XmRender, StopsWhereTheSongEnds) {
    TinySong plain; // 64 rows x 6 ticks x 882 frames, then the order list wraps
    EXPECT_EQ(renderedFrames(writeSong("plain", plain.module)), 64 * 6 * 882);

    TinySong looped; // rows 0..3 twice: a pattern loop is no end
    looped.cell(0, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x60};
    looped.cell(3, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x61};
    EXPECT_EQ(renderedFrames(writeSong("looped", looped.module)), 68 * 6 * 882);

    TinySong jump(2, 2); // order 1 jumps back to order 0 at its row 9
    jump.cell(9, 1, 1) = {0, 0, 0, EFFECT_POSITION_JUMP, 0x00};
    EXPECT_EQ(renderedFrames(writeSong("jump", jump.module)), (64 + 10) * 6 * 882);

    TinySong endless; // ends only at the cap
    endless.cell(0, 0) = {0, 0, 0, EFFECT_SPEED_TEMPO, 0x01};
    endless.cell(63, 0) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x01}; // breaks to row 1 of the next (= same) order
    const std::string input = writeSong("endless", endless.module), out = tempPath("endless.wav");
    ASSERT_EQ(xmrender("--quiet --rules intro --max-seconds 1 " + input + " " + out).status, 0);
    EXPECT_LE(wavSamples(readFile(out)).size(), size_t(44100) * 2);
}

TEST(XmRender, PositionsFollowTheRulesUsed) {
    // After a loop at rows 60 and 61 the tracker's rules start the next pattern at row 60.
    TinySong t(2, 2);
    t.cell(60, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x60};
    t.cell(61, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x61};
    const std::string input = writeSong("rules-positions", t.module), out = tempPath("rules.wav");
    for (const char* rules : {"intro", "tracker"}) {
        SCOPED_TRACE(rules);
        const std::string text = tempPath(std::string(rules) + ".txt");
        ASSERT_EQ(xmrender("--quiet --rules " + std::string(rules) + " --seconds 12 --positions " + text + " " + input + " " + out).status, 0);
        std::ifstream lines(text);
        long block, order = 0, row = -1, time;
        std::string start;
        while (lines >> block >> order >> row >> time >> start && order != 1) {}
        ASSERT_EQ(order, 1);
        EXPECT_EQ(row, std::string(rules) == "tracker" ? 60 : 0);
    }
}

TEST(XmRender, UnderTheTrackersRulesARepeatedStateEndsTheSong) {
    // Rows 0, 1, 2, 1, 2, 3 and then row 1 with the count it had before: the
    // loop never ends by itself. The intro's rules play it to the cap.
    TinySong loop;
    loop.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x60};
    loop.cell(2, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x61};
    loop.cell(3, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x61};
    const std::string input = writeSong("endless-loop", loop.module);
    EXPECT_EQ(renderedFrames(input), 6 * 6 * 882);
    EXPECT_EQ(renderedFrames(input, "--rules intro --max-seconds 3 "), 3 * 44100);

    // A break back to the start after the loops have run out ends it there.
    TinySong broken(2, 2);
    broken.cell(0, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x60};
    broken.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x62};
    broken.cell(1, 0, 1) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x00}; // into the loop of order 0
    // 0:0 0:1 0:0 0:1 0:0 0:1 0:2..63 | 1:0 1:1 | the order list ends at 0:0, a state played.
    EXPECT_EQ(renderedFrames(writeSong("break-loop", broken.module)), (6 + 62 + 2) * 6 * 882);
}

TEST(XmRender, WritesTheRingThatPlaybackPlays) {
    TinySong t(2, 2);
    t.module.speed = 2;
    for (int r = 0; r < 64; r += 2) t.cell(r, 0, r % 4 ? 1 : 0) = {uint8_t(45 + r % 12), 1, 0, EFFECT_VIBRATO, 0x48};
    const std::string input = writeSong("ring", t.module), out = tempPath("ring.wav");
    ASSERT_EQ(xmrender("--quiet --rules intro --seconds 5 " + input + " " + out).status, 0); // as songLoad's default
    std::vector<int16_t> rendered = wavSamples(readFile(out));

    useFileCallbacks();
    Song* song = songLoad(input.c_str(), nullptr);
    ASSERT_NE(song, nullptr);
    setOutputDevice(song, virtualOutput::device());
    ASSERT_TRUE(songPlay(song));
    std::vector<int16_t> heard;
    for (int block = 0; block < 240; block++) virtualOutput::advance(blockFrames * 4, &heard);
    songFree(song);
    ASSERT_LE(heard.size(), rendered.size());
    size_t differences = 0;
    for (size_t i = 0; i < heard.size(); i++) differences += heard[i] != rendered[i];
    EXPECT_EQ(differences, 0u);
}

namespace {
// Blocks where the run-cutting mixer and the one-frame-at-a-time reference differ.
size_t differingBlocks(Song* song, int blocks) {
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> fast(size_t(blockFrames) * 2), slow(size_t(blockFrames) * 2);
    std::vector<PositionRecord> records;
    std::vector<std::vector<int16_t>> reference;
    songReset(song);
    for (int b = 0; b < blocks; b++) {
        PositionRecord r{};
        referenceFillBlock(song, mix.data(), slow.data(), r);
        reference.push_back(slow);
    }
    songReset(song);
    size_t differing = 0;
    for (int b = 0; b < blocks; b++) {
        PositionRecord r{};
        fillBlock(song, mix.data(), fast.data(), r);
        differing += fast != reference[size_t(b)];
    }
    return differing;
}
} // namespace

TEST(XmRender, MixerMatchesTheReferenceOnTinySongs) {
    TinySong t(4, 1);
    t.module.speed = 1;
    XmInstrument pingPong = simpleInstrument({0, 9000, -9000, 4000, 100, -3000, 7000, 0}, LOOP_PINGPONG, 2, 5);
    t.module.instruments.push_back(pingPong);
    for (int r = 0; r < 64; r++) {
        t.cell(r, r % 4) = {uint8_t(20 + (r * 7) % 70), uint8_t(1 + r % 2), uint8_t(0x10 + r % 0x40), EFFECT_VIBRATO, 0x3F};
        if (r % 5 == 0) t.cell(r, (r + 1) % 4) = {0, 0, 0, EFFECT_SET_VOLUME, uint8_t(r)};
    }
    t.load();
    EXPECT_EQ(differingBlocks(t.song, 400), 0u);
}

TEST(XmRender, RealModules) {
    std::vector<std::string> modules = realModules();
    ASSERT_GE(modules.size(), realModuleCount) << "XMs, MODs and S3Ms in " << realModulesDir() << " (tools/dev/fetch-modules.sh)";
    for (const std::string& input : modules) {
        SCOPED_TRACE(input);
        const std::string out = tempPath("real.wav"), positions = tempPath("real.txt");
        ASSERT_EQ(xmrender("--quiet --positions " + positions + " " + input + " " + out).status, 0);
        std::vector<int16_t> pcm = wavSamples(readFile(out));
        const size_t frames = pcm.size() / 2;
        ASSERT_GT(frames, size_t(44100) * 20) << "at least twenty seconds of music (the shortest song, a game's jingle, has 25.6)";

        // Levels: most seconds audible, and clipping rare.
        size_t audible = 0, seconds = frames / 44100, clipped = 0;
        for (size_t s = 0; s < seconds; s++) {
            double sum = 0;
            for (size_t i = s * 88200; i < (s + 1) * 88200; i++) sum += double(pcm[i]) * pcm[i];
            audible += std::sqrt(sum / 88200) > 100;
        }
        for (int16_t v : pcm) clipped += v == 32767 || v == -32768;
        EXPECT_GE(audible, seconds * 8 / 10);
        EXPECT_LT(clipped, pcm.size() / 1000);

        // Into a pipe, whose header is written first, the length is found
        // before rendering, without mixing: the same song to its end.
        const std::string piped = tempPath("real-piped.wav");
        ASSERT_EQ(xmrender("--quiet " + input + " - | cat > " + piped).status, 0);
        EXPECT_TRUE(readFile(piped) == readFile(out)) << "the piped WAV is the written one";

        // Positions: one line per block, on rows of the patterns the order list names.
        useFileCallbacks();
        Song* song = songLoad(input.c_str(), nullptr);
        ASSERT_NE(song, nullptr);
        std::ifstream lines(positions);
        long block, order, row, time, expected = 0, lastTime = -1;
        std::string start;
        while (lines >> block >> order >> row >> time >> start) {
            ASSERT_EQ(start, outputMilliseconds(expected * blockFrames)) << "the block's start in the output";
            ASSERT_EQ(block, expected++);
            ASSERT_LT(order, song->songLength);
            ASSERT_LT(row, song->patterns[song->orders[order]].rowCount);
            ASSERT_GE(time, lastTime);
            lastTime = time;
        }
        EXPECT_EQ(size_t(expected), (frames + blockFrames - 1) / blockFrames);
        // Song time truncates each mixed run to whole milliseconds, so it falls behind the frames a little.
        EXPECT_LE(double(lastTime), double(frames) * 1000.0 / 44100 + 1);
        EXPECT_GE(double(lastTime), double(frames) * 1000.0 / 44100 * 0.9);
        EXPECT_EQ(differingBlocks(song, 1500), 0u) << "bit-identical to the reference mixer over 30 s";
        releaseSong(song);
    }
}

TEST(XmRender, PositionsGiveTheBlockStartInTheOutput) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("positions", t.module), out = tempPath("positions.wav"), text = tempPath("positions.txt");
    ASSERT_EQ(xmrender("--quiet --seconds 1 --positions " + text + " " + input + " " + out).status, 0);
    std::ifstream lines(text);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_EQ(all.size(), 50u) << "44100 frames: 49 blocks of 884 and part of one";
    // block, order, row, the player's clock (truncated per run), the output time
    EXPECT_EQ(all[0], "0 0 0 19 0.000");
    EXPECT_EQ(all[1], "1 0 0 38 20.045");
    EXPECT_EQ(all[2], "2 0 0 57 40.091");
    EXPECT_EQ(all[49].substr(all[49].rfind(' ') + 1), "982.222");
    const RunResult help = xmrender("--help > " + tempPath("help.txt"));
    EXPECT_EQ(help.status, 0);
    std::ifstream in(tempPath("help.txt"));
    const std::string usage((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(usage.find("5 the block's start time in the rendered output, in ms"), std::string::npos) << usage;
    EXPECT_NE(usage.find("XM, MOD, S3M or IT"), std::string::npos);
}

TEST(XmRender, PlainDecimalNumbersAndTheWavLimit) {
    TinySong t;
    const std::string input = writeSong("numbers", t.module), out = tempPath("numbers.wav");
    const struct { const char* option; int status; } cases[] = {
        {"--seconds 0x10", 2}, {"--seconds ' 5'", 2}, {"--seconds 5e1", 2}, {"--seconds -1", 2}, {"--seconds +2", 2},
        {"--seconds inf", 2}, {"--seconds nan", 2}, {"--seconds 1.2.3", 2}, {"--seconds ''", 2}, {"--max-seconds 0x10", 2},
        {"--seconds 0.5", 0}, {"--seconds .25", 0}, {"--seconds 1", 0}, {"--max-seconds 2", 0},
        {"--max-seconds 00000000000000000000000000002.000000000000000000000000001", 0},
    };
    for (auto c : cases) EXPECT_EQ(xmrender(std::string("--quiet ") + c.option + " " + input + " " + out).status, c.status) << c.option;
    // Any length of plain decimal, rounded to the nearest whole frame (half
    // a frame is 1/88200 s = 0.0000113378684807256...).
    const struct { const char* seconds; size_t frames; } lengths[] = {
        {"00000000000000001", 44100}, {"0.8018140589569161", 35360}, {"1.", 44100},
        {"1.0000113378684807", 44100}, {"1.0000113378684808", 44101}, {"0.00001133786848072562", 0},
        {"0.00001133786848072563", 1}, {"2.99999999999999999999999999999", 132300},
    };
    for (auto c : lengths) {
        ASSERT_EQ(xmrender(std::string("--quiet --seconds ") + c.seconds + " " + input + " " + out).status, 0) << c.seconds;
        EXPECT_EQ(wavSamples(readFile(out)).size(), c.frames * 2) << c.seconds;
    }
    RunResult huge = xmrender("--quiet --seconds 000123456789012345678901234567890.5 " + input + " " + out);
    EXPECT_EQ(huge.status, 2);
    EXPECT_EQ(huge.errors, "xmrender: --seconds 000123456789012345678901234567890.5 is longer than a WAV file holds (24347 seconds at most)\n");
    // 4 GiB of data is 24347.8 seconds: a longer render is refused before it starts.
    std::remove(tempPath("long.wav").c_str());
    RunResult r = xmrender("--quiet --seconds 24348 " + input + " " + tempPath("long.wav"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "xmrender: --seconds 24348 is longer than a WAV file holds (24347 seconds at most)\n");
    EXPECT_NE(access(tempPath("long.wav").c_str(), F_OK), 0);
    r = xmrender("--quiet --max-seconds 30000 " + input + " " + tempPath("long.wav"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "xmrender: --max-seconds 30000 is longer than a WAV file holds (24347 seconds at most)\n");
}

TEST(XmRender, KeepsTheUsersFiles) {
    TinySong t;
    const std::string input = writeSong("keep", t.module);
    const std::vector<uint8_t> module = readFile(input);
    const std::string link = tempPath("keep-link.xm"), out = tempPath("keep.wav");
    std::remove(link.c_str());
    ASSERT_EQ(::link(input.c_str(), link.c_str()), 0);
    const std::string dir = input.substr(0, input.rfind('/'));
    const std::string dotted = dir + "/./" + input.substr(input.rfind('/') + 1);
    const struct { std::string arguments, error; } cases[] = {
        {input + " " + input, "xmrender: the output " + input + " is the input " + input + "\n"},
        {input + " " + dotted, "xmrender: the output " + dotted + " is the input " + input + "\n"},
        {input + " " + link, "xmrender: the output " + link + " is the input " + input + "\n"},
        {"--positions " + link + " " + input + " " + out, "xmrender: the positions file " + link + " is the input " + input + "\n"},
        {"--positions " + out + " " + input + " " + out, "xmrender: the positions file " + out + " is the output " + out + "\n"},
        {"--positions " + dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/" + out.substr(out.rfind('/') + 1) + " " + input + " " + out, ""},
        {input + " - >> " + input, "xmrender: the output - is the input " + input + "\n"},
    };
    for (const auto& c : cases) {
        std::remove(out.c_str());
        RunResult r = xmrender("--quiet " + c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        if (!c.error.empty()) EXPECT_EQ(r.errors, c.error);
        else EXPECT_NE(r.errors.find(" is the output "), std::string::npos) << r.errors;
        EXPECT_EQ(readFile(input), module) << c.arguments;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing written: " << c.arguments;
    }
    std::remove(link.c_str());
}

// Two outputs that are one stream would carry the positions text inside the
// WAV: refused before anything is written, whatever reads the stream.
TEST(XmRender, RefusesTwoOutputsThatAreOneStream) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("stream", t.module), status = tempPath("status.txt"), errors = tempPath("errors.txt");
    const std::string fifo = tempPath("stream.fifo"), piped = tempPath("piped.out");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string render = std::string("timeout 20 ") + XMRENDER_PATH + " --quiet --seconds 1 ";
    const struct { std::string command, error; } cases[] = {
        {"{ " + render + "--positions /dev/stdout " + input + " - 2>" + errors + "; echo $? >" + status + "; } | cat >" + piped,
         "xmrender: the positions file /dev/stdout is the output -\n"},
        {"{ " + render + "--positions /proc/self/fd/1 " + input + " - 2>" + errors + "; echo $? >" + status + "; } | cat >" + piped,
         "xmrender: the positions file /proc/self/fd/1 is the output -\n"},
        // The shell holds the pipe open for writing on descriptor 3 from before the reader starts, so the
        // reader's open does not wait, and closing it afterwards ends the reader; a reader that opens only
        // after that (a very slow start) is ended by its time limit.
        {"exec 3<>" + fifo + "; timeout 20 cat " + fifo + " >" + piped + " 3>&- & " + render + "--positions " + fifo + " " + input + " " +
             fifo + " 2>" + errors + " 3>&-; echo $? >" + status + "; exec 3>&-; wait",
         "xmrender: the positions file " + fifo + " is the output " + fifo + "\n"},
        {render + "--positions /dev/null " + input + " /dev/null 2>" + errors + "; echo $? >" + status,
         "xmrender: the positions file /dev/null is the output /dev/null\n"},
    };
    for (const auto& c : cases) {
        std::remove(piped.c_str());
        std::system(c.command.c_str());
        std::ifstream st(status), er(errors);
        std::stringstream code, text;
        code << st.rdbuf();
        text << er.rdbuf();
        EXPECT_EQ(code.str(), "2\n") << c.command;
        EXPECT_EQ(text.str(), c.error) << c.command;
        EXPECT_LE(readFile(piped).size(), 1u) << "nothing written: " << c.command;
    }
    std::remove(fifo.c_str());
    // A file beside a piped standard output is fine.
    RunResult r = xmrender("--quiet --seconds 1 --positions " + tempPath("beside.txt") + " " + input + " - | cat >" + piped);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(wavSamples(readFile(piped)).size(), 44100u * 2);
}

// Ended by a signal while rendering, it leaves no temporary file beside the
// target, keeps the old output and ends as that signal ends a program.
TEST(XmRender, ASignalLeavesNoTemporaryFile) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("signal", t.module);
    std::string pattern = tempPath("signal.XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern, out = dir + "/old.wav", positions = dir + "/old.txt";
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    auto entries = [&] { return entriesOf(dir); };
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        writeFile(out, before);
        writeFile(positions, before);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
            execl(XMRENDER_PATH, "xmrender", "--quiet", "--seconds", "20000", "--positions", positions.c_str(), input.c_str(),
                  out.c_str(), (char*)nullptr);
            _exit(127);
        }
        // Until both temporary files are there (or the render is long gone).
        for (int i = 0; i < 500 && entries().size() < 4; i++) usleep(10000);
        EXPECT_EQ(entries().size(), 4u) << "the temporary files appeared";
        kill(child, signal);
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << strsignal(signal) << " " << raw;
        EXPECT_EQ(entries(), (std::vector<std::string>{"old.txt", "old.wav"})) << strsignal(signal);
        EXPECT_EQ(readFile(out), before);
        EXPECT_EQ(readFile(positions), before);
    }
    std::remove(out.c_str());
    std::remove(positions.c_str());
    rmdir(dir.c_str());
}

TEST(XmRender, AFailedRenderLeavesNoHalfWrittenFile) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("failed", t.module), out = tempPath("failed.wav");
    const std::vector<uint8_t> before = {'k', 'e', 'e', 'p'};
    writeFile(out, before);
    // The positions cannot be written: the failure names that file, and the
    // WAV that was rendered beside its target never replaces it.
    RunResult r = xmrender("--quiet --seconds 1 --positions /dev/full " + input + " " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "xmrender: /dev/full: No space left on device\n");
    EXPECT_EQ(readFile(out), before);
    // A device is written directly, and a failed write is a failure.
    r = xmrender("--quiet --seconds 1 " + input + " /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "xmrender: /dev/full: No space left on device\n");
    // No temporary file is left beside the target.
    const size_t slash = out.rfind('/');
    const std::string dir = out.substr(0, slash);
    std::string prefix = ".";
    prefix += out.substr(slash + 1);
    prefix += '.';
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) EXPECT_NE(std::string(entry->d_name).rfind(prefix, 0), 0u) << entry->d_name;
        closedir(d);
    }
    // A successful render replaces the file, with the mode it had.
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    EXPECT_EQ(xmrender("--quiet --seconds 1 " + input + " " + out).status, 0);
    EXPECT_EQ(wavSamples(readFile(out)).size(), 44100u * 2);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(XmRender, StemsReplaceNothingUntilAllAreWritten) {
    TinySong t(2, 1);
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    t.cell(0, 1) = {61, 1, 0, 0, 0};
    const std::string input = writeSong("stems", t.module);
    const Folder folder("stems-run");
    const std::string mix = folder.path + "/mix.wav", file = folder.path + "/file";
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    writeFile(mix, before);
    writeFile(file, before);
    // A folder that is a file: refused before anything is rendered.
    RunResult r = xmrender("--quiet --seconds 2 --stems " + file + " " + input + " " + mix);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "xmrender: " + file + ": Not a directory\n");
    EXPECT_EQ(readFile(mix), before);
    EXPECT_EQ(entriesOf(folder.path), (std::vector<std::string>{"file", "mix.wav"}));

    // A disk that fills with the stems: the old mix stays, nothing is left
    // on the full disk but what was there.
    const Folder full("stems-full", "256k");
    if (full.mounted) {
        writeFile(full.path + "/kept.wav", before);
        r = xmrender("--quiet --seconds 2 --stems " + full.path + " " + input + " " + mix);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find(": No space left on device\n"), std::string::npos) << r.errors;
        EXPECT_EQ(readFile(mix), before);
        EXPECT_EQ(entriesOf(folder.path), (std::vector<std::string>{"file", "mix.wav"}));
        EXPECT_EQ(entriesOf(full.path), std::vector<std::string>{"kept.wav"});
        // And the mix itself on the full disk: its temporary goes too.
        r = xmrender("--quiet --seconds 2 " + input + " " + full.path + "/kept.wav");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, "xmrender: " + full.path + "/kept.wav: No space left on device\n");
        EXPECT_EQ(entriesOf(full.path), std::vector<std::string>{"kept.wav"});
        EXPECT_EQ(readFile(full.path + "/kept.wav"), before);
    } else {
        std::printf("no tmpfs could be mounted here: the full disk is not tried\n");
    }

    // A signal while the stems are written (a stem that is a pipe no one
    // reads holds the run there): the old mix stays, no temporary is left.
    const Folder stems("stems-fifo");
    ASSERT_EQ(mkfifo((stems.path + "/01.wav").c_str(), 0644), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
        execl(XMRENDER_PATH, "xmrender", "--quiet", "--seconds", "2", "--stems", stems.path.c_str(), input.c_str(), mix.c_str(),
              (char*)nullptr);
        _exit(127);
    }
    // Until the mix's temporary holds the whole mix: written, and the stems begun.
    auto mixWritten = [&] {
        for (const std::string& name : entriesOf(folder.path))
            if (name.rfind(".mix.wav.", 0) == 0 && readFile(folder.path + "/" + name).size() == 44 + 2 * 44100 * 4)
                return true;
        return false;
    };
    for (int i = 0; i < 500 && !mixWritten(); i++) usleep(10000);
    EXPECT_TRUE(mixWritten()) << "the mix's temporary was written";
    kill(child, SIGTERM);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << raw;
    EXPECT_EQ(readFile(mix), before);
    EXPECT_EQ(entriesOf(folder.path), (std::vector<std::string>{"file", "mix.wav"}));
    EXPECT_EQ(entriesOf(stems.path), std::vector<std::string>{"01.wav"});
}

TEST(XmRender, AFileSizeLimitIsAFailedWrite) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("limit", t.module);
    const Folder folder("limit-run");
    const std::string out = folder.path + "/out.wav";
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    writeFile(out, before);
    // ulimit -f counts blocks of 512 or 1024 bytes: 100 of them are less than 5 s.
    for (const std::string& options : {std::string(), "--stems " + folder.path + "/stems "}) {
        SCOPED_TRACE(options);
        const std::string errors = folder.path + "/errors.txt";
        const int raw = std::system(("ulimit -f 100; exec " + std::string(XMRENDER_PATH) + " --quiet --seconds 5 " + options + input +
                                     " " + out + " 2>" + errors).c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        std::ifstream in(errors);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "xmrender: " + out + ": File too large\n");
        std::remove(errors.c_str());
        EXPECT_EQ(readFile(out), before);
        EXPECT_EQ(entriesOf(folder.path), std::vector<std::string>{"out.wav"});
    }
}

TEST(XmRender, ALinkToNoFileYetCreatesTheFileItNames) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("link", t.module);
    const Folder folder("link-run");
    const std::string link = folder.path + "/link.wav", chained = folder.path + "/chained.wav";
    ASSERT_EQ(symlink("new.wav", link.c_str()), 0);
    ASSERT_EQ(symlink(link.c_str(), chained.c_str()), 0);
    // Two outputs that are one file through the links: refused.
    RunResult r = xmrender("--quiet --seconds 1 --positions " + chained + " " + input + " " + link);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find(" is the output "), std::string::npos) << r.errors;
    ASSERT_EQ(xmrender("--quiet --seconds 1 " + input + " " + chained).status, 0);
    EXPECT_EQ(entriesOf(folder.path), (std::vector<std::string>{"chained.wav", "link.wav", "new.wav"}));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(wavSamples(readFile(folder.path + "/new.wav")).size(), 44100u * 2);
    // A link into a folder that is not there: the failure names the path given.
    const std::string nowhere = folder.path + "/nowhere.wav";
    ASSERT_EQ(symlink("missing/new.wav", nowhere.c_str()), 0);
    r = xmrender("--quiet --seconds 1 " + input + " " + nowhere);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "xmrender: " + nowhere + ": No such file or directory\n");
}

TEST(XmRender, TheProgressBarTellsTheFractionTheSpeedAndTheTimeLeft) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) for a pseudo-terminal";
    TinySong t(8, 1);
    for (int row = 0; row < 64; row += 2)
        for (int c = 0; c < 8; c++) t.cell(row, c) = {uint8_t(37 + (row + 5 * c) % 48), 1, 0, 0, 0};
    const std::string input = writeSong("bar", t.module);
    const Folder folder("bar-run");
    // The song is 64 rows of 6 ticks of 882 frames: 7.68 s, 400 times over;
    // rendered to its end, the bar's total is that length from the start.
    const std::string tty = folder.path + "/tty.txt";
    auto underTerminal = [&](const std::string& options) {
        const std::string command = std::string(XMRENDER_PATH) + " " + options + " " + input + " /dev/null";
        EXPECT_EQ(std::system(("script -qec '" + command + "' /dev/null >" + tty).c_str()), 0) << options;
        std::ifstream in(tty);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::regex bar(R"(^(stems )?\[([#.]{30})\] ([0-9.]+) of ([0-9.]+) s \(([0-9]+)%\), [0-9]+x as fast as played, [0-9]+:[0-9]{2} left)");
    struct Bars {
        int count = 0, partial = 0;
        std::string last;
    };
    // The bars of one run, the mix's and the stems', each checked against its total.
    auto barsOf = [&](const std::string& text, const std::string& total) {
        Bars mix, stems;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            std::smatch m;
            if (!std::regex_search(line, m, bar)) continue;
            EXPECT_EQ(m[4].str(), total) << line;
            const int percent = std::stoi(m[5].str());
            EXPECT_LE(std::abs(int(std::count(m[2].first, m[2].second, '#')) - 3 * percent / 10), 1) << line;
            Bars& b = m[1].matched ? stems : mix;
            b.count++;
            b.partial += percent < 100;
            b.last = line;
        }
        return std::make_pair(mix, stems);
    };
    const auto [mix, none] = barsOf(underTerminal("--loops 400 --max-seconds 4000"), "3072.0");
    EXPECT_GT(mix.partial, 0) << "a bar before the end, with the whole length as its total";
    EXPECT_EQ(mix.last.rfind("[##############################] 3072.0 of 3072.0 s (100%)", 0), 0u) << mix.last;
    EXPECT_EQ(none.count, 0);
    // The stems' bar after the mix's, on a shorter span (a file a channel).
    const auto [first, stems] = barsOf(underTerminal("--rate 8000 --seconds 60 --stems " + folder.path + "/stems"), "60.0");
    EXPECT_EQ(first.last.rfind("[##############################] 60.0 of 60.0 s (100%)", 0), 0u) << first.last;
    EXPECT_EQ(stems.last.rfind("stems [##############################] 60.0 of 60.0 s (100%)", 0), 0u) << stems.last;
    // Quiet: no bar.
    EXPECT_EQ(underTerminal("--quiet --seconds 10").find('['), std::string::npos);
}

TEST(XmRender, BoundedInput) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("bounded", t.module), file = tempPath("bounded.wav"), piped = tempPath("piped.wav");
    // Through a pipe the module reads as from its file.
    ASSERT_EQ(xmrender("--quiet " + input + " " + file).status, 0);
    // (the helper runs its arguments after xmrender: a first run prints the help, the second reads the pipe)
    ASSERT_EQ(xmrender("--help >/dev/null; cat " + input + " | " XMRENDER_PATH " --quiet /dev/stdin " + piped).status, 0);
    EXPECT_EQ(readFile(piped), readFile(file));
    // An endless device, and a 1.9-GB file of zeros: refused after their
    // first bytes, with little memory.
    const std::string zeros = tempPath("zeros.xm"), peak = tempPath("peak.txt");
    writeFile(zeros, {});
    ASSERT_EQ(truncate(zeros.c_str(), 1900ll << 20), 0);
    for (const std::string& path : {std::string("/dev/zero"), zeros}) {
        RunResult r = xmrender("--help >/dev/null; /usr/bin/time -f %M -o " + peak + " " XMRENDER_PATH " " + path + " " + tempPath("zero.wav"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, "xmrender: " + path + ": not an XM, MOD, S3M or IT module\n");
        std::ifstream in(peak); // "Command exited with non-zero status 1", then the peak in KiB
        long kilobytes = 0;
        for (std::string word; in >> word;) kilobytes = std::atol(word.c_str());
        EXPECT_GT(kilobytes, 0);
        EXPECT_LT(kilobytes, 100 * 1024) << path << ": peak memory in KiB";
    }
    std::remove(zeros.c_str());
    RunResult r;
    // More than 256 MiB that starts like a module: from a file (sparse) and from a pipe.
    const std::string big = tempPath("big.xm");
    {
        std::vector<uint8_t> head = readFile(input);
        writeFile(big, head);
        ASSERT_EQ(truncate(big.c_str(), (256 << 20) + 1), 0);
    }
    r = xmrender(big + " " + tempPath("big.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "xmrender: " + big + ": too large to be a module\n");
    ASSERT_EQ(truncate(big.c_str(), 256 << 20), 0);
    EXPECT_EQ(xmrender("--quiet --seconds 0.1 " + big + " " + tempPath("big.wav")).status, 0) << "256 MiB is not too large";
    std::remove(big.c_str());
    r = xmrender("--help >/dev/null; (cat " + input + "; head -c 270000000 /dev/zero) | " XMRENDER_PATH " /dev/stdin " + tempPath("big.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("/dev/stdin: too large to be a module\n"), std::string::npos) << r.errors;
}

TEST(XmRender, RendersMods) {
    ModModule m;
    m.channels = 4;
    addModPattern(m);
    m.samples[0].values.assign(200, 0);
    for (int i = 0; i < 200; i++) m.samples[0].values[size_t(i)] = (i % 20 < 10 ? 90 : -90);
    m.samples[0].loopLength = 200;
    // Channel c sounds alone in rows 16c..16c+14.
    for (int c = 0; c < 4; c++) {
        modCell(m, 0, 16 * c, c) = {428, 1, 0, 0};
        modCell(m, 0, 16 * c + 15, c) = {0, 0, 0xC, 0};
    }
    const std::string input = tempPath("tiny.mod"), out = tempPath("tiny.wav");
    writeFile(input, writeMod(m));
    ASSERT_EQ(xmrender("--quiet " + input + " " + out).status, 0);
    std::vector<int16_t> pcm = wavSamples(readFile(out));
    const size_t row = 6 * 882;
    EXPECT_EQ(pcm.size() / 2, 64 * row) << "one pass at speed 6, 125 BPM";
    const bool leftSide[4] = {true, false, false, true}; // left, right, right, left
    for (int c = 0; c < 4; c++) {
        double left = 0, right = 0;
        for (size_t i = (16 * c + 2) * row; i < (16 * c + 14) * row; i++) {
            left += std::abs(pcm[2 * i]);
            right += std::abs(pcm[2 * i + 1]);
        }
        EXPECT_GT(left + right, 0) << c;
        // Pans 16 and 240 at the full voice volume 127.5: side volumes 127.5 x 239 / 255 = 119.5 and
        // 127.5 x 16 / 255 = 8, rounded (the tracker's rules): 120 and 8.
        EXPECT_NEAR(leftSide[c] ? left / right : right / left, 120.0 / 8.0, 0.05) << "channel " << c;
    }
}

// Many inputs in one run, on several threads: each output is the one-input
// run's, named from its input; a bad input is one line and the rest go on;
// the status says that one failed; --info keeps the inputs' order.
TEST(XmRender, ManyInputsInOneRun) {
    Folder in("many-in"), out("many-out");
    std::vector<std::string> songs;
    for (int k = 0; k < 5; k++) {
        TinySong t;
        t.cell(0, 0) = {uint8_t(40 + k), 1, 0, 0, 0};
        const std::string path = in.path + "/song" + std::to_string(k) + (k == 4 ? ".MOD.xm" : ".xm");
        writeFile(path, writeXm(t.module));
        songs.push_back(path);
    }
    const std::string bad = in.path + "/bad.xm";
    writeFile(bad, std::vector<uint8_t>(400, 'x'));
    std::string inputs;
    for (size_t k = 0; k < songs.size(); k++) inputs += " " + songs[k] + (k == 1 ? " " + bad : "");

    RunResult r = xmrender("--quiet --seconds 1 --jobs 3 --output-folder " + out.path + inputs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "xmrender: " + bad + ": not an XM, MOD, S3M or IT module\nxmrender: 1 of 6 inputs failed\n");
    EXPECT_EQ(entriesOf(out.path), (std::vector<std::string>{"song0.wav", "song1.wav", "song2.wav", "song3.wav", "song4.MOD.wav"}));
    for (size_t k = 0; k < songs.size(); k++) {
        const std::string one = tempPath("one.wav");
        ASSERT_EQ(xmrender("--quiet --seconds 1 " + songs[k] + " " + one).status, 0);
        EXPECT_EQ(readFile(out.path + "/" + entriesOf(out.path)[k]), readFile(one)) << songs[k];
    }
    EXPECT_EQ(xmrender("--quiet --seconds 1 -j 0 --output-folder " + out.path + " " + songs[0] + " " + songs[1]).status, 0);

    // --info --json: one line per input, in their order, the bad one's error among them.
    const std::string lines = tempPath("info.jsonl");
    r = xmrender("--info --json --jobs 4" + inputs + " >" + lines);
    EXPECT_EQ(r.status, 1);
    std::ifstream text(lines);
    std::vector<std::string> got;
    for (std::string line; std::getline(text, line);) got.push_back(line);
    ASSERT_EQ(got.size(), songs.size() + 1);
    for (size_t k = 0, song = 0; k < got.size(); k++) {
        const std::string& file = k == 2 ? bad : songs[song++];
        EXPECT_EQ(got[k].rfind("{\"file\": \"" + file + "\", ", 0), 0u) << got[k];
        EXPECT_EQ(got[k].back(), '}');
        EXPECT_EQ(got[k].find("\"error\"") != std::string::npos, k == 2) << got[k];
    }
    const std::string serial = tempPath("serial.jsonl");
    EXPECT_EQ(xmrender("--info --json" + inputs + " >" + serial).status, 1);
    EXPECT_EQ(readFile(serial), readFile(lines)) << "one job gives what four give";
    const std::string single = tempPath("single.json");
    ASSERT_EQ(xmrender("--info --json " + songs[0] + " >" + single).status, 0);
    const std::vector<uint8_t> whole = readFile(single);
    EXPECT_NE(got[0].find("\"length\": {\"seconds\": "), std::string::npos);
    EXPECT_GT(std::count(whole.begin(), whole.end(), '\n'), 1) << "one input keeps the layout";
    ASSERT_EQ(xmrender("--info --json --jobs 2 " + songs[0] + " >" + single).status, 0);
    EXPECT_EQ(readFile(single).size(), got[0].size() + 1) << "with --jobs, one input is one line";

    // Refused before any work: two inputs of one output name, one-input outputs.
    Folder other("many-other");
    const std::string twin = other.path + "/song0.xm";
    writeFile(twin, readFile(songs[0]));
    Folder empty("many-empty");
    r = xmrender("--quiet --output-folder " + empty.path + " " + songs[0] + " " + twin);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("would both be"), std::string::npos) << r.errors;
    EXPECT_TRUE(entriesOf(empty.path).empty());
    EXPECT_EQ(xmrender("--quiet --output-folder " + empty.path + " --stems x " + songs[0]).status, 2);
    EXPECT_EQ(xmrender("--info --output-folder " + empty.path + " " + songs[0]).status, 2);
    EXPECT_EQ(xmrender("--jobs 300 --info " + songs[0] + " " + songs[1]).status, 2);
}
