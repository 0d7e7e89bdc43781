// Several songs in one process: each song owns its replay state, so songs
// loaded and rendered at once in different threads give each the bytes it
// gives alone. (make test runs this under the thread sanitizer too.)
#include "xm_builder.h"

#include "music/loader.h"
#include "music/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int songCount = 8;
constexpr int blocks = 150; // 3 seconds

// Song k: its own notes, speed, tempo, channel count, mixer path and effects,
// and an E5x that writes its sample's finetune (state the song owns too).
std::vector<uint8_t> moduleBytes(int k) {
    TinySong t(2 + k % 3, 2);
    t.module.speed = uint16_t(3 + k % 4);
    t.module.bpm = uint16_t(100 + 17 * k);
    const uint8_t effects[] = {EFFECT_VIBRATO, EFFECT_PORTA_UP, EFFECT_VOLUME_SLIDE, EFFECT_ARPEGGIO};
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 64; r += 2 + k % 3) {
            const int c = (r / 2) % (2 + k % 3);
            t.cell(r, c, p) = {uint8_t(30 + (r * (k + 3)) % 40), 1, uint8_t(0x20 + (r + k) % 0x30),
                               effects[(r + k) % 4], uint8_t(0x10 * (1 + k % 7) + r % 5)};
        }
    t.cell(8, 0, 1) = {0, 0, 0, EFFECT_EXTENDED, uint8_t(EXTENDED_SET_FINETUNE << 4 | (k % 16))};
    return writeXm(t.module);
}

std::vector<int16_t> render(const std::vector<uint8_t>& bytes, std::string& failure) {
    LoadError error;
    Song* song = songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr, RuleSet::intro, &error);
    if (!song) {
        failure = error.reason;
        return {};
    }
    songReset(song);
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2 * blocks);
    for (int b = 0; b < blocks; b++) {
        PositionRecord record{};
        fillBlock(song, mix.data(), pcm.data() + size_t(b) * blockFrames * 2, record);
    }
    releaseSong(song);
    return pcm;
}
} // namespace

TEST(SeveralSongs, EightThreadsRenderEightSongsAsEachAlone) {
    std::vector<std::vector<uint8_t>> modules;
    std::vector<std::vector<int16_t>> alone;
    for (int k = 0; k < songCount; k++) {
        modules.push_back(moduleBytes(k));
        std::string failure;
        alone.push_back(render(modules.back(), failure));
        ASSERT_FALSE(alone.back().empty()) << "song " << k << ": " << failure;
    }
    for (int k = 1; k < songCount; k++) ASSERT_NE(alone[size_t(k)], alone[0]) << "the songs differ";

    std::vector<std::vector<int16_t>> together(songCount);
    std::vector<std::string> failures(songCount);
    std::vector<std::thread> threads;
    for (int k = 0; k < songCount; k++)
        threads.emplace_back([&, k] { together[size_t(k)] = render(modules[size_t(k)], failures[size_t(k)]); });
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < songCount; k++) {
        ASSERT_EQ(together[size_t(k)].size(), alone[size_t(k)].size()) << "song " << k << ": " << failures[size_t(k)];
        EXPECT_EQ(std::memcmp(together[size_t(k)].data(), alone[size_t(k)].data(), alone[size_t(k)].size() * 2), 0)
            << "song " << k;
    }
}

// Two songs stepped in turn in one thread do not disturb each other either.
TEST(SeveralSongs, TwoSongsInTurnInOneThread) {
    const std::vector<uint8_t> a = moduleBytes(1), b = moduleBytes(6);
    std::string failure;
    const std::vector<int16_t> aloneA = render(a, failure), aloneB = render(b, failure);
    Song* songA = songLoad(memorySource(a.data(), uint32_t(a.size())), nullptr, nullptr);
    Song* songB = songLoad(memorySource(b.data(), uint32_t(b.size())), nullptr, nullptr);
    ASSERT_NE(songA, nullptr);
    ASSERT_NE(songB, nullptr);
    songReset(songA);
    songReset(songB);
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcmA(aloneA.size()), pcmB(aloneB.size());
    for (int block = 0; block < blocks; block++) {
        PositionRecord record{};
        fillBlock(songA, mix.data(), pcmA.data() + size_t(block) * blockFrames * 2, record);
        fillBlock(songB, mix.data(), pcmB.data() + size_t(block) * blockFrames * 2, record);
    }
    EXPECT_EQ(pcmA, aloneA);
    EXPECT_EQ(pcmB, aloneB);
    releaseSong(songA);
    releaseSong(songB);
}
