// Rendering at other rates than mixRate: a tone keeps its pitch, a song its
// length in time (its length in frames scales with the rate), a volume ramp
// its duration.
#include "xm_builder.h"

#include "music/mixer.h"
#include "music/render.h"

#include <escapement/player.h>
#include <gtest/gtest.h>

#include <vector>

namespace {
const long rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000, 192000};

escapement_player* openBytes(const std::vector<uint8_t>& bytes) {
    escapement_error error;
    escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), ESCAPEMENT_RULES_TRACKER, &error);
    EXPECT_NE(player, nullptr) << error.reason;
    return player;
}
} // namespace

// The tiny song's sawtooth repeats every 100 values; at C-6 (linear
// frequencies: 4 x 8363 values a second) it sounds at 334.52 Hz. Its rising
// zero crossings, one a period, give the frequency heard at each rate.
TEST(Rates, ToneKeepsItsPitch) {
    TinySong t(1, 1);
    t.cell(0, 0) = {73, 1, 0, 0, 0};
    const std::vector<uint8_t> bytes = writeXm(t.module);
    for (long rate : rates) {
        escapement_player* player = openBytes(bytes);
        ASSERT_NE(player, nullptr);
        std::vector<int16_t> frames(size_t(rate) * 2 * 2);
        ASSERT_EQ(escapement_render(player, frames.data(), 2 * rate, ESCAPEMENT_INT16, rate), 2 * rate);
        long first = -1, last = -1, crossings = 0;
        for (long i = rate / 10; i < 2 * rate; i++) { // past the note's first ramp
            if (frames[size_t(i - 1) * 2] < 0 && frames[size_t(i) * 2] >= 0) {
                if (first < 0) first = i;
                last = i;
                crossings++;
            }
        }
        ASSERT_GT(crossings, 600) << rate;
        const double heard = double(crossings - 1) * double(rate) / double(last - first);
        EXPECT_NEAR(heard, 334.52, 334.52 * 0.002) << rate;
        escapement_free(player);
    }
}

// 125 BPM: a tick is trunc(rate / 50) frames (11,025 Hz: 220.5, so 220);
// the song is two patterns of 64 rows of 6 ticks.
TEST(Rates, SongLengthInFramesScalesWithTheRate) {
    TinySong t(2, 2);
    t.cell(0, 0, 0) = {49, 1, 0, 0, 0};
    const std::vector<uint8_t> bytes = writeXm(t.module);
    const struct { long rate, tickFrames; } cases[] = {
        {8000, 160}, {11025, 220}, {22050, 441}, {44100, 882}, {48000, 960}, {96000, 1920}, {192000, 3840},
    };
    for (auto c : cases) {
        escapement_player* player = openBytes(bytes);
        ASSERT_NE(player, nullptr);
        escapement_stop_at_end(player, 1);
        std::vector<int16_t> frames(8192 * 2);
        long total = 0;
        for (long n; (n = escapement_render(player, frames.data(), 8192, ESCAPEMENT_INT16, c.rate)) > 0;) total += n;
        EXPECT_EQ(total, 128 * 6 * c.tickFrames) << c.rate;
        EXPECT_DOUBLE_EQ(escapement_length(player, 1200), double(128 * 6 * c.tickFrames) / double(c.rate)) << c.rate;
        escapement_position p;
        escapement_get_position(player, &p);
        EXPECT_DOUBLE_EQ(p.seconds, double(total) / double(c.rate)) << c.rate;
        escapement_free(player);
    }
}

// A ramp from silence to full volume takes the same time at every rate:
// 128 frames at 44,100 Hz, the gains reaching the target on its last frame.
TEST(Rates, VolumeRampsLastTheSameTime) {
    static Sample constant{};
    static int16_t values[4096];
    for (int i = 0; i < 4000; i++) values[i] = 16384; // then the zero values past the end
    constant.data = values;
    constant.length = constant.loopLength = 4000;
    constant.loopMode = LOOP_NONE;
    constant.bits = 16;
    const struct { int32_t rate, ramp; } cases[] = {{8000, 23}, {22050, 64}, {44100, 128}, {48000, 139}, {192000, 557}};
    for (auto c : cases) {
        Song song{};
        song.channelCount = 1; // the rate reaches the voices the song's channels use
        songSetRate(&song, c.rate);
        Voice& v = song.voices[0];
        v.sample = &constant;
        v.stepWhole = 1;
        v.direction = DIRECTION_FORWARD;
        v.volumeLeft = v.volumeRight = 255;
        std::vector<float> out(2 * 1000);
        mixVoice(v, out.data(), 1000, MixerPath::portable);
        EXPECT_LT(out[size_t(c.ramp - 2) * 2], 16384.0f) << c.rate << ": still ramping";
        EXPECT_NEAR(out[size_t(c.ramp) * 2], 16384.0f, 0.01f) << c.rate << ": ramped";
        EXPECT_NEAR(out[size_t(c.ramp / 2) * 2], 16384.0f * float(c.ramp / 2) / float(c.ramp), 16384.0f * 0.02f) << c.rate;
    }
}
