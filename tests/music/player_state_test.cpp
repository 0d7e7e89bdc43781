// The C interface's calls for a front end: the pattern cells, and the song's
// and the channels' state at a frame, kept as the song renders.
#include "s3m_builder.h"
#include "xm_builder.h"

#include "music/render.h"

#include <escapement/player.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Channel 0 plays a note every 8 rows (a volume slide on some), channel 1
// every 4 from row 2 at volume 0x20; speed 6 at 125 BPM (882 frames a tick,
// so ticks start inside blocks of 884), two patterns.
std::vector<uint8_t> frontEndSong() {
    TinySong t(2, 2);
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 64; r += 8) {
            t.cell(r, 0, p) = {uint8_t(49 + r / 8), 1, 0, uint8_t(r % 16 ? EFFECT_VOLUME_SLIDE : 0), uint8_t(r % 16 ? 0x02 : 0)};
            t.cell(r + 2, 1, p) = {uint8_t(37 + p), 1, 0x30, 0, 0};
            t.cell(r + 6, 1, p) = {NOTE_KEY_OFF, 0, 0, 0, 0};
        }
    return writeXm(t.module);
}

escapement_player* openBytes(const std::vector<uint8_t>& bytes) {
    escapement_error error;
    escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), ESCAPEMENT_RULES_INTRO, &error);
    EXPECT_NE(player, nullptr) << error.reason;
    return player;
}

template <typename T> std::vector<T> render(escapement_player* player, size_t frames, int kind) {
    std::vector<T> out(frames * 2);
    EXPECT_EQ(escapement_render(player, out.data(), long(frames), kind, ESCAPEMENT_RATE), long(frames));
    return out;
}

struct Tick {
    double frame;
    int order, row, tick;
};
void noteTick(void* context, const escapement_tick* tick) {
    static_cast<std::vector<Tick>*>(context)->push_back({tick->frame, tick->order, tick->row, tick->tick});
}
} // namespace

TEST(PlayerState, KeepingTheStateLeavesTheFramesAsTheyWere) {
    const std::vector<uint8_t> bytes = frontEndSong();
    const size_t frames = size_t(blockFrames) * 120 + 17;
    for (int kind : {ESCAPEMENT_INT16, ESCAPEMENT_FLOAT}) {
        escapement_player* plain = openBytes(bytes);
        escapement_player* kept = openBytes(bytes);
        ASSERT_EQ(escapement_keep_state(kept, 0.5), ESCAPEMENT_OK);
        ASSERT_EQ(escapement_mute(plain, 1, 1), ESCAPEMENT_OK);
        ASSERT_EQ(escapement_mute(kept, 1, 1), ESCAPEMENT_OK);
        if (kind == ESCAPEMENT_INT16) {
            EXPECT_EQ(render<int16_t>(kept, frames, kind), render<int16_t>(plain, frames, kind));
        } else {
            const std::vector<float> a = render<float>(kept, frames, kind), b = render<float>(plain, frames, kind);
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "the float frames, bit for bit";
        }
        escapement_free(plain);
        escapement_free(kept);
    }
}

TEST(PlayerState, ThePositionAtAFrameIsTheTickPlayingThere) {
    const std::vector<uint8_t> bytes = frontEndSong();
    escapement_player* player = openBytes(bytes);
    std::vector<Tick> ticks;
    ASSERT_EQ(escapement_on_tick(player, noteTick, &ticks), ESCAPEMENT_OK);
    ASSERT_EQ(escapement_keep_state(player, 2), ESCAPEMENT_OK);
    render<int16_t>(player, size_t(blockFrames) * 80, ESCAPEMENT_INT16); // 1.6 s: all of it kept
    ASSERT_GT(ticks.size(), 70u);
    for (size_t i = 0; i + 1 < ticks.size(); i++) {
        // The first frame of a tick, its last, and one in between.
        for (double frame : {ticks[i].frame, ticks[i + 1].frame - 1, (ticks[i].frame + ticks[i + 1].frame) / 2}) {
            escapement_state state;
            ASSERT_EQ(escapement_state_at(player, frame, &state, nullptr, 0), 0);
            EXPECT_EQ(state.order, ticks[i].order) << frame;
            EXPECT_EQ(state.row, ticks[i].row) << frame;
            EXPECT_EQ(state.tick, ticks[i].tick) << frame;
            EXPECT_EQ(state.speed, 6);
            EXPECT_EQ(state.tempo, 125);
            EXPECT_EQ(state.pattern, 0);
        }
    }
    // A seek starts the record afresh: nothing kept until a block is mixed.
    ASSERT_EQ(escapement_seek(player, 1, 10), ESCAPEMENT_OK);
    EXPECT_EQ(escapement_state_at(player, 0, nullptr, nullptr, 0), ESCAPEMENT_ERROR_ARGUMENT);
    render<int16_t>(player, 10, ESCAPEMENT_INT16);
    escapement_state state;
    ASSERT_EQ(escapement_state_at(player, 5, &state, nullptr, 0), 0);
    EXPECT_EQ(state.order, 1);
    EXPECT_EQ(state.row, 10);
    EXPECT_EQ(state.pattern, 1);
    escapement_free(player);
}

