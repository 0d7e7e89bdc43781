// The C interface: the frames it renders are the block renderer's whatever
// the call sizes, its facts, length, seeking, muting and its errors.
#include "temp_files.h"
#include "xm_builder.h"

#include "music/render.h"

#include <escapement/player.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Two patterns, two channels both playing, speed 6 at 125 BPM: 128 rows of
// 6 ticks of 882 frames, then the order list wraps (the end).
std::vector<uint8_t> twoChannelSong() {
    // The arguments are channels, then patterns, and cell() takes row, channel, pattern. Both
    // patterns get the same notes.
    TinySong t(2, 2);
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 64; r += 4) {
            // Channel 0 strikes on rows 0, 4, 8 and so on. The row modulo 12 gives 0, 4 or 8, so
            // the notes cycle through 40, 44 and 48.
            t.cell(r, 0, p) = {uint8_t(40 + r % 12), 1, 0, EFFECT_VIBRATO, 0x44};
            // Channel 1 enters two rows after channel 0, so the channels start their notes apart.
            // Volume column 0x30 stands for volume 0x20, as 0x10 is the column's zero.
            t.cell(r + 2, 1, p) = {uint8_t(52 + r % 7), 1, 0x30, 0, 0};
        }
    // An extended effect packs its command in the high four bits and its value in the low four.
    // The cell has no note, so the change acts on a sample that both channels play.
    t.cell(9, 1, 0) = {0, 0, 0, EFFECT_EXTENDED, uint8_t(EXTENDED_SET_FINETUNE << 4 | 3)}; // writes the sample
    // A second value, 12 after 3, makes the moment of the change matter: the notes around row 13
    // sound different if it comes early or late.
    t.cell(13, 1, 0) = {0, 0, 0, EFFECT_EXTENDED, uint8_t(EXTENDED_SET_FINETUNE << 4 | 12)};
    return writeXm(t.module);
}

// What the block renderer makes of the module alone, block after block.
std::vector<int16_t> blocksOf(const std::vector<uint8_t>& bytes, int blocks) {
    // The Song belongs to this function until releaseSong below. The public interface is left out
    // on purpose here, so that the expected frames come from fillBlock directly.
    Song* song = songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr);
    EXPECT_NE(song, nullptr);
    // An ASSERT macro returns without a value, which a function returning a vector cannot do. The
    // failure is noted by the EXPECT and an empty vector goes back, which then differs from what
    // the player rendered.
    if (!song) return {};
    songReset(song);
    // The float mix is scratch space for one stereo block and is reused; the 16-bit output is kept
    // for the whole run, two values a frame.
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2 * size_t(blocks));
    for (int b = 0; b < blocks; b++) {
        PositionRecord record{};
        // Block b starts at value b * 884 * 2, so block 3 goes to value 5304. The calls must run
        // in order, since the song's state carries over from block to block.
        fillBlock(song, mix.data(), pcm.data() + size_t(b) * blockFrames * 2, record);
    }
    releaseSong(song);
    return pcm;
}

// The caller owns the player and must free it. A failed open is reported here with its reason but
// still returns null, so tests that go on to use the player assert on it first.
escapement_player* openBytes(const std::vector<uint8_t>& bytes, int rules = ESCAPEMENT_RULES_INTRO) {
    escapement_error error;
    escapement_player* player = escapement_open_memory(bytes.data(), bytes.size(), rules, &error);
    EXPECT_NE(player, nullptr) << error.reason;
    return player;
}

// Renders total frames by cycling through the given call sizes, checking that a call gives exactly
// what it was asked for. The list needs at least one positive size: an empty one would divide by
// zero in the modulo, and one of zeros would make no headway.
std::vector<int16_t> renderInCalls(escapement_player* player, std::initializer_list<long> calls, size_t total) {
    std::vector<int16_t> out(total * 2);
    size_t at = 0;
    for (size_t k = 0; at < total; k++) {
        long n = calls.begin()[k % calls.size()];
        // The last call is cut to what is left, so the buffer is filled exactly and not overrun.
        // With 5 frames left, a call size of 884 becomes 5.
        if (size_t(n) > total - at) n = long(total - at);
        EXPECT_EQ(escapement_render(player, out.data() + 2 * at, n, ESCAPEMENT_INT16, ESCAPEMENT_RATE), n);
        // Progress counts the frames asked for, not those returned, so the loop still ends when a
        // render fails.
        at += size_t(n);
    }
    return out;
}
} // namespace

