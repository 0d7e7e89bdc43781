// xmrender as a user runs it: on tiny songs with known lengths, against the
// ring the device plays, and on real modules from Debian packages.
#include "xm_builder.h"

#include "music/loader.h"
#include "music/module_file.h"
#include "music/playback.h"
#include "music/render.h"
#include "music/virtual_output.h"
#include "reference_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {
// Each test has files of its own: ctest runs the tests of this file side by side.
std::string tempPath(const std::string& name) {
    // No test info exists outside a running test, so the name part is then left empty. Within one
    // test the same name gives the same path, and a later write replaces the earlier file.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "xmrender_" + (test ? test->name() : "") + "_" + name;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The stream-buffer iterator takes raw bytes and skips no whitespace. A file that could not be
// opened reads as empty, which wavSamples then reports as shorter than a header.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// status is the program's exit code, or -1 when the shell did not end normally; errors holds the
// whole of standard error.
struct RunResult {
    int status;
    std::string errors;
};
RunResult xmrender(const std::string& arguments) {
    const std::string errors = tempPath("stderr.txt");
    // The command goes through the shell, so arguments may hold redirections and pipes, and paths
    // must need no quoting. In a pipeline both the appended 2> and the returned status belong to
    // the last command.
    int raw = std::system((std::string(XMRENDER_PATH) + " " + arguments + " 2>" + errors).c_str());
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// The bytes are widened to uint32_t before shifting, as a top byte of 0x80 or more would not fit a
// signed int after << 24. The caller makes sure that at + 3 lies inside b.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Checks the 44-byte header; returns the PCM values behind it.
std::vector<int16_t> wavSamples(const std::vector<uint8_t>& wav) {
    // ASSERT_ macros need a function returning void, so a short file is reported here and the next
    // line leaves before any header byte is read.
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() < 44) return {};
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // RIFF's size leaves out its own first eight bytes: 2.5 seconds make 441000 bytes of PCM, a
    // file of 441044 and a value of 441036 here.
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
    // Low byte first, then narrowed to 16 bits to recover the sign: FF FF gives 65535 and so -1.
    // Left and right alternate, which is why callers halve the count to get frames.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
    return pcm;
}

std::string writeSong(const std::string& name, const XmModule& module) {
    std::string path = tempPath(name + ".xm");
    writeFile(path, writeXm(module));
    return path;
}

// No --seconds is passed, so the length is the one xmrender finds for itself from the song's end.
int64_t renderedFrames(const std::string& input) {
    std::string out = tempPath("frames.wav");
    EXPECT_EQ(xmrender("--quiet " + input + " " + out).status, 0);
    return int64_t(wavSamples(readFile(out)).size() / 2);
}
} // namespace

