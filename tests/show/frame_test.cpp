// Frames of the real show from escapement-capture at 800 x 500 and 30 frames
// a second, checked by properties that a missing, misplaced or mis-blended
// layer would break. Layers are isolated by capturing the same frame with
// the layer held off (--off) and comparing.
#include <gtest/gtest.h>
#include "tests/support/frame_image.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string tool = CAPTURE_TOOL;
const std::string outRoot = FRAME_DIR;
const int width = 800, height = 500;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One capture run per variant, made once for all tests.
struct Run {
    std::string name, args;
};
const Run runs[] = {
    {"main", "--times 0.5,0.7667,0.9,1.0,1.2333,12,20"},
    {"again", "--times 0.5,0.7667,0.9,1.0,1.2333,12,20"},
    {"no-letterbox", "--times 12 --off letterbox"},
    {"no-backdrop", "--times 20 --off backdrop"},
    {"no-clockwork", "--times 20 --off clockwork"},
    {"no-emblem", "--times 20 --off emblem"},
    {"hidden-rim", "--times 20 --keys F2@19.9"},
    {"wireframe", "--times 20 --keys F3@19.9"},
};

class Captures : public ::testing::Environment {
public:
    void SetUp() override {
        for (const Run& run : runs) {
            const std::string dir = outRoot + "/" + run.name;
            std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" + tool + "' " + run.args +
                                  " --size 800x500 --fps 30 --out '" + dir + "' > '" + dir + "/log' 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
};

Image frame(const std::string& run, const std::string& time) {
    Image image = readPng(outRoot + "/" + run + "/frame-" + time + ".png");
    EXPECT_EQ(image.width, width) << run << " " << time;
    EXPECT_EQ(image.height, height) << run << " " << time;
    return image;
}

double meanSum(const Image& image) {
    double total = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) total += image.sum(x, y);
    return total / (double(image.width) * image.height);
}

bool samePixel(const Image& a, int ax, int ay, const Image& b, int bx, int by) {
    const uint8_t *p = a.at(ax, ay), *q = b.at(bx, by);
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
}
bool samePixel(const Image& a, const Image& b, int x, int y) { return samePixel(a, x, y, b, x, y); }

TEST(Frames, SameArgumentsGiveIdenticalFiles) {
    for (const char* time : {"0.5", "0.7667", "0.9", "1.0", "1.2333", "12", "20"}) {
        const std::string a = fileBytes(outRoot + "/main/frame-" + time + ".png");
        ASSERT_FALSE(a.empty()) << time;
        EXPECT_TRUE(a == fileBytes(outRoot + "/again/frame-" + time + ".png")) << time;
    }
}

#ifdef XMRENDER_TOOL
TEST(Frames, WavIsThePcmTheDevicePlayedFromTheSongStart) {
    // The song starts in frame 23 of 150, so 127 frames of 1470 samples
    // were heard; they are the opening of the song as the offline renderer
    // makes it under the intro's rules (the ones the intro plays by).
    const std::string dir = outRoot + "/wav";
    const std::string capture = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" + tool +
                                "' --times 5 --fps 30 --out '" + dir + "' --wav '" + dir + "/show.wav' > /dev/null";
    ASSERT_EQ(std::system(capture.c_str()), 0);
    const std::string render = std::string("'") + XMRENDER_TOOL + "' --quiet --rules intro --seconds 6 '" +
                               SONG_FILE + "' '" + dir + "/render.wav'";
    ASSERT_EQ(std::system(render.c_str()), 0);
    const std::string shown = fileBytes(dir + "/show.wav"), rendered = fileBytes(dir + "/render.wav");
    ASSERT_EQ(shown.size(), 44u + 127u * 1470u * 4u);
    ASSERT_GT(rendered.size(), shown.size());
    EXPECT_TRUE(shown.compare(44, std::string::npos, rendered, 44, shown.size() - 44) == 0);
}
#endif

TEST(Frames, BeforeTheMusicOnlyNoiseBarsUnderScanlines) {
    const Image f = frame("main", "0.5");
    ASSERT_FALSE(f.rgb.empty());
    int darkerEvenRows = 0, rowPairs = 0;
    for (int y = 0; y < height; ++y) {
        // A bar is one piece or two split at a multiple of 16 pixels.
        int runs = 1;
        for (int x = 1; x < width; ++x)
            if (!samePixel(f, x, y, f, x - 1, y)) {
                ++runs;
                EXPECT_EQ(x % 16, 0) << "row " << y << " changes at " << x;
            }
        EXPECT_LE(runs, 2) << "row " << y;
        // Four rows per bar: rows two apart are the same, as the 2 x 2
        // scanline pattern repeats every other row.
        if (y % 4 < 2 && y + 2 < height) {
            for (int x = 0; x < width; x += 7) EXPECT_TRUE(samePixel(f, x, y, f, x, y + 2)) << x << "," << y;
        }
        if (y % 2 == 0)
            for (int x = 0; x < width; x += 7) {
                ++rowPairs;
                darkerEvenRows += f.sum(x, y) < f.sum(x, y + 1);
            }
    }
    EXPECT_GT(darkerEvenRows, rowPairs * 95 / 100); // the scanlines darken every other row
}

TEST(Frames, FlashAtTheFirstEventWhitensAndFadesWithin045Seconds) {
    // The song starts at frame 23 (0.767 s) and event 0 flashes at once.
    const Image start = frame("main", "0.7667");
    int darkest = 255 * 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) darkest = std::min(darkest, start.sum(x, y));
    EXPECT_GE(darkest, 3 * 190); // white, then three quarters on the dark scanline rows
    const double m0 = meanSum(start), m1 = meanSum(frame("main", "0.9")), m2 = meanSum(frame("main", "1.0"));
    const Image after = frame("main", "1.2333"); // 0.467 s later
    EXPECT_GT(m0, m1);
    EXPECT_GT(m1, m2);
    EXPECT_GT(m2, meanSum(after) + 50);
    // After the flash the title stands on black: the corners are dark.
    for (int y : {0, 10, 70, 430, 499})
        for (int x : {0, 5, 790, 799}) EXPECT_LE(after.sum(x, y), 3) << x << "," << y;
}