TEST(PlayerApi, TheFramesAreTheBlockRenderersWhateverTheCallSizes) {
    const std::vector<uint8_t> bytes = twoChannelSong();
    // 120 blocks are 106080 frames, a little over 120 ticks, which reaches row 20. Both finetune
    // changes, at ticks 54 and 78, fall inside, and the end of the song at 677376 frames is far
    // off.
    const int blocks = 120;
    const std::vector<int16_t> expected = blocksOf(bytes, blocks);
    const size_t total = size_t(blocks) * blockFrames;
    // The sizes cover one whole block a call; 1 and 883, which meet a block's edge together, then
    // 885, which passes it by one; calls longer than five blocks mixed with empty ones; and the
    // whole run at once. The first list spells out its type so that the others can be deduced.
    for (auto calls : {std::initializer_list<long>{884}, {1, 883, 885}, {7, 5000, 0, 3}, {long(total)}}) {
        escapement_player* player = openBytes(bytes);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(renderInCalls(player, calls, total), expected) << "first call size " << *calls.begin();
        escapement_free(player);
    }
    // The length found midway changes nothing of what is rendered.
    {
        escapement_player* player = openBytes(bytes);
        // Half the run is 60 blocks, which ends just inside row 10. The finetune of row 9 has been
        // applied by then, that of row 13 has not.
        std::vector<int16_t> got = renderInCalls(player, {884}, total / 2);
        // The search looks ahead over row 13's finetune to the end at 15.36 s. Should it leave the
        // sample, the voices or the position changed, the second half below would no longer match.
        EXPECT_GT(escapement_length(player, 1200), 15.0);
        const std::vector<int16_t> rest = renderInCalls(player, {884}, total - total / 2);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, expected);
        escapement_free(player);
    }
    // Floats are the mix the 16-bit values are rounded from.
    escapement_player* player = openBytes(bytes);
    std::vector<float> floats(total * 2);
    ASSERT_EQ(escapement_render(player, floats.data(), long(total), ESCAPEMENT_FLOAT, ESCAPEMENT_RATE), long(total));
    long loud = 0;
    for (size_t i = 0; i < floats.size(); i++) {
        // Scaling by 32768 and rounding to the nearest integer must give the 16-bit value exactly.
        // There is no clamp here, so the comparison relies on the song staying below full scale.
        ASSERT_EQ(int16_t(std::nearbyint(floats[i] * 32768.0f)), expected[i]) << "value " << i;
        loud += std::fabs(floats[i]) > 0.01f;
    }
    // Two silent renders would also match, so more than 10000 of the 212160 values must exceed
    // 0.01 in size.
    EXPECT_GT(loud, 10000) << "the song is heard";
    escapement_free(player);
}

TEST(PlayerApi, FactsOfAnXmAndAMod) {
    escapement_player* xm = openBytes(twoChannelSong(), ESCAPEMENT_RULES_TRACKER);
    ASSERT_NE(xm, nullptr);
    EXPECT_STREQ(escapement_title(xm), "test song");
    EXPECT_EQ(escapement_format(xm), ESCAPEMENT_FORMAT_XM);
    EXPECT_EQ(escapement_rules(xm), ESCAPEMENT_RULES_TRACKER);
    EXPECT_EQ(escapement_channels(xm), 2);
    EXPECT_EQ(escapement_orders(xm), 2);
    EXPECT_EQ(escapement_patterns(xm), 2);
    EXPECT_EQ(escapement_instruments(xm), 1);
    EXPECT_STREQ(escapement_instrument_name(xm, 0), "instrument");
    EXPECT_EQ(escapement_samples(xm, 0), 1);
    EXPECT_STREQ(escapement_sample_name(xm, 0, 0), "sample");
    // An index past the end gives an empty string rather than null, so a caller can print the
    // result unchecked. The sample count does likewise with 0.
    EXPECT_STREQ(escapement_instrument_name(xm, 1), "") << "no such instrument";
    EXPECT_STREQ(escapement_sample_name(xm, 0, 1), "");
    EXPECT_EQ(escapement_samples(xm, -1), 0);
    // At 125 BPM a tick lasts 2.5 / 125 s, or 882 frames at 44100. 128 rows of 6 ticks make 677376
    // frames, which is 15.36 s.
    EXPECT_DOUBLE_EQ(escapement_length(xm, 1200), 128.0 * 6 * 882 / 44100) << "two patterns, then the wrap";
    escapement_free(xm);

    ModModule m;
    addModPattern(m);
    addModPattern(m);
    // Pattern 0 appears twice, so the order count (3) and the pattern count (2) differ and cannot
    // be mistaken for one another. The length follows the orders: 3 * 64 = 192 rows, 23.04 s.
    m.orders = {0, 1, 0};
    m.samples[0].values.assign(100, 20);
    escapement_player* mod = openBytes(writeMod(m));
    ASSERT_NE(mod, nullptr);
    EXPECT_STREQ(escapement_title(mod), "test mod");
    EXPECT_EQ(escapement_format(mod), ESCAPEMENT_FORMAT_MOD);
    EXPECT_EQ(escapement_channels(mod), 4);
    EXPECT_EQ(escapement_orders(mod), 3);
    EXPECT_EQ(escapement_patterns(mod), 2);
    // A MOD has 31 fixed sample slots, and they count as instruments even though just the first
    // was given data here.
    EXPECT_EQ(escapement_instruments(mod), 31);
    EXPECT_STREQ(escapement_sample_name(mod, 30, 0), "sample");
    EXPECT_DOUBLE_EQ(escapement_length(mod, 1200), 192.0 * 6 * 882 / 44100) << "three order positions, then the wrap";
    escapement_free(mod);
}

