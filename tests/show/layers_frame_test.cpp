// Frames of the real show from escapement-capture (800 x 500, 30 frames a
// second, scanlines held off so that pixel values are the layers' own),
// checked by properties a missing, misplaced or mis-timed layer breaks:
// the titles, the tile reveal behind the curtain, the strip turn, the
// shutter, the swarm, the pages and the ticker bar. Shot times are taken
// from the song positions of a first, long run, which also plays the show
// through three song cycles.
#include "scene/affine.h"
#include "scene/logo.h"
#include "scene/title.h"

#include <gtest/gtest.h>
#include "tests/support/frame_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string tool = CAPTURE_TOOL;
const std::string outRoot = FRAME_DIR;
const int width = 800, height = 500, fps = 30;
const double degreesPerSecond = 100.0;

struct Rect {
    int x0, y0, x1, y1; // half open
};

double meanSum(const Image& f, Rect r) {
    r.x0 = std::max(r.x0, 0), r.y0 = std::max(r.y0, 0), r.x1 = std::min(r.x1, f.width), r.y1 = std::min(r.y1, f.height);
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return 0;
    double total = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) total += f.sum(x, y);
    return total / (double(r.x1 - r.x0) * (r.y1 - r.y0));
}

int maxSum(const Image& f, Rect r) {
    int best = 0;
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, f.height); ++y)
        for (int x = std::max(r.x0, 0); x < std::min(r.x1, f.width); ++x) best = std::max(best, f.sum(x, y));
    return best;
}

// Pixels where `a` is brighter than `b` by more than `by`.
int brighterCount(const Image& a, const Image& b, Rect r, int by) {
    int count = 0;
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, a.height); ++y)
        for (int x = std::max(r.x0, 0); x < std::min(r.x1, a.width); ++x) count += a.sum(x, y) - b.sum(x, y) > by;
    return count;
}

// A point in eye coordinates on the screen (pixels, y down), through the
// perspective view with the given field of view.
struct ScreenPoint {
    double x, y;
};
ScreenPoint project(const float eye[3], double fieldOfView) {
    const double f = 1.0 / std::tan(fieldOfView * 3.14159265358979 / 360.0);
    const double aspect = double(width) / height;
    const double nx = f / aspect * eye[0] / -eye[2], ny = f * eye[1] / -eye[2];
    return {(nx + 1) * 0.5 * width, (1 - ny) * 0.5 * height};
}

Rect around(ScreenPoint p, int half) {
    return {int(p.x) - half, int(p.y) - half, int(p.x) + half + 1, int(p.y) + half + 1};
}

// The show's clock of frame n: seconds and showTime as the show computes them.
double secondsOf(int64_t frame) { return double(frame) / fps; }
float showTimeOf(int64_t frame) {
    return float(float(secondsOf(frame)) * degreesPerSecond * 3.1415927f / 180.0f);
}

// The song positions heard in each frame of the long run.
struct Position {
    int64_t frame;
    int order, row;
};
std::vector<Position> timeline;

// First frame at or after `from` that hears (order, row).
int64_t frameOf(int order, int row, int64_t from = 0) {
    for (const Position& p : timeline)
        if (p.frame >= from && p.order == order && p.row == row) return p.frame;
    return -1;
}

bool run(const std::string& name, const std::string& args) {
    const std::string dir = outRoot + "/" + name;
    const std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" + tool + "' " + args +
                                " --size 800x500 --fps 30 --out '" + dir + "' > '" + dir + "/log' 2>&1";
    return std::system(command.c_str()) == 0;
}

// Named shots: frame number, and the runs that took them.
std::map<std::string, int64_t> shots;
int64_t cycleLength = 0; // frames from order 5 of one song cycle to the next
bool longRunOk = false;

std::string timeList(const std::vector<std::string>& names) {
    std::ostringstream list;
    for (size_t k = 0; k < names.size(); ++k) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.4f", secondsOf(shots[names[k]]));
        list << (k ? "," : "") << seconds;
    }
    return list.str();
}

Image frame(const std::string& runName, const std::string& shot) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.4f", secondsOf(shots[shot]));
    Image image = readPng(outRoot + "/" + runName + "/frame-" + seconds + ".png");
    EXPECT_EQ(image.width, width) << runName << " " << shot;
    return image;
}

const std::vector<std::string> sceneShots = {"title0", "title1", "collapsed", "curtain", "tilesMid", "tilesDone",
                                             "strips", "stripsGone", "shutter", "swarm"};