TEST(PlayerState, AChannelsStateAndItsLevel) {
    const std::vector<uint8_t> bytes = frontEndSong();
    escapement_player* player = openBytes(bytes);
    ASSERT_EQ(escapement_keep_state(player, 1), ESCAPEMENT_OK);
    ASSERT_EQ(escapement_solo(player, 0), ESCAPEMENT_OK);
    // Up to row 4 (tick 24): channel 0 has played C-4 + 0; channel 1 its
    // note from row 2, muted; its row-2 cell is without an effect.
    const size_t blocks = 25;
    const std::vector<float> frames = render<float>(player, size_t(blockFrames) * blocks, ESCAPEMENT_FLOAT);
    escapement_channel_state channels[4];
    escapement_state state;
    for (size_t b = 0; b < blocks; b++) {
        ASSERT_EQ(escapement_state_at(player, double(b * blockFrames + 100), &state, channels, 4), 2);
        // With channel 1 muted, channel 0's peak is the block's.
        float peak = 0;
        for (size_t i = b * blockFrames * 2; i < (b + 1) * blockFrames * 2; i++) peak = std::fmax(peak, std::fabs(frames[i]));
        EXPECT_FLOAT_EQ(channels[0].level, peak) << "block " << b;
        EXPECT_EQ(channels[0].note, 49);
        EXPECT_EQ(channels[0].instrument, 1);
        EXPECT_EQ(channels[0].sample, 0);
        EXPECT_EQ(channels[0].volume, 64);
        EXPECT_EQ(channels[0].pan, 128);
        EXPECT_EQ(channels[0].muted, 0);
        EXPECT_EQ(channels[1].muted, 1);
        EXPECT_FLOAT_EQ(channels[1].level, 0.0f) << "block " << b;
        // The channels are as the block left them: as at its last frame.
        ASSERT_EQ(escapement_state_at(player, double((b + 1) * blockFrames - 1), &state, nullptr, 0), 0);
        if (state.row >= 2) {
            EXPECT_EQ(channels[1].note, 37) << "muted, the channel plays on";
            EXPECT_EQ(channels[1].volume, 0x20);
        } else {
            EXPECT_EQ(channels[1].note, 0);
            EXPECT_EQ(channels[1].sample, -1);
        }
    }
    EXPECT_GT(channels[0].level, 0.01f);
    // Row 8 slides channel 0's volume down; the state there says so.
    render<float>(player, size_t(blockFrames) * 30, ESCAPEMENT_FLOAT);
    ASSERT_EQ(escapement_state_at(player, 882 * (8 * 6 + 3), &state, channels, 1), 1);
    EXPECT_EQ(state.row, 8);
    EXPECT_EQ(channels[0].note, 50);
    EXPECT_EQ(channels[0].effect, EFFECT_VOLUME_SLIDE);
    EXPECT_EQ(channels[0].parameter, 0x02);
    EXPECT_LT(channels[0].volume, 64);
    // Past what is rendered: the latest block; before what is kept: the oldest.
    escapement_channel_state latest, far;
    ASSERT_EQ(escapement_state_at(player, 1e12, nullptr, &latest, 1), 1);
    ASSERT_EQ(escapement_state_at(player, -5, nullptr, &far, 1), 1);
    EXPECT_EQ(latest.note, 50);
    EXPECT_EQ(far.note, 49);
    escapement_free(player);
}

TEST(PlayerState, PatternCellsAndErrors) {
    const std::vector<uint8_t> bytes = frontEndSong();
    escapement_player* player = openBytes(bytes);
    EXPECT_EQ(escapement_order_pattern(player, 1), 1);
    EXPECT_EQ(escapement_pattern_rows(player, 0), 64);
    escapement_cell cells[3];
    ASSERT_EQ(escapement_pattern_row(player, 1, 8, cells, 3), 2);
    EXPECT_EQ(cells[0].note, 50);
    EXPECT_EQ(cells[0].instrument, 1);
    EXPECT_EQ(cells[0].effect, EFFECT_VOLUME_SLIDE);
    EXPECT_EQ(cells[0].parameter, 0x02);
    ASSERT_EQ(escapement_pattern_row(player, 1, 14, cells, 1), 1) << "as many as asked for";
    EXPECT_EQ(cells[0].note, 0);
    ASSERT_EQ(escapement_pattern_row(player, 0, 14, cells, 3), 2);
    EXPECT_EQ(cells[1].note, 97) << "key off";
    ASSERT_EQ(escapement_pattern_row(player, 0, 2, cells, 3), 2);
    EXPECT_EQ(cells[1].volume, 0x30);

    struct Case {
        int pattern, row, count;
        bool cells;
    } bad[] = {{2, 0, 3, true}, {-1, 0, 3, true}, {0, 64, 3, true}, {0, -1, 3, true}, {0, 0, -1, true}, {0, 0, 3, false}};
    for (const Case& c : bad)
        EXPECT_EQ(escapement_pattern_row(player, c.pattern, c.row, c.cells ? cells : nullptr, c.count), ESCAPEMENT_ERROR_ARGUMENT)
            << c.pattern << " " << c.row << " " << c.count;
    EXPECT_EQ(escapement_order_pattern(player, 2), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_pattern_rows(player, 5), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_state_at(player, 0, nullptr, nullptr, 0), ESCAPEMENT_ERROR_ARGUMENT) << "nothing kept";
    EXPECT_EQ(escapement_keep_state(player, 11), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_keep_state(player, -1), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_keep_state(nullptr, 1), ESCAPEMENT_ERROR_ARGUMENT);
    ASSERT_EQ(escapement_keep_state(player, 1), ESCAPEMENT_OK);
    EXPECT_EQ(escapement_state_at(player, 0, nullptr, nullptr, 0), ESCAPEMENT_ERROR_ARGUMENT) << "no block yet";
    EXPECT_EQ(escapement_state_at(player, 0, nullptr, nullptr, 1), ESCAPEMENT_ERROR_ARGUMENT);
    escapement_free(player);
}