TEST(PlayerApi, StoppingAtTheEndGivesTheLengthsFrames) {
    const std::vector<uint8_t> bytes = twoChannelSong();
    escapement_player* player = openBytes(bytes);
    ASSERT_NE(player, nullptr);
    // The length comes back in seconds as a double, so it is rounded to recover the whole frame
    // count.
    const long length = std::lround(escapement_length(player, 1200) * 44100);
    EXPECT_EQ(length, 128 * 6 * 882);
    ASSERT_EQ(escapement_stop_at_end(player, 1), ESCAPEMENT_OK);
    // The loop asks for 3001 frames even when the song is nearly or wholly over. The last request
    // can start at frame length, so the buffer needs at least 3001 frames to spare; 5000 covers
    // that.
    std::vector<int16_t> all(size_t(length + 5000) * 2);
    long got = 0;
    // 225 full calls give 675225 frames, the next is cut short at 2151, and the one after returns
    // 0 and ends the loop. A negative error code would end it too, and the total below would then
    // be wrong.
    for (long n; (n = escapement_render(player, all.data() + 2 * got, 3001, ESCAPEMENT_INT16, ESCAPEMENT_RATE)) > 0;) got += n;
    EXPECT_EQ(got, length);
    EXPECT_EQ(escapement_render(player, all.data(), 10, ESCAPEMENT_INT16, ESCAPEMENT_RATE), 0) << "nothing after the end";
    all.resize(size_t(length) * 2);
    // The length is 766 blocks and 232 frames, so one more block is rendered and the surplus is
    // trimmed. The stop must cut inside a block without altering the frames before the cut.
    std::vector<int16_t> alone = blocksOf(bytes, int(length / blockFrames) + 1);
    alone.resize(all.size());
    EXPECT_EQ(all, alone);
    // Switching the stop off again is enough to resume; no seek is needed after the player has run
    // out.
    ASSERT_EQ(escapement_stop_at_end(player, 0), ESCAPEMENT_OK);
    EXPECT_EQ(escapement_render(player, all.data(), 10, ESCAPEMENT_INT16, ESCAPEMENT_RATE), 10) << "and on again";
    escapement_free(player);
}

TEST(PlayerApi, SeekPlaysOnFromTheRowAfresh) {
    const std::vector<uint8_t> bytes = twoChannelSong();
    escapement_player* player = openBytes(bytes);
    ASSERT_NE(player, nullptr);
    std::vector<int16_t> frames(size_t(blockFrames) * 2 * 10);
    escapement_position p{};
    ASSERT_EQ(escapement_get_position(player, &p), ESCAPEMENT_OK);
    EXPECT_EQ(p.order + p.row + p.tick, 0);
    // 8840 frames are ten ticks of 882 and 20 frames more, so the tick playing is number 10: row
    // 1, tick 4.
    escapement_render(player, frames.data(), blockFrames * 10, ESCAPEMENT_INT16, ESCAPEMENT_RATE);
    escapement_get_position(player, &p);
    EXPECT_EQ(p.order, 0);
    EXPECT_EQ(p.row, 1) << "10 blocks of 884 frames: row 1, tick 4";
    EXPECT_EQ(p.tick, 4);
    // The seconds count the frames handed out, 8840 / 44100, and not the start of the current tick
    // at 8820.
    EXPECT_DOUBLE_EQ(p.seconds, 10.0 * blockFrames / 44100);

    ASSERT_EQ(escapement_seek(player, 1, 8), ESCAPEMENT_OK);
    escapement_render(player, frames.data(), 100, ESCAPEMENT_INT16, ESCAPEMENT_RATE);
    escapement_get_position(player, &p);
    EXPECT_EQ(p.order, 1);
    EXPECT_EQ(p.row, 8);
    // The clock restarts at a seek: it shows the 100 frames rendered since, not the place of order
    // 1, row 8 in the song.
    EXPECT_DOUBLE_EQ(p.seconds, 100.0 / 44100);

    // Back to the start: the very frames of a fresh open.
    ASSERT_EQ(escapement_seek(player, 0, 0), ESCAPEMENT_OK);
    // Voices, effect memory and the partly used block from before the seek must be gone, or these
    // 20 blocks would differ from those of a newly loaded song.
    EXPECT_EQ(renderInCalls(player, {884}, size_t(blockFrames) * 20), blocksOf(bytes, 20));
    // The song has two orders of 64 rows, so order 2 and row 64 are the first values past the end,
    // tested beside -1.
    for (auto bad : {std::pair<int, int>{2, 0}, {-1, 0}, {0, 64}, {0, -1}})
        EXPECT_EQ(escapement_seek(player, bad.first, bad.second), ESCAPEMENT_ERROR_ARGUMENT) << bad.first << "/" << bad.second;
    escapement_free(player);
}