const std::vector<std::string> pageShots = {"pageWait", "page3", "page8", "pageFull", "pageFaded",
                                            "slot1First", "slot5First", "slot1Second", "slot5Second"};

class Captures : public ::testing::Environment {
public:
    void SetUp() override {
        // Three song cycles: 29 positions, then twice the 24 from position 5.
        const std::string longDir = outRoot + "/long";
        longRunOk = run("long", "--times 310 --off scanlines --frame-times '" + longDir + "/positions'");
        std::ifstream in(longDir + "/positions");
        Position p;
        double seconds, ms;
        unsigned long long allocations;
        while (in >> p.frame >> seconds >> p.order >> p.row >> ms >> allocations) timeline.push_back(p);
        ASSERT_FALSE(timeline.empty());

        const int64_t second = fps;
        const int64_t title1 = frameOf(1, 0), logo = frameOf(2, 0), strips = frameOf(3, 48), page = frameOf(4, 0);
        const int64_t firstWrap = frameOf(5, 0, frameOf(28, 0));
        ASSERT_GT(firstWrap, 0) << "the song wraps to position 5";
        cycleLength = firstWrap - frameOf(5, 0);
        shots = {
            {"title0", frameOf(0, 32)},
            {"title1", frameOf(1, 32)},
            {"collapsed", frameOf(1, 48) + second},
            {"curtain", logo + int64_t(0.9 * fps)},
            {"tilesMid", logo + int64_t(2.6 * fps)},
            {"tilesDone", frameOf(3, 40)},
            {"strips", strips + int64_t(0.2 * fps)},
            {"stripsGone", strips + int64_t(0.45 * fps)},
            {"shutter", page - 1},
            {"swarm", logo + 6 * second},
            {"pageWait", page + int64_t(0.2 * fps)},
            {"page3", page + 3 * second},
            {"page8", page + 8 * second},
            {"pageFull", frameOf(7, 40)},
            {"pageFaded", frameOf(7, 48) + second},
            {"slot1First", frameOf(10, 40)},
            {"slot5First", frameOf(14, 40)},
            {"slot1Second", frameOf(10, 40, firstWrap)},
            {"slot5Second", frameOf(14, 40, firstWrap)},
        };
        for (const auto& [name, n] : shots) ASSERT_GT(n, title1 / 2) << name;
        std::vector<std::string> all = sceneShots;
        all.insert(all.end(), pageShots.begin(), pageShots.end());
        ASSERT_TRUE(run("main", "--times " + timeList(all) + " --off scanlines"));
        ASSERT_TRUE(run("no-pages", "--times " + timeList(pageShots) + " --off scanlines,pages"));
        ASSERT_TRUE(run("no-ticker", "--times " + timeList({"page3", "page8"}) + " --off scanlines,ticker"));
    }
};

TEST(ShowRun, ThreeSongCyclesWithoutAFault) {
    EXPECT_TRUE(longRunOk) << "see " << outRoot << "/long/log";
    // Positions heard: 0 to 28, then 5 to 28 twice, each in order.
    std::vector<int> orders;
    for (const Position& p : timeline)
        if (p.order >= 0 && (orders.empty() || orders.back() != p.order)) orders.push_back(p.order);
    std::vector<int> expected;
    for (int o = 0; o <= 28; ++o) expected.push_back(o);
    for (int cycle = 0; cycle < 2; ++cycle)
        for (int o = 5; o <= 28; ++o) expected.push_back(o);
    ASSERT_GE(orders.size(), expected.size());
    orders.resize(expected.size());
    EXPECT_EQ(orders, expected);
}

// Eye position of title letter i's front layer (upper or mirrored).
ScreenPoint titleLetter(float t, int length, int i, bool mirror) {
    const float g = titleGlyph;
    const float x0 = titleOrigin[0] - float(length) * g * 1.75f * 0.5f;
    const float y0 = std::cos(t * 1.5f + float(i) * 0.2f) * 2 * g + 2.825f * g;
    Affine m;
    m.rotate(45, 1, 1, 0);
    m.translate(x0 + float(i) * g * 1.75f, titleOrigin[1] + (mirror ? -y0 : y0), titleOrigin[2] + 12 * g * 0.125f);
    float eye[3];
    m.apply(0, 0, 0, eye);
    return project(eye, 70);
}