// Exit status 2 stands for a bad command line, 1 for an input that cannot be loaded. The errors of
// the second kind must start with the path of the file.
TEST(XmRender, UsageAndErrors) {
    EXPECT_EQ(xmrender("--help >/dev/null").status, 0);
    EXPECT_EQ(xmrender("").status, 2);
    EXPECT_EQ(xmrender("--bogus a b").status, 2);
    EXPECT_EQ(xmrender("--seconds x a b").status, 2);
    EXPECT_EQ(xmrender("only-one-file").status, 2);
    const std::string missing = tempPath("missing.xm");
    RunResult r = xmrender(missing + " " + tempPath("out.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find(missing + ": "), std::string::npos) << r.errors;
    const std::string notXm = tempPath("not.xm");
    // 400 bytes end well before offset 1080, where a MOD keeps its signature, and they do not
    // begin with an XM's identifying text either.
    writeFile(notXm, std::vector<uint8_t>(400, 'x'));
    r = xmrender(notXm + " " + tempPath("out.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, notXm + ": not an XM or MOD module\n");
}

// The song itself lasts 64 * 6 * 882 = 338688 frames, about 7.7 seconds, so --seconds has to cut
// it at 2.5 * 44100 = 110250 frames.
TEST(XmRender, ExactSecondsToFileAndToStandardOutput) {
    TinySong t;
    t.cell(0, 0) = {49, 1, 0, 0, 0};
    const std::string input = writeSong("seconds", t.module);
    const std::string file = tempPath("seconds.wav"), piped = tempPath("piped.wav");
    ASSERT_EQ(xmrender("--quiet --seconds 2.5 " + input + " " + file).status, 0);
    std::vector<uint8_t> wav = readFile(file);
    EXPECT_EQ(wavSamples(wav).size(), size_t(110250) * 2);
    ASSERT_EQ(xmrender("--quiet --seconds 2.5 " + input + " - | cat > " + piped).status, 0);
    // Equal bytes include the header. A pipe cannot be rewound to patch sizes in, so they have to
    // be right when the header goes out.
    EXPECT_EQ(readFile(piped), wav);
}

TEST(XmRender, StopsWhereTheSongEnds) {
    // A tick is 44100 * 2.5 / 125 = 882 frames at tempo 125.
    TinySong plain; // 64 rows x 6 ticks x 882 frames, then the order list wraps
    EXPECT_EQ(renderedFrames(writeSong("plain", plain.module)), 64 * 6 * 882);

    TinySong looped; // rows 0..3 twice: a pattern loop is no end
    // E60 marks row 0 as the loop start and E61 on row 3 goes back once, which adds four rows to
    // the 64.
    looped.cell(0, 0) = {0, 0, 0, 0x0E, 0x60};
    looped.cell(3, 0) = {0, 0, 0, 0x0E, 0x61};
    EXPECT_EQ(renderedFrames(writeSong("looped", looped.module)), 68 * 6 * 882);

    TinySong jump(2, 2); // order 1 jumps back to order 0 at its row 9
    // B00 takes effect after its own row, so rows 0 to 9 of the second pattern count: ten rows on
    // top of the first pattern's 64.
    jump.cell(9, 1, 1) = {0, 0, 0, 0x0B, 0x00};
    EXPECT_EQ(renderedFrames(writeSong("jump", jump.module)), (64 + 10) * 6 * 882);

    TinySong endless; // ends only at the cap
    // F01 makes a row one tick long, so the one-second cap of 44100 frames is worth 50 rows.
    endless.cell(0, 0) = {0, 0, 0, 0x0F, 0x01};
    endless.cell(63, 0) = {0, 0, 0, 0x0D, 0x01}; // breaks to row 1 of the next (= same) order
    const std::string input = writeSong("endless", endless.module), out = tempPath("endless.wav");
    ASSERT_EQ(xmrender("--quiet --max-seconds 1 " + input + " " + out).status, 0);
    EXPECT_LE(wavSamples(readFile(out)).size(), size_t(44100) * 2);
}

TEST(XmRender, WritesTheRingThatPlaybackPlays) {
    TinySong t(2, 2);
    t.module.speed = 2;
    // Rows divisible by four go to pattern 0 and the other even rows to pattern 1, all on channel
    // 0. Both patterns thus have notes with vibrato, and the comparison crosses a pattern change.
    for (int r = 0; r < 64; r += 2) t.cell(r, 0, r % 4 ? 1 : 0) = {uint8_t(45 + r % 12), 1, 0, 0x04, 0x48};
    const std::string input = writeSong("ring", t.module), out = tempPath("ring.wav");
    ASSERT_EQ(xmrender("--quiet --seconds 5 " + input + " " + out).status, 0);
    std::vector<int16_t> rendered = wavSamples(readFile(out));

    useFileCallbacks();
    Song* song = songLoad(input.c_str(), nullptr);
    ASSERT_NE(song, nullptr);
    setOutputDevice(virtualOutput::device());
    ASSERT_TRUE(songPlay(song));
    std::vector<int16_t> heard;
    // Each step moves the device on by one block, four bytes to a stereo frame, and adds what it
    // played to heard.
    for (int block = 0; block < 240; block++) virtualOutput::advance(blockFrames * 4, &heard);
    songFree(song);
    setOutputDevice(nullptr);
    // This also guards the loop below, which indexes rendered by the length of heard. Counting the
    // differences makes a failure print one number instead of two long vectors.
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
    // Both mixers advance the song as they fill blocks, so each pass starts with a reset. The
    // reference pass runs to its end first and keeps a copy of every block.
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
        // Whole blocks are compared, so a block counts once however many of its values differ.
        differing += fast != reference[size_t(b)];
    }
    return differing;
}
} // namespace

TEST(XmRender, MixerMatchesTheReferenceOnTinySongs) {
    TinySong t(4, 1);
    t.module.speed = 1;
    XmInstrument pingPong = simpleInstrument({0, 9000, -9000, 4000, 100, -3000, 7000, 0}, 2, 2, 5);
    t.module.instruments.push_back(pingPong);
    for (int r = 0; r < 64; r++) {
        // Notes step through 20, 27 and so on to 83, then start again; instruments alternate, and
        // the volume column climbs from 0x10 to 0x4F. The extra volume command goes to the
        // neighbouring channel, so it does not overwrite this cell.
        t.cell(r, r % 4) = {uint8_t(20 + (r * 7) % 70), uint8_t(1 + r % 2), uint8_t(0x10 + r % 0x40), 0x04, 0x3F};
        if (r % 5 == 0) t.cell(r, (r + 1) % 4) = {0, 0, 0, 0x0C, uint8_t(r)};
    }
    t.load();
    EXPECT_EQ(differingBlocks(t.song, 400), 0u);
}

// Real modules: fetched into MODULES_DIR by the test set-up.
namespace {
// Only names ending in lower-case .xm with something before the dot count. A directory that cannot
// be opened gives an empty list, on which the test's ASSERT_GE fails. The order is whatever
// readdir returns.
std::vector<std::string> realModules() {
    std::vector<std::string> found;
    if (DIR* dir = opendir(MODULES_DIR)) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.substr(name.size() - 3) == ".xm") found.push_back(std::string(MODULES_DIR) + "/" + name);
        }
        closedir(dir);
    }
    return found;
}
} // namespace