TEST(PlayerApi, MutedChannelsPlayOnSilently) {
    const std::vector<uint8_t> bytes = twoChannelSong();
    // 50 blocks reach row 8, so both channels have notes in the stretch; channel 1 first sounds in
    // row 2.
    const size_t frames = size_t(blockFrames) * 50;
    // Sums the squares of the values from index from on, as a measure of loudness. Opposite signs
    // cannot cancel, so the sum is 0 exactly when the values are 0.
    const auto energy = [](const std::vector<int16_t>& pcm, size_t from) {
        double e = 0;
        for (size_t i = from; i < pcm.size(); i++) e += double(pcm[i]) * pcm[i];
        return e;
    };
    // Muted and unmuted again before a frame: nothing changes.
    escapement_player* player = openBytes(bytes);
    ASSERT_EQ(escapement_mute(player, 1, 1), ESCAPEMENT_OK);
    ASSERT_EQ(escapement_mute(player, 1, 0), ESCAPEMENT_OK);
    EXPECT_EQ(renderInCalls(player, {884}, frames), blocksOf(bytes, 50));
    escapement_free(player);

    player = openBytes(bytes);
    ASSERT_EQ(escapement_solo(player, 0), ESCAPEMENT_OK);
    const double soloed = energy(renderInCalls(player, {884}, frames), 0);
    escapement_free(player);
    player = openBytes(bytes);
    ASSERT_EQ(escapement_mute(player, 0, 1), ESCAPEMENT_OK);
    ASSERT_EQ(escapement_mute(player, 1, 1), ESCAPEMENT_OK);
    // Muting must give exact zeros, with no remainder from a ramp or from rounding, hence the
    // comparison with 0.0.
    EXPECT_EQ(energy(renderInCalls(player, {884}, frames), 0), 0.0) << "all channels muted";
    // Channel -1 lifts the muting from the whole song. The player is not rewound, so the next
    // render covers blocks 50 to 99, which is why its energy is checked against 0 and not against
    // that of the first 50.
    ASSERT_EQ(escapement_solo(player, -1), ESCAPEMENT_OK);
    const double after = energy(renderInCalls(player, {884}, frames), 0);
    escapement_free(player);
    const double all = energy(blocksOf(bytes, 50), 0);
    EXPECT_GT(soloed, 0.0);
    // Less energy with one channel holds for these notes but is no general law, as two channels
    // may partly cancel. Keep that in mind when changing the song.
    EXPECT_LT(soloed, all) << "channel 1 is not heard";
    EXPECT_GT(after, 0.0) << "unmuted, the channels sound again";
    // The earlier player has been freed, so a new one is opened within the call and used again on
    // the next line. With two channels, 2 is the first index out of range.
    EXPECT_EQ(escapement_mute(player = openBytes(bytes), 2, 1), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_solo(player, 2), ESCAPEMENT_ERROR_ARGUMENT);
    escapement_free(player);
}

TEST(PlayerApi, ErrorsSayWhat) {
    escapement_error error;
    const unsigned char junk[2000] = {1, 2, 3};
    EXPECT_EQ(escapement_open_memory(junk, sizeof junk, ESCAPEMENT_RULES_INTRO, &error), nullptr);
    EXPECT_EQ(error.code, ESCAPEMENT_ERROR_MODULE);
    EXPECT_STREQ(error.reason, "not an XM, MOD, S3M or IT module");
    // The bytes are the same junk as before, yet the code is now the argument error: the rules are
    // judged before the module is.
    EXPECT_EQ(escapement_open_memory(junk, sizeof junk, 7, &error), nullptr);
    EXPECT_EQ(error.code, ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_open_memory(nullptr, 10, ESCAPEMENT_RULES_INTRO, &error), nullptr);
    EXPECT_EQ(error.code, ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_open_file(tempFilePath("no-such-module").c_str(), ESCAPEMENT_RULES_INTRO, &error), nullptr);
    EXPECT_EQ(error.code, ESCAPEMENT_ERROR_OPEN);
    EXPECT_STREQ(error.reason, "cannot open");
    // The error record is optional, and so a null path with a null record must simply return null.
    EXPECT_EQ(escapement_open_file(nullptr, ESCAPEMENT_RULES_INTRO, nullptr), nullptr) << "no error record is needed";

    const std::vector<uint8_t> bytes = twoChannelSong();
    const std::string path = tempFilePath("player_api.xm");
    // Binary mode keeps the bytes as they are on Windows, where text mode would change line ends
    // within the module.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    escapement_player* player = escapement_open_file(path.c_str(), ESCAPEMENT_RULES_INTRO, &error);
    ASSERT_NE(player, nullptr) << error.reason;
    // The record still held "cannot open" from the failed calls, so a successful open has to
    // overwrite both the code and the reason.
    EXPECT_EQ(error.code, ESCAPEMENT_OK);
    EXPECT_STREQ(error.reason, "");
    int16_t frames[8];
    for (long rate : {0L, 7999L, 192001L, -44100L})
        EXPECT_EQ(escapement_render(player, frames, 4, ESCAPEMENT_INT16, rate), ESCAPEMENT_ERROR_RATE) << rate;
    // The refused rates left nothing behind: the first frames may still choose 48000, and from
    // then on the rate is fixed until a seek.
    EXPECT_EQ(escapement_render(player, frames, 4, ESCAPEMENT_INT16, 48000), 4);
    EXPECT_EQ(escapement_render(player, frames, 4, ESCAPEMENT_INT16, ESCAPEMENT_RATE), ESCAPEMENT_ERROR_RATE) << "changed mid-song";
    EXPECT_EQ(escapement_seek(player, 0, 0), ESCAPEMENT_OK);
    EXPECT_EQ(escapement_render(player, frames, 4, ESCAPEMENT_INT16, ESCAPEMENT_RATE), 4) << "a seek frees the rate";
    EXPECT_EQ(escapement_render(player, frames, 4, 2, ESCAPEMENT_RATE), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_render(player, nullptr, 4, ESCAPEMENT_INT16, ESCAPEMENT_RATE), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_render(nullptr, frames, 4, ESCAPEMENT_INT16, ESCAPEMENT_RATE), ESCAPEMENT_ERROR_ARGUMENT);
    EXPECT_EQ(escapement_get_position(player, nullptr), ESCAPEMENT_ERROR_ARGUMENT);
    escapement_free(player);
    escapement_free(nullptr);
    std::remove(path.c_str());
    EXPECT_STREQ(escapement_title(nullptr), "");
    EXPECT_EQ(escapement_length(nullptr, 1200), -1.0);
}