TEST(ShowFrames, TitleLettersAndTheirMirrorImagesThenTheCollapse) {
    // Title lines as the show has them: 27 and 26 characters.
    const int lengths[2] = {27, 26};
    const char* names[2] = {"title0", "title1"};
    for (int line = 0; line < 2; ++line) {
        const Image f = frame("main", names[line]);
        ASSERT_FALSE(f.empty());
        const float t = showTimeOf(shots[names[line]]);
        int upperLit = 0, mirrorLit = 0;
        double upperSum = 0, mirrorSum = 0;
        for (int i = 0; i < lengths[line]; ++i) {
            int upper = maxSum(f, around(titleLetter(t, lengths[line], i, false), 6));
            int mirror = maxSum(f, around(titleLetter(t, lengths[line], i, true), 6));
            upperLit += upper > 200, mirrorLit += mirror > 80;
            upperSum += upper, mirrorSum += mirror;
        }
        // Spaces have empty cells: three or four per line.
        EXPECT_GE(upperLit, lengths[line] - 5) << names[line];
        EXPECT_GE(mirrorLit, lengths[line] - 5) << names[line];
        EXPECT_LT(mirrorSum, upperSum * 0.8) << "the mirror image is the dimmer one";
        // Between the line and its mirror image there is no letter.
        ScreenPoint a = titleLetter(t, lengths[line], 10, false), b = titleLetter(t, lengths[line], 10, true);
        EXPECT_LT(meanSum(f, around({(a.x + b.x) / 2, (a.y + b.y) / 2}, 3)), 60) << names[line];
    }
    // 0.72 seconds after row 48 of position 1 the letters are flat and the
    // stars black: nothing is left on the black fog.
    const Image f = frame("main", "collapsed");
    ASSERT_FALSE(f.empty());
    const float t = showTimeOf(shots["collapsed"]);
    for (int i = 0; i < 26; ++i) {
        EXPECT_LT(maxSum(f, around(titleLetter(t, 26, i, false), 6)), 30) << "letter " << i;
        EXPECT_LT(maxSum(f, around(titleLetter(t, 26, i, true), 6)), 30) << "mirror " << i;
    }
    EXPECT_LT(meanSum(f, {0, 0, width, height}), 2.0);
}

TEST(ShowFrames, CurtainOpensFromTheLeft) {
    const Image f = frame("main", "curtain");
    ASSERT_FALSE(f.empty());
    // 0.9 seconds in, five or six steps of 50-pixel columns are made: the
    // left columns show the fog-coloured swarm, the right ones are black.
    EXPECT_GT(meanSum(f, {0, 100, 100, 400}), 40);
    EXPECT_EQ(maxSum(f, {400, 0, width, height}), 0);
    double previous = 1e9;
    for (int column = 0; column < 16; ++column) {
        double mean = meanSum(f, {column * 50, 100, column * 50 + 50, 400});
        EXPECT_LE(mean, previous + 12) << "column " << column << " brighter than the one left of it";
        previous = std::min(previous, mean);
    }
}

// The centres of the 160 tiles as they lie when turned, on the screen.
struct TileSample {
    int i, j;
    ScreenPoint at;
};
std::vector<TileSample> tileCentres(int64_t shotFrame, int64_t logoFrame) {
    const float t = showTimeOf(shotFrame), start = showTimeOf(logoFrame);
    const float depth = logoTravel * std::cos((t - start) * logoTravelRate) + 0.125f;
    // The field of view of this frame was set by the swarm in the one before.
    const float previous = showTimeOf(shotFrame - 1);
    const double fov = 70 - 30 * std::cos((previous - start) * 0.25f + 1.5707964f);
    std::vector<TileSample> tiles;
    const float h = logoTileHalf;
    for (int i = 0; i < logoColumns; ++i)
        for (int j = 0; j < logoRows; ++j) {
            float eye[3] = {-float(logoColumns - 1) * h + 2 * h * float(i), -float(logoRows - 1) * h + 2 * h * float(j),
                            depth};
            tiles.push_back({i, j, project(eye, fov)});
        }
    return tiles;
}

TEST(ShowFrames, TileRevealSpreadsFromTheLowerLeft) {
    const Image mid = frame("main", "tilesMid"), done = frame("main", "tilesDone");
    ASSERT_FALSE(mid.empty() || done.empty());
    const int64_t logo = frameOf(2, 0);
    const std::vector<TileSample> atMid = tileCentres(shots["tilesMid"], logo);
    const std::vector<TileSample> atDone = tileCentres(shots["tilesDone"], logo);
    const float elapsed = showTimeOf(shots["tilesMid"]) - showTimeOf(logo);
    double turnedSum = 0, hiddenSum = 0;
    int turned = 0, hidden = 0;
    for (size_t k = 0; k < atMid.size(); ++k) {
        // Tiles with a bright part of the logo, seen in the finished logo.
        if (meanSum(done, around(atDone[k].at, 3)) < 150) continue;
        float angle = elapsed * 80 - float(20 * atMid[k].i + 10 * atMid[k].j);
        double here = meanSum(mid, around(atMid[k].at, 2));
        if (angle >= 180) turnedSum += here, ++turned;
        if (angle < 60) hiddenSum += here, ++hidden;
    }
    ASSERT_GE(turned, 10) << "bright tiles already turned (left and low)";
    ASSERT_GE(hidden, 3) << "bright tiles still hidden (right and high)";
    EXPECT_GT(turnedSum / turned, 3 * (hiddenSum / hidden));
}

