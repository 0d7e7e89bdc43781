// Subsongs: the songs one order list holds, found as the order positions no
// earlier song reached, their lengths, and playing one of them.
#include "xm_builder.h"

#include <escapement/player.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
constexpr long rowFrames = 6 * 882; // speed 6 at 125 BPM

// Four patterns of 16 rows, one an order position: 0 jumps back to itself
// (the first song), 1 leads on to 2, which jumps back to 1 (the second), and
// 3 jumps into 0, the first song's (the third, one pattern long).
std::vector<uint8_t> threeSongs() {
    TinySong t(2, 4);
    for (int p = 0; p < 4; p++) {
        t.module.patterns[size_t(p)] = emptyPattern(2, 16);
        t.cell(0, 0, p) = {uint8_t(49 + p), 1, 0, 0, 0};
    }
    t.cell(15, 1, 0) = {0, 0, 0, EFFECT_POSITION_JUMP, 0};
    t.cell(15, 1, 2) = {0, 0, 0, EFFECT_POSITION_JUMP, 1};
    t.cell(15, 1, 3) = {0, 0, 0, EFFECT_POSITION_JUMP, 0};
    return writeXm(t.module);
}

escapement_player* openBytes(const std::vector<uint8_t>& bytes, int rules) {
    escapement_error error;
    escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), rules, &error);
    EXPECT_NE(player, nullptr) << error.reason;
    return player;
}

std::vector<int16_t> renderAll(escapement_player* player, long limit) {
    std::vector<int16_t> out(size_t(limit) * 2);
    long done = 0;
    for (long n; done < limit && (n = escapement_render(player, out.data() + 2 * done, std::min(1000L, limit - done), ESCAPEMENT_INT16,
                                                        ESCAPEMENT_RATE)) > 0;)
        done += n;
    out.resize(size_t(done) * 2);
    return out;
}
} // namespace

TEST(Subsongs, FoundWhereNoEarlierSongReachedWithTheirLengths) {
    const std::vector<uint8_t> bytes = threeSongs();
    for (int rules : {ESCAPEMENT_RULES_INTRO, ESCAPEMENT_RULES_TRACKER, ESCAPEMENT_RULES_TRACKER | ESCAPEMENT_OPEN_FACTS}) {
        escapement_player* player = openBytes(bytes, rules);
        ASSERT_EQ(escapement_subsongs(player, 600), 3) << rules;
        const int orders[] = {0, 1, 3};
        const double rows[] = {16, 32, 16};
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(escapement_subsong_order(player, k), orders[k]) << rules;
            EXPECT_DOUBLE_EQ(escapement_subsong_length(player, k, 600), rows[k] * rowFrames / ESCAPEMENT_RATE) << rules << " " << k;
        }
        // Twice through: each song's return leads on once more; the third
        // has no return, it ends where it reaches the first song.
        ASSERT_EQ(escapement_set_loops(player, 2), ESCAPEMENT_OK);
        EXPECT_DOUBLE_EQ(escapement_subsong_length(player, 1, 600), 64.0 * rowFrames / ESCAPEMENT_RATE);
        EXPECT_DOUBLE_EQ(escapement_subsong_length(player, 2, 600), 16.0 * rowFrames / ESCAPEMENT_RATE);
        EXPECT_EQ(escapement_subsong_order(player, 3), ESCAPEMENT_ERROR_ARGUMENT);
        EXPECT_EQ(escapement_subsong_length(player, 3, 600), -1);
        EXPECT_EQ(escapement_subsong_length(player, 0, 1), -1) << "not within a second";
        escapement_free(player);
    }
}

TEST(Subsongs, OneSelectedPlaysFromItsStartToItsEnd) {
    const std::vector<uint8_t> bytes = threeSongs();
    escapement_player* player = openBytes(bytes, ESCAPEMENT_RULES_TRACKER);
    EXPECT_EQ(escapement_subsong(player), 0);
    const double first = escapement_length(player, 600);
    EXPECT_DOUBLE_EQ(first, 16.0 * rowFrames / ESCAPEMENT_RATE);
    ASSERT_EQ(escapement_select_subsong(player, 1), ESCAPEMENT_OK) << "found within 1200 s when not asked before";
    EXPECT_EQ(escapement_subsong(player), 1);
    EXPECT_DOUBLE_EQ(escapement_length(player, 600), 32.0 * rowFrames / ESCAPEMENT_RATE);
    int order = -1, row = -1;
    ASSERT_EQ(escapement_loop_target(player, 600, &order, &row), ESCAPEMENT_OK);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(row, 0);
    escapement_stop_at_end(player, 1);
    const std::vector<int16_t> second = renderAll(player, 100 * rowFrames);
    EXPECT_EQ(second.size(), size_t(32 * rowFrames * 2));
    // The frames of a seek to its order position.
    escapement_player* sought = openBytes(bytes, ESCAPEMENT_RULES_TRACKER);
    ASSERT_EQ(escapement_seek(sought, 1, 0), ESCAPEMENT_OK);
    EXPECT_EQ(renderAll(sought, 32 * rowFrames), second);
    escapement_free(sought);

    // The third ends where it reaches the first song's order position.
    ASSERT_EQ(escapement_select_subsong(player, 2), ESCAPEMENT_OK);
    EXPECT_EQ(renderAll(player, 100 * rowFrames).size(), size_t(16 * rowFrames * 2));
    EXPECT_EQ(escapement_loop_target(player, 600, &order, &row), -1) << "it has no loop";
    // Back to the first: as a fresh player plays it.
    ASSERT_EQ(escapement_select_subsong(player, 0), ESCAPEMENT_OK);
    escapement_player* fresh = openBytes(bytes, ESCAPEMENT_RULES_TRACKER);
    escapement_stop_at_end(fresh, 1);
    EXPECT_EQ(renderAll(player, 100 * rowFrames), renderAll(fresh, 100 * rowFrames));
    escapement_free(fresh);

    EXPECT_EQ(escapement_select_subsong(player, 3), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_select_subsong(player, -1), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_subsongs(player, -1), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_subsongs(nullptr, 1), ESCAPEMENT_ERROR_ARGUMENT);
    escapement_free(player);
}