TEST(PlayerApi, LoopsLoopTargetAndTheTicksAsHeard) {
    escapement_player* player = openBytes(twoChannelSong(), ESCAPEMENT_RULES_TRACKER);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(escapement_initial_speed(player), 6);
    EXPECT_EQ(escapement_initial_tempo(player), 125);
    EXPECT_EQ(escapement_restart_position(player), 0);
    EXPECT_EQ(escapement_linear_frequencies(player), 1);
    EXPECT_EQ(escapement_sample_length(player, 0, 0), 1000);
    EXPECT_EQ(escapement_sample_loop_length(player, 0, 0), 1000);
    EXPECT_EQ(escapement_sample_length(player, 0, 1), 0) << "no such sample";
    int order = -1, row = -1;
    ASSERT_EQ(escapement_loop_target(player, 1200, &order, &row), ESCAPEMENT_OK);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, 0);
    // A search that ends without a result returns -1, which is told apart from the argument error
    // below. 5 s is short of the end at 15.36 s.
    EXPECT_EQ(escapement_loop_target(player, 5, &order, &row), -1) << "no end within 5 s";
    EXPECT_EQ(escapement_loop_target(player, 1200, nullptr, &row), ESCAPEMENT_ERROR_ARGUMENT);
    for (int bad : {0, -1, 1000001}) EXPECT_EQ(escapement_set_loops(player, bad), ESCAPEMENT_ERROR_ARGUMENT) << bad;
    const long once = 128 * 6 * 882;
    ASSERT_EQ(escapement_set_loops(player, 3), ESCAPEMENT_OK);
    // The length covers the passes asked for: three of 677376 frames, 2032128 in total.
    EXPECT_EQ(std::lround(escapement_length(player, 1200) * 44100), 3 * once);

    // Every tick once, at the frame its sound starts; the length is found without them.
    struct Heard {
        std::vector<escapement_tick> ticks;
        std::vector<unsigned char> notes; // channel 1's note of each row's first tick
    } heard;
    // The lambda captures nothing, so it converts to the plain function pointer a C interface
    // takes; the Heard record travels through the context pointer instead.
    auto handler = [](void* context, const escapement_tick* tick) {
        Heard& h = *static_cast<Heard*>(context);
        h.ticks.push_back(*tick);
        // One note is stored per row, on its first tick, so the index into notes is the number of
        // rows played so far.
        if (tick->tick == 0) h.notes.push_back(tick->cells[0].note);
    };
    ASSERT_EQ(escapement_on_tick(player, handler, &heard), ESCAPEMENT_OK);
    // The length search runs through the same ticks internally, and the handler must not hear of
    // them.
    escapement_length(player, 1200);
    EXPECT_TRUE(heard.ticks.empty());
    escapement_stop_at_end(player, 1);
    std::vector<int16_t> buffer(4000 * 2);
    long total = 0;
    for (long n; (n = escapement_render(player, buffer.data(), 4000, ESCAPEMENT_INT16, ESCAPEMENT_RATE)) > 0;) total += n;
    EXPECT_EQ(total, 3 * once);
    // The block that holds the end is mixed whole: its ticks past the end are reported too.
    while (!heard.ticks.empty() && heard.ticks.back().frame >= double(total)) {
        // The end at frame 2032128 lies in the block from 2031432 to 2032315, so the tick that
        // opens the next pass is reported although its sound is cut off. Such extra ticks must lie
        // less than a block past the end.
        EXPECT_LT(heard.ticks.back().frame, double(total + blockFrames));
        heard.ticks.pop_back();
    }
    ASSERT_EQ(heard.ticks.size(), size_t(3 * 128 * 6));
    for (size_t i = 0; i < heard.ticks.size(); i++) {
        const escapement_tick& t = heard.ticks[i];
        ASSERT_EQ(t.frame, double(i * 882)) << i;
        ASSERT_EQ(t.tick, int(i % 6)) << i;
        // Order and row are folded into one number that runs from 0 to 127 in a pass. Tick 400 is
        // in row 66, that is order 1, row 2.
        ASSERT_EQ(t.order * 64 + t.row, int(i / 6 % 128)) << i;
        ASSERT_EQ(t.channels, 2);
    }
    EXPECT_EQ(heard.notes[0], 40);
    // Row 1 has no note on channel 0, so the cell reports 0 and not the note still sounding.
    EXPECT_EQ(heard.notes[1], 0);
    EXPECT_EQ(heard.notes[4], 40 + 4 % 12);
    escapement_free(player);
}