// Whether a strip turned by `degrees` about its own vertical axis, with its
// centre at x (eye coordinates) on the plane z, faces the eye: strips right
// of the eye stay in view a little past 90 degrees, those left of it leave a
// little before.
bool stripFacesEye(float degrees, float x, float z) {
    const float a = degrees * 3.1415927f / 180;
    return x * std::sin(a) - z * std::cos(a) > 0;
}

TEST(ShowFrames, StripsTurnAwayTogether) {
    const Image done = frame("main", "tilesDone");
    ASSERT_FALSE(done.empty());
    const int64_t logo = frameOf(2, 0), start = frameOf(3, 48);
    const std::vector<TileSample> atDone = tileCentres(shots["tilesDone"], logo);
    double seenSum = 0, goneSum = 0;
    int seen = 0, gone = 0;
    for (const char* name : {"strips", "stripsGone"}) {
        const Image f = frame("main", name);
        ASSERT_FALSE(f.empty());
        const int64_t n = shots[name];
        const float a = std::min(180.0f, (showTimeOf(n) - showTimeOf(start)) * 120);
        const float t = showTimeOf(n), z = logoTravel * std::cos((t - showTimeOf(logo)) * logoTravelRate) + 0.125f;
        const std::vector<TileSample> at = tileCentres(n, logo);
        // One angle for all strips: the ones predicted to face the eye show
        // the logo, the others do not.
        for (size_t k = 0; k < at.size(); ++k) {
            if (meanSum(done, around(atDone[k].at, 3)) < 150) continue;
            const float x = -float(logoColumns - 1) * logoTileHalf + 2 * logoTileHalf * float(at[k].i);
            // Both strips of the tile column, with a margin of 8 degrees.
            const bool facing = stripFacesEye(a + 8, x, z), away = !stripFacesEye(a - 8, x, z);
            const double here = meanSum(f, around(at[k].at, 2));
            if (facing) seenSum += here, ++seen;
            if (away) goneSum += here, ++gone;
        }
    }
    // Past 90 degrees the strips on the left have left the view while some
    // on the right still face it.
    ASSERT_GE(seen, 5);
    ASSERT_GE(gone, 5);
    EXPECT_GT(seenSum / seen, 2 * goneSum / gone);
}

TEST(ShowFrames, ShutterClosesToWhite) {
    const Image f = frame("main", "shutter");
    ASSERT_FALSE(f.empty());
    EXPECT_GT(meanSum(f, {0, 0, width, height}), 0.85 * 765);
}

TEST(ShowFrames, SwarmCubesAllAroundTheLogo) {
    const Image f = frame("main", "swarm");
    ASSERT_FALSE(f.empty());
    // Four regions left, right, above and below the logo, inside the letterbox.
    const Rect regions[4] = {{0, 70, 200, 430}, {600, 70, 800, 430}, {200, 70, 600, 170}, {200, 330, 600, 430}};
    for (const Rect& r : regions) {
        int lit = 0, colours = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                const uint8_t* p = f.at(x, y);
                if (f.sum(x, y) > 150) {
                    ++lit;
                    colours += std::abs(int(p[0]) - int(p[2])) > 20;
                }
            }
        const int area = (r.x1 - r.x0) * (r.y1 - r.y0);
        EXPECT_GT(lit, area / 100) << "region at " << r.x0 << "," << r.y0;
        EXPECT_GT(colours, lit / 10) << "cubes in more than one colour";
    }
}