TEST(Frames, LetterboxDarkensTheTopAndBottom62RowsTowardsTheEdges) {
    const Image on = frame("main", "12"), off = frame("no-letterbox", "12");
    for (int y = 0; y < height; ++y) {
        const int fromEdge = std::min(y, height - 1 - y); // 0 at the edge
        double ratioSum = 0;
        int counted = 0;
        for (int x = 0; x < width; ++x) {
            if (fromEdge >= 62) {
                EXPECT_TRUE(samePixel(on, off, x, y)) << x << "," << y;
            }
            if (off.sum(x, y) >= 30) {
                ratioSum += double(on.sum(x, y)) / off.sum(x, y);
                ++counted;
            }
        }
        if (fromEdge >= 62 || counted < 50) continue;
        // Each pixel is kept by alpha, 0 at the edge and 1 at row 62.
        const double expected = (fromEdge + 0.5) / 62;
        EXPECT_NEAR(ratioSum / counted, expected, 0.06) << "row " << y;
    }
}

// The bounding box of the pixels in which two frames differ.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
};
Box differences(const Image& a, const Image& b) {
    Box box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (samePixel(a, b, x, y)) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            ++box.count;
        }
    return box;
}

TEST(Frames, EmblemIs32By32At6PixelsFromTheRightAndBottom) {
    const Box box = differences(frame("main", "20"), frame("no-emblem", "20"));
    EXPECT_GE(box.left, 800 - 6 - 32);
    EXPECT_GE(box.top, 500 - 6 - 32);
    EXPECT_LE(box.right, 800 - 6 - 1);
    EXPECT_LE(box.bottom, 500 - 6 - 1);
    EXPECT_GE(box.right - box.left, 24); // the picture nearly fills its square
    EXPECT_GE(box.bottom - box.top, 24);
}

TEST(Frames, ClockworkAndBackdropFromEventFour) {
    const Image on = frame("main", "20");
    const Box clockwork = differences(on, frame("no-clockwork", "20"));
    EXPECT_GT(clockwork.count, width * height / 3);

    // The backdrop adds its square to what lies behind the gears: a bright
    // band across the middle, black at the top right corner.
    const Image off = frame("no-backdrop", "20");
    double band = 0, corner = 0;
    int bandCount = 0, cornerCount = 0, darker = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int d = on.sum(x, y) - off.sum(x, y);
            darker += d < -3;
            if (y >= 230 && y < 270) band += d, ++bandCount;
            if (y >= 64 && y < 100 && x >= 740) corner += d, ++cornerCount;
        }
    EXPECT_EQ(darker, 0);
    EXPECT_GT(band / bandCount, 60);
    EXPECT_LT(corner / cornerCount, band / bandCount / 3);
}

TEST(Frames, RingOfLettersTurnsWithTheBigGear) {
    // The hidden text (F2) replaces the ring's letters and nothing else.
    const Box box = differences(frame("main", "20"), frame("hidden-rim", "20"));
    EXPECT_GT(box.count, 1000);
    // Spread over the whole ring of gear 3, which the camera sees at a slant.
    EXPECT_GT(box.right - box.left, 120);
    EXPECT_GT(box.bottom - box.top, 150);
}

TEST(Frames, WireframeShowsOutlinesOverTheClearColour) {
    auto mostCommonShare = [](const Image& f) {
        std::map<uint32_t, int> counts;
        int best = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const uint8_t* p = f.at(x, y);
                best = std::max(best, ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]]);
            }
        return double(best) / (double(f.width) * f.height);
    };
    const Image wire = frame("wireframe", "20");
    EXPECT_LT(mostCommonShare(frame("main", "20")), 0.1);
    const double clear = mostCommonShare(wire);
    EXPECT_GT(clear, 0.5);  // the full-screen quads are outlines now
    EXPECT_LT(clear, 0.99); // and the outlines are there
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Captures);
    return RUN_ALL_TESTS();
}