namespace {
// A song whose flow takes every turn: a pattern loop, a pattern delay, speed
// and tempo changes, a break into the middle of the next pattern and a jump
// back, with notes and finetune changes around them; the loop, the speeds
// and the jumps each on a channel of their own.
std::vector<uint8_t> windingSong() {
    TinySong t(4, 2);
    t.module.orders = {0, 1, 0};
    // The notes stay on channel 1, clear of the flow effects. The length is searched on the
    // channels that steer the song, so a mistake in choosing them shows up against the full
    // render.
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 64; r += 3) t.cell(r, 1, p) = {uint8_t(30 + r % 20), 1, 0x40, EFFECT_VIBRATO, 0x35};
    t.cell(4, 0, 0) = {0, 0, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_LOOP << 4};
    // Row 4 marks the start and this cell jumps back twice, so rows 4 to 7 play three times.
    t.cell(7, 0, 0) = {0, 0, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_LOOP << 4 | 2};
    t.cell(10, 2, 0) = {0, 0, 0, EFFECT_SPEED_TEMPO, 3};
    // A delay of 2 repeats the row's ticks twice more: at speed 3, row 12 lasts 9 ticks.
    t.cell(12, 2, 0) = {0, 0, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_DELAY << 4 | 2};
    // Values from 0x20 up set the tempo, smaller ones the speed. At 160 BPM a tick is 689.0625
    // frames, so the length now depends on how fractions of a frame are carried.
    t.cell(20, 2, 0) = {0, 0, 0, EFFECT_SPEED_TEMPO, 0xA0};
    // The break's digits are read as decimal, so 0x16 means row 16. Pattern 1 is entered there,
    // ahead of its finetune in row 25.
    t.cell(30, 3, 0) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x16};
    t.cell(25, 2, 1) = {0, 0, 0, EFFECT_EXTENDED, EXTENDED_SET_FINETUNE << 4 | 9};
    // Order 2 follows order 1 anyway; the jump's effect is to leave pattern 1 at row 40.
    t.cell(40, 3, 1) = {0, 0, 0, EFFECT_POSITION_JUMP, 2};
    return writeXm(t.module);
}

// The turns where the rule sets part: F00, a break on a row with a pattern
// delay, a loop that ends on a pattern's last row (the next pattern may
// start at its row), a jump and a break on one row, a tempo on a row of
// notes; every channel also plays notes.
std::vector<uint8_t> cornerFlowSong() {
    TinySong t(3, 3);
    t.module.orders = {0, 1, 2, 1};
    // This fill must come before the cells below, since row 20 lies on its grid and is replaced by
    // the loop start.
    for (int p = 0; p < 3; p++)
        for (int r = 0; r < 64; r += 4)
            for (int c = 0; c < 3; c++) t.cell(r, c, p) = {uint8_t(36 + r % 24 + c), 1, 0x38, EFFECT_VOLUME_SLIDE, 0x02};
    t.cell(2, 0, 0) = {0, 0, 0, EFFECT_SPEED_TEMPO, 0};
    t.cell(3, 0, 0) = {0, 0, 0, EFFECT_SPEED_TEMPO, 5};
    t.cell(5, 1, 0) = {0, 0, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_DELAY << 4 | 2};
    t.cell(5, 2, 0) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x16};
    t.cell(20, 0, 1) = {50, 1, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_LOOP << 4};
    // One jump back to row 20 makes rows 20 to 63 play twice, with the loop's end and the
    // pattern's end on the same row.
    t.cell(63, 0, 1) = {0, 0, 0, EFFECT_EXTENDED, EXTENDED_PATTERN_LOOP << 4 | 1};
    // 0x50 is 80 BPM, a tick of 1378.125 frames, set on the very row where a note starts.
    t.cell(22, 2, 2) = {40, 1, 0, EFFECT_SPEED_TEMPO, 0x50};
    // Jump and break sit on separate channels of one row. Taken together they lead to order 3, row
    // 5.
    t.cell(30, 1, 2) = {0, 0, 0, EFFECT_POSITION_JUMP, 3};
    t.cell(30, 2, 2) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x05};
    return writeXm(t.module);
}
} // namespace