// Effects of other formats that no XM letter names are told in their own
// tracker's letters, never past Z: in the cells, the ticks and the state.
TEST(PlayerState, EffectsOfOtherFormatsKeepTheirLetters) {
    S3mModule m;
    m.addPattern();
    m.samples.push_back(S3mSample{std::vector<int>(2000, 40)});
    struct Case {
        uint8_t command, info;
        char letter;
        int parameter;
    } cases[] = {{21, 0x44, 'U', 0x44}, {10, 0x00, 'J', 0x00}, {19, 0x00, 'S', 0x00}, {19, 0x63, 'S', 0x63}, {1, 0x40, 'A', 0x40}};
    int row = 0;
    for (const Case& c : cases) {
        m.cell(0, row, 0) = S3mCell{s3mNote(4, 0), 1, 255, c.command, c.info};
        row += 2;
    }
    const std::vector<uint8_t> bytes = writeS3m(m);
    escapement_error error;
    escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), ESCAPEMENT_RULES_TRACKER, &error);
    ASSERT_NE(player, nullptr) << error.reason;
    ASSERT_EQ(escapement_keep_state(player, 10), ESCAPEMENT_OK);
    std::vector<int16_t> frames(2 * 44100 * 3);
    ASSERT_GT(escapement_render(player, frames.data(), 44100 * 3, ESCAPEMENT_INT16, 44100), 0);
    row = 0;
    for (const Case& c : cases) {
        escapement_cell cell;
        ASSERT_EQ(escapement_pattern_row(player, 0, row, &cell, 1), 1);
        EXPECT_EQ(cell.effect, 10 + (c.letter - 'A')) << c.letter;
        EXPECT_EQ(cell.parameter, c.parameter) << c.letter;
        row += 2;
    }
    // The state at each frame kept names the effects as the cells do.
    for (double frame = 0; frame < 44100 * 3; frame += 441) {
        escapement_channel_state channel;
        ASSERT_EQ(escapement_state_at(player, frame, nullptr, &channel, 1), 1);
        EXPECT_LE(channel.effect, 35) << frame;
    }
    escapement_free(player);
}

// A MOD's sample number alone changes the channel's instrument, while its
// voice plays on with the old one's sample: the state tells what sounds.
TEST(PlayerState, ANumberWithoutANoteLeavesTheSampleHeard) {
    ModModule m;
    m.patterns.assign(1, std::vector<ModCell>(64 * 4));
    m.samples[0].values.assign(4000, 50);
    m.samples[0].loopLength = 4000;
    m.samples[1].values.assign(4000, -50);
    m.patterns[0][0] = ModCell{428, 1, 0, 0};
    m.patterns[0][4 * 4] = ModCell{0, 2, 0, 0};
    const std::vector<uint8_t> bytes = writeMod(m);
    escapement_error error;
    escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), ESCAPEMENT_RULES_TRACKER, &error);
    ASSERT_NE(player, nullptr) << error.reason;
    ASSERT_EQ(escapement_keep_state(player, 2), ESCAPEMENT_OK);
    std::vector<int16_t> frames(2 * 44100);
    ASSERT_EQ(escapement_render(player, frames.data(), 44100, ESCAPEMENT_INT16, 44100), 44100);
    for (double frame = 0; frame < 44100; frame += 884) {
        escapement_state state;
        escapement_channel_state channel;
        ASSERT_EQ(escapement_state_at(player, frame, &state, &channel, 1), 1);
        if (channel.note == 0) continue;
        EXPECT_GE(channel.sample, 0) << "row " << state.row;
        EXPECT_GE(channel.instrument, 1) << "row " << state.row;
    }
    escapement_free(player);
}