TEST(XmRender, RealModules) {
    std::vector<std::string> modules = realModules();
    ASSERT_GE(modules.size(), 4u) << "the module set-up fetches four modules";
    for (const std::string& input : modules) {
        SCOPED_TRACE(input);
        const std::string out = tempPath("real.wav"), positions = tempPath("real.txt");
        ASSERT_EQ(xmrender("--quiet --positions " + positions + " " + input + " " + out).status, 0);
        std::vector<int16_t> pcm = wavSamples(readFile(out));
        const size_t frames = pcm.size() / 2;
        ASSERT_GT(frames, size_t(44100) * 30) << "at least half a minute of music";

        // Levels: most seconds audible, and clipping rare.
        size_t audible = 0, seconds = frames / 44100, clipped = 0;
        // One second is 88200 interleaved values, and its root mean square must exceed 100 to
        // count as audible. A last, incomplete second is left out.
        for (size_t s = 0; s < seconds; s++) {
            double sum = 0;
            for (size_t i = s * 88200; i < (s + 1) * 88200; i++) sum += double(pcm[i]) * pcm[i];
            audible += std::sqrt(sum / 88200) > 100;
        }
        for (int16_t v : pcm) clipped += v == 32767 || v == -32768;
        EXPECT_GE(audible, seconds * 8 / 10);
        EXPECT_LT(clipped, pcm.size() / 1000);

        // Positions: one line per block, on rows of the patterns the order list names.
        useFileCallbacks();
        Song* song = songLoad(input.c_str(), nullptr);
        ASSERT_NE(song, nullptr);
        std::ifstream lines(positions);
        long block, order, row, time, expected = 0, lastTime = -1;
        while (lines >> block >> order >> row >> time) {
            // Block numbers must run 0, 1, 2 without a gap, so expected ends up as the number of
            // lines read.
            ASSERT_EQ(block, expected++);
            ASSERT_LT(order, song->songLength);
            ASSERT_LT(row, song->patterns[song->orders[order]].rowCount);
            ASSERT_GE(time, lastTime);
            lastTime = time;
        }
        // Rounded up, because a last block that is only partly used still has its line.
        EXPECT_EQ(size_t(expected), (frames + blockFrames - 1) / blockFrames);
        // Song time truncates each mixed run to whole milliseconds, so it falls behind the frames a little.
        EXPECT_LE(double(lastTime), double(frames) * 1000.0 / 44100 + 1);
        EXPECT_GE(double(lastTime), double(frames) * 1000.0 / 44100 * 0.9);
        EXPECT_EQ(differingBlocks(song, 1500), 0u) << "bit-identical to the reference mixer over 30 s";
        releaseSong(song);
    }
}