// A player opened for its facts reads no sample data: it knows everything a
// full one knows (the samples' lengths too) and finds the same length and
// loop target, chooses a rate with a render of 0 frames and renders nothing.
TEST(PlayerApi, AFactsOnlyPlayerKnowsWhatAFullOneKnowsAndPlaysNothing) {
    ModModule m;
    addModPattern(m);
    addModPattern(m);
    m.orders = {0, 1, 0};
    m.samples[0].values.assign(100, 20);
    // The two filled slots differ in length, 100 and 300, so mixed-up sample lengths would be
    // noticed.
    m.samples[3].values.assign(300, -5);
    modCell(m, 0, 0, 0) = {428, 1, 0, 0};
    modCell(m, 0, 5, 1) = {214, 4, 0xE, 0x62};
    modCell(m, 1, 9, 2) = {0, 0, 0xD, 0x10};
    modCell(m, 1, 9, 3) = {0, 0, 0xE, 0xE2}; // the break lands a row further under the tracker's rules
    modCell(m, 0, 3, 3) = {0, 0, 0xF, 0x96}; // a tempo from the next tick, under the tracker's rules
    const std::vector<std::vector<uint8_t>> songs = {twoChannelSong(), windingSong(), cornerFlowSong(), writeMod(m)};
    for (size_t k = 0; k < songs.size(); k++)
        for (int rules : {ESCAPEMENT_RULES_INTRO, ESCAPEMENT_RULES_TRACKER}) {
            SCOPED_TRACE("song " + std::to_string(k) + ", rules " + std::to_string(rules));
            escapement_player* full = openBytes(songs[k], rules);
            // The facts flag is combined with the rules in one argument, and the player must
            // report the rules without it.
            escapement_player* facts = openBytes(songs[k], rules | ESCAPEMENT_OPEN_FACTS);
            ASSERT_NE(full, nullptr);
            ASSERT_NE(facts, nullptr);
            EXPECT_EQ(escapement_rules(facts), rules);
            EXPECT_STREQ(escapement_title(facts), escapement_title(full));
            // These functions share one signature, which lets the list hold them as plain function
            // pointers.
            for (auto fact : {escapement_format, escapement_channels, escapement_orders, escapement_patterns, escapement_instruments,
                              escapement_initial_speed, escapement_initial_tempo, escapement_restart_position,
                              escapement_linear_frequencies})
                EXPECT_EQ(fact(facts), fact(full));
            for (int i = 0; i < escapement_instruments(full); i++) {
                ASSERT_EQ(escapement_samples(facts, i), escapement_samples(full, i));
                for (int s = 0; s < escapement_samples(full, i); s++) {
                    EXPECT_EQ(escapement_sample_length(facts, i, s), escapement_sample_length(full, i, s));
                    EXPECT_EQ(escapement_sample_loop_length(facts, i, s), escapement_sample_loop_length(full, i, s));
                    EXPECT_STREQ(escapement_sample_name(facts, i, s), escapement_sample_name(full, i, s));
                }
            }
            int16_t frames[4] = {};
            // A player without sample data can still be given a rate this way. Both players get
            // 48000, so that the lengths compared below are counted alike.
            EXPECT_EQ(escapement_render(facts, frames, 0, ESCAPEMENT_INT16, 48000), 0) << "the rate is set";
            EXPECT_EQ(escapement_render(full, frames, 0, ESCAPEMENT_INT16, 48000), 0);
            for (int loops : {1, 2}) {
                ASSERT_EQ(escapement_set_loops(facts, loops), ESCAPEMENT_OK);
                ASSERT_EQ(escapement_set_loops(full, loops), ESCAPEMENT_OK);
                // Without this check, two failed searches would agree at -1 and the comparison
                // would pass.
                EXPECT_GT(escapement_length(full, 1200), 0.0);
                EXPECT_EQ(escapement_length(facts, 1200), escapement_length(full, 1200)) << loops << " loops";
                int order[2] = {-1, -1}, row[2] = {-1, -1};
                EXPECT_EQ(escapement_loop_target(facts, 1200, &order[0], &row[0]), escapement_loop_target(full, 1200, &order[1], &row[1]));
                EXPECT_EQ(order[0], order[1]);
                EXPECT_EQ(row[0], row[1]);
            }
            // Real frames are refused to the facts player, while the full one renders them at the
            // same rate.
            EXPECT_EQ(escapement_render(facts, frames, 2, ESCAPEMENT_INT16, 48000), ESCAPEMENT_ERROR_ARGUMENT);
            EXPECT_EQ(escapement_render(full, frames, 2, ESCAPEMENT_INT16, 48000), 2);
            escapement_free(facts);
            escapement_free(full);

            // The length found without mixing (on the channels that steer the
            // song) is where a render that plays every channel stops.
            escapement_player* heard = openBytes(songs[k], rules);
            ASSERT_NE(heard, nullptr);
            // This third player has had no rate set, so its length is compared with a render at
            // the default rate.
            const long length = std::lround(escapement_length(heard, 1200) * ESCAPEMENT_RATE);
            escapement_stop_at_end(heard, 1);
            std::vector<int16_t> block(2 * 4096);
            long played = 0;
            for (long got; (got = escapement_render(heard, block.data(), 4096, ESCAPEMENT_INT16, ESCAPEMENT_RATE)) > 0;) played += got;
            EXPECT_EQ(played, length);
            escapement_free(heard);
        }
}