TEST(ShowFrames, PageTypedInFrontOfTheClockworkAndFadedAtRow48) {
    const std::string names[] = {"pageWait", "page3", "page8", "pageFull", "pageFaded"};
    // Pixels the page brightens, scaled by the square of tan(fov / 2): the
    // clockwork sways the field of view between 55 and 85 degrees, and the
    // page's size on the screen with it.
    std::vector<double> lit;
    for (const std::string& name : names) {
        const Image with = frame("main", name), without = frame("no-pages", name);
        ASSERT_FALSE(with.empty() || without.empty()) << name;
        const double fov = 70 + 15 * std::sin(showTimeOf(shots[name]) * 0.25f);
        const double scale = std::pow(std::tan(fov * 3.14159265358979 / 360), 2);
        lit.push_back(brighterCount(with, without, {0, 0, width, height}, 250) * scale);
    }
    EXPECT_EQ(lit[0], 0) << "nothing typed in the first 0.29 seconds";
    EXPECT_GT(lit[1], 300);
    EXPECT_GT(lit[2], lit[1] * 2) << "typing on";
    EXPECT_GT(lit[3], lit[2] * 1.1) << "the whole page";
    EXPECT_EQ(lit[4], 0) << "faded out after row 48";

    // The page lies over the gears: where it adds light, the picture below
    // it is the clockwork, not the bare backdrop.
    const Image with = frame("main", "pageFull"), without = frame("no-pages", "pageFull");
    int overGear = 0, total = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (with.sum(x, y) - without.sum(x, y) > 60) {
                ++total;
                const uint8_t* p = without.at(x, y);
                overGear += std::abs(int(p[0]) - int(p[1])) < 25 && std::abs(int(p[1]) - int(p[2])) < 25 &&
                            without.sum(x, y) > 120;
            }
    EXPECT_GT(overGear, total / 20) << "page glyphs drawn over grey gear faces";
}

TEST(ShowFrames, PageCycleRepeatsAfterTheSongWraps) {
    // Slot 1 (position 8 on) is text with white letter faces; slot 5
    // (position 12 on) is a logo of slashes with none. The same holds in
    // the second song cycle, which starts again at position 5.
    auto whiteFaces = [](const std::string& name) {
        const Image with = frame("main", name), without = frame("no-pages", name);
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = with.at(x, y);
                count += p[0] > 230 && p[1] > 230 && p[2] > 230 && with.sum(x, y) - without.sum(x, y) > 150;
            }
        return count;
    };
    const int slot1[2] = {whiteFaces("slot1First"), whiteFaces("slot1Second")};
    const int slot5[2] = {whiteFaces("slot5First"), whiteFaces("slot5Second")};
    for (int cycle = 0; cycle < 2; ++cycle) {
        EXPECT_GT(slot1[cycle], 1500) << "cycle " << cycle;
        EXPECT_LT(slot5[cycle], slot1[cycle] / 10) << "cycle " << cycle;
    }
    EXPECT_GT(shots["slot1Second"] - shots["slot1First"], cycleLength - fps);
}

TEST(ShowFrames, FilmStripTeethAlongTheTopAndBottomEdges) {
    const Image with = frame("main", "page3"), without = frame("no-ticker", "page3");
    ASSERT_FALSE(with.empty() || without.empty());
    // Teeth rows 0.01u to 0.02u from the top and 0.018u to 0.008u from the
    // bottom (u = 650): count the runs of tooth pixels along a middle line.
    for (int y : {10, 491}) {
        int runs = 0;
        bool inTooth = false;
        for (int x = 0; x < width; ++x) {
            bool tooth = with.sum(x, y) - without.sum(x, y) > 30;
            runs += tooth && !inTooth;
            inTooth = tooth;
        }
        EXPECT_GE(runs, 48) << "row " << y;
        EXPECT_LE(runs, 51) << "row " << y;
    }
    // Between the teeth rows and the bands the middle of the screen is left alone.
    EXPECT_EQ(brighterCount(with, without, {200, 60, 600, 380}, 30), 0);
}

TEST(ShowFrames, ScrollerRunsAlongTheBottomFromTheRight) {
    const Image early = frame("main", "page3"), earlyOff = frame("no-ticker", "page3");
    const Image later = frame("main", "page8"), laterOff = frame("no-ticker", "page8");
    ASSERT_FALSE(early.empty() || earlyOff.empty() || later.empty() || laterOff.empty());
    // Three seconds after the bar appears the text has come in from the right
    // edge about 400 pixels; five seconds later it fills the bar.
    const Rect band = {0, 420, width, 486};
    EXPECT_GT(brighterCount(early, earlyOff, {500, band.y0, width, band.y1}, 40), 800);
    EXPECT_EQ(brighterCount(early, earlyOff, {150, band.y0, 300, band.y1}, 40), 0);
    EXPECT_GT(brighterCount(later, laterOff, {150, band.y0, 300, band.y1}, 40), 300);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Captures);
    return RUN_ALL_TESTS();
}