// A render of 0 frames sets the rate and leaves it free: the first frame
// rendered fixes it. The figures then count at the rate set.
TEST(PlayerApi, TheFirstFrameRenderedFixesTheRate) {
    const std::vector<uint8_t> bytes = twoChannelSong();
    escapement_player* at48k = openBytes(bytes);
    escapement_player* player = openBytes(bytes);
    ASSERT_TRUE(at48k && player);
    int16_t frames[8];
    ASSERT_EQ(escapement_render(at48k, frames, 4, ESCAPEMENT_INT16, 48000), 4);
    EXPECT_EQ(escapement_render(player, frames, 0, ESCAPEMENT_INT16, 22050), 0);
    EXPECT_EQ(escapement_render(player, frames, 0, ESCAPEMENT_INT16, 48000), 0) << "nothing rendered: still free";
    // Were the length still counted at 22050, fractions of a frame would fall differently; the
    // exact match shows that the later choice replaced the earlier.
    EXPECT_EQ(escapement_length(player, 1200), escapement_length(at48k, 1200)) << "counted at the rate set last";
    EXPECT_EQ(escapement_render(player, frames, 4, ESCAPEMENT_INT16, 48000), 4);
    // Once frames have been rendered, even an empty call with another rate is an error.
    EXPECT_EQ(escapement_render(player, frames, 0, ESCAPEMENT_INT16, 22050), ESCAPEMENT_ERROR_RATE) << "fixed";
    EXPECT_EQ(escapement_render(player, frames, 4, ESCAPEMENT_INT16, 22050), ESCAPEMENT_ERROR_RATE);
    EXPECT_EQ(escapement_seek(player, 0, 0), ESCAPEMENT_OK);
    EXPECT_EQ(escapement_render(player, frames, 0, ESCAPEMENT_INT16, 22050), 0) << "a seek frees it";
    escapement_free(at48k);
    escapement_free(player);
}

// Any limit past the farthest search finds the end of a song that has one;
// a negative or NaN limit finds none.
TEST(PlayerApi, LargeLimitsFindTheEndAndBadOnesNone) {
    escapement_player* player = openBytes(twoChannelSong());
    ASSERT_NE(player, nullptr);
    const double length = escapement_length(player, 1200);
    int order = -1, row = -1;
    ASSERT_EQ(escapement_loop_target(player, 1200, &order, &row), ESCAPEMENT_OK);
    ASSERT_GT(length, 0.0);
    // The length itself is among the limits: an end that falls exactly on the limit counts as
    // found.
    for (double limit : {1e9, 1e9 + 1, 1e12, 1e300, HUGE_VAL, double(INFINITY), length}) {
        EXPECT_EQ(escapement_length(player, limit), length) << limit;
        int o = -1, r = -1;
        EXPECT_EQ(escapement_loop_target(player, limit, &o, &r), ESCAPEMENT_OK) << limit;
        // Order and row are packed into one number for a single comparison; a row stays well below
        // 1000, so two places cannot collide.
        EXPECT_EQ(o * 1000 + r, order * 1000 + row) << limit;
    }
    // A limit 0.1 s too short finds nothing. NaN needs its own case because comparisons with it
    // are false, so a plain check for negative values would let it through.
    for (double limit : {length - 0.1, -1.0, -HUGE_VAL, double(NAN)}) {
        EXPECT_EQ(escapement_length(player, limit), -1.0) << limit;
        int o = -1, r = -1;
        EXPECT_EQ(escapement_loop_target(player, limit, &o, &r), -1) << limit;
    }
    EXPECT_EQ(escapement_subsongs(player, HUGE_VAL), 1);
    // With a single subsong, its length must equal that of the whole song.
    EXPECT_EQ(escapement_subsong_length(player, 0, INFINITY), length);
    escapement_free(player);
}
