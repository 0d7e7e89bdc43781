// libFuzzer target: the C interface driven by the input. Its first byte
// chooses the rule set and the facts-only open, its second the number of
// calls (up to 48), four bytes each (the call and three arguments); the rest
// is the module. Every call of escapement/player.h can come, in any order,
// with arguments in range and out of it; what each returns must be what the
// header promises (a count within what was asked, a known error code,
// finite samples, a rate fixed once a frame is rendered).
#include <escapement/player.h>

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A broken promise names its line before the fuzzer's abort.
void failAt(int line) {
    std::fprintf(stderr, "fuzz_player_api.cpp:%d: a promise of player.h is broken\n", line);
    std::abort();
}
// An expression rather than an assert, so it still runs when NDEBUG is defined, and a macro so
// that __LINE__ is the line of the broken promise and not a line in a helper.
#define check(promise) ((promise) ? (void)0 : failAt(__LINE__))

// Accepts the whole range between the two constants, so an error code added below
// ESCAPEMENT_ERROR_RATE needs this bound moved.
bool knownStatus(long status) { return status >= ESCAPEMENT_ERROR_RATE && status <= ESCAPEMENT_OK; }

// Eight entries, since the calls index with & 7. Which of them are valid is worked out from the
// header's bounds where they are used, not from their place here.
const long rates[8] = {ESCAPEMENT_RATE, 48000, ESCAPEMENT_RATE_MIN, ESCAPEMENT_RATE_MAX, 22050, 0, 7999, 192001};
// The order matters: the subsong search masks with & 3 and so gets only the first four, finite and
// at most 1200, while the length and loop calls also get infinity, a negative, NAN and 1e12.
const double limits[8] = {0, 1, 60, 1200, HUGE_VAL, -1, NAN, 1e12};

struct Ticks {
    long count = 0;
};

extern "C" void onTick(void* context, const escapement_tick* tick) {
    static_cast<Ticks*>(context)->count++;
    // The cells pointer may be null only when there are no channels.
    check(tick->channels >= 0 && (tick->channels == 0 || tick->cells));
    // Reads every cell, so that a sanitizer build notices an array shorter than the channel count.
    // The check on the sum gives the reads a use.
    unsigned sum = 0;
    for (int c = 0; c < tick->channels; ++c) sum += tick->cells[c].note + tick->cells[c].effect;
    check(sum < 0x7FFFFFFF);
}

} // namespace

// Keeps a small model of the player beside it (rendered, rate, keeping, kept, found), updated only
// from what the calls return, and holds each later result against that model. An input too short
// for its own header is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int rules = data[0] & 1 ? ESCAPEMENT_RULES_TRACKER : ESCAPEMENT_RULES_INTRO;
    const bool factsOnly = data[0] & 2;
    // Gives 0 to 48: a byte of 100 means 2 calls.
    const size_t calls = data[1] % 49;
    // Also keeps the module size below from wrapping round. With 2 calls the input needs 10 bytes,
    // and one of exactly 10 opens an empty module.
    if (size < 2 + 4 * calls) return 0;
    const uint8_t* call = data + 2;
    const uint8_t* module = call + 4 * calls;
    escapement_error error;
    escapement_player* player =
        escapement_open_memory(module, size - 2 - 4 * calls, rules | (factsOnly ? ESCAPEMENT_OPEN_FACTS : 0), &error);
    if (!player) {
        // The error record was not initialised here, so a failed open must itself have filled in a
        // negative code and a reason that is not empty.
        check(error.code < 0 && error.reason[0]);
        return 0;
    }
    check(escapement_rules(player) == rules);
    // Static, so that it is allocated once for the whole fuzzing run. A request is at most 8191
    // frames of two samples.
    static std::vector<float> buffer(size_t(ESCAPEMENT_RATE_MAX) * 2);
    long budget = 3 * ESCAPEMENT_RATE; // frames rendered at most for one input, to stay quick
    long rendered = 0;                 // since the open or the last seek
    // Compared only while rendered is above 0, so a value left from before a seek does no harm.
    long rate = -1;                    // fixed by the first frame rendered
    Ticks ticks;
    bool keeping = false; // escapement_keep_state kept some seconds
    bool kept = false;    // and a block was rendered since, with no seek after it
    // Until a search succeeds this stays -1, and selecting a subsong is then checked only loosely.
    int found = -1;       // the subsongs escapement_subsongs last found
    for (size_t k = 0; k < calls; ++k, call += 4) {
        const int a = call[1], b = call[2], c = call[3];
        // 0 to 18 have their own case, which leaves 19 for the default.
        switch (call[0] % 20) {
        case 0: { // render
            // Two bytes, high one first: 0x21 and 0x00 make 8448, which wraps to 256 frames. A
            // request over the remaining budget becomes an empty render instead of being cut
            // short.
            long frames = (long(a) << 8 | b) % 8192;
            if (frames > budget) frames = 0;
            // The low three bits of c pick the rate and the next one the sample kind, so 9 is
            // float at 48000.
            const long r = rates[c & 7];
            const int kind = c & 8 ? ESCAPEMENT_FLOAT : ESCAPEMENT_INT16;
            const long got = escapement_render(player, buffer.data(), frames, kind, r);
            // The rate is judged before anything else: a facts-only player given a bad rate must
            // answer with the rate error, and with a good rate it may still be asked for 0 frames.
            if (r < ESCAPEMENT_RATE_MIN || r > ESCAPEMENT_RATE_MAX || (rendered > 0 && r != rate)) {
                check(got == ESCAPEMENT_ERROR_RATE);
            } else if (factsOnly && frames > 0) {
                check(got == ESCAPEMENT_ERROR_ARGUMENT);
            } else {
                check(got >= 0 && got <= frames);
                // Looks only at the frames returned; past them the static buffer may hold 16-bit
                // samples of an earlier call.
                if (kind == ESCAPEMENT_FLOAT)
                    for (long i = 0; i < 2 * got; ++i) check(std::isfinite(buffer[size_t(i)]));
                if (got > 0) rate = r;
                if (got > 0 && keeping) kept = true;
                rendered += got;
                budget -= got;
            }
            break;
        }
        case 1: {
            // Both arguments run from -8 to 247, to reach below the song as well as past its end.
            const int got = escapement_seek(player, a - 8, b - 8);
            check(got == ESCAPEMENT_OK || got == ESCAPEMENT_ERROR_ARGUMENT);
            // A successful seek frees the rate to change and drops the claim that a state is there
            // to read. A refused one must leave the model as it was.
            if (got == ESCAPEMENT_OK) rendered = 0, kept = false;
            break;
        }
        case 2: check(knownStatus(escapement_mute(player, a - 4, b & 1))); break;
        case 3: check(knownStatus(escapement_solo(player, a - 4))); break;
        case 4: check(knownStatus(escapement_set_loops(player, a - 1))); break;
        case 5: check(escapement_stop_at_end(player, a & 1) == ESCAPEMENT_OK); break;
        case 6: {
            const double length = escapement_length(player, limits[a & 7]);
            check(length == -1 || (length >= 0 && length <= 1e9 + 1));
            break;
        }
        case 7: {
            int order = -1, row = -1;
            const int got = escapement_loop_target(player, limits[a & 7], &order, &row);
            // Both start at -1, so a success that forgot to write them fails here.
            check(got == -1 || (got == ESCAPEMENT_OK && order >= 0 && order < escapement_orders(player) && row >= 0));
            break;
        }
        case 8: {
            const int count = escapement_subsongs(player, limits[a & 3]);
            check(count >= 1 || count == ESCAPEMENT_ERROR_MEMORY);
            if (count < 1) break;
            found = count;
            // The first at order 0, each next one at a later position; none past them.
            int before = -1;
            for (int i = 0; i < count; ++i) {
                const int order = escapement_subsong_order(player, i);
                check(order > before && order < escapement_orders(player) && (i > 0 || order == 0));
                before = order;
            }
            check(escapement_subsong_order(player, count) == ESCAPEMENT_ERROR_ARGUMENT);
            check(escapement_subsong_order(player, -1) == ESCAPEMENT_ERROR_ARGUMENT);
            check(escapement_subsong_length(player, count, HUGE_VAL) == -1);
            break;
        }
        case 9: {
            const int subsong = a - 2;
            const int got = escapement_select_subsong(player, subsong);
            check(got == ESCAPEMENT_OK || got == ESCAPEMENT_ERROR_ARGUMENT);
            // Once a search has given a count, success must match the index range exactly. Before
            // that only a negative index has a known answer.
            if (found > 0) check((got == ESCAPEMENT_OK) == (subsong >= 0 && subsong < found));
            if (subsong < 0) check(got == ESCAPEMENT_ERROR_ARGUMENT);
            if (got == ESCAPEMENT_OK) {
                check(escapement_subsong(player) == subsong);
                rendered = 0, kept = false;
            }
            break;
        }
        case 10: {
            const double length = escapement_subsong_length(player, a - 1, limits[b & 7]);
            check(length == -1 || length >= 0);
            check(escapement_subsong_order(player, a - 1) >= ESCAPEMENT_ERROR_ARGUMENT);
            break;
        }
        case 11: {
            escapement_position position;
            check(escapement_get_position(player, &position) == ESCAPEMENT_OK);
            check(position.order >= 0 && position.row >= 0 && position.seconds >= 0);
            break;
        }
        case 12: {
            // Runs from -0.8 to 11.95, past both ends of the accepted 0 to 10: 16 gives 0 and 216
            // gives exactly 10.
            const double seconds = (a - 16) / 20.0;
            const int got = escapement_keep_state(player, seconds);
            if (seconds < 0 || seconds > 10) {
                check(got == ESCAPEMENT_ERROR_ARGUMENT);
            } else {
                check(got == ESCAPEMENT_OK || got == ESCAPEMENT_ERROR_MEMORY);
                // Keeping 0 seconds succeeds but turns the record off, and a failed allocation
                // counts as off too.
                keeping = got == ESCAPEMENT_OK && seconds > 0;
                kept = false;
            }
            break;
        }
        case 13: {
            escapement_state state;
            escapement_channel_state channels[64];
            // At most 64, the size of the array above.
            const int count = b % 65;
            const int got = escapement_state_at(player, double(a) * 400 - 1000, &state, channels, count);
            const int all = escapement_channels(player);
            // Three situations: with nothing kept the call must fail, after a rendered block it
            // must succeed, and in between, when keeping is on but nothing has been rendered
            // since, either answer is allowed.
            if (!keeping) check(got == ESCAPEMENT_ERROR_ARGUMENT);
            if (kept) check(got >= 0);
            check(got == ESCAPEMENT_ERROR_ARGUMENT || got == (count < all ? count : all));
            if (got < 0) break;
            check(state.order >= 0 && state.order < escapement_orders(player) && state.row >= 0 && state.tick >= 0);
            check(state.speed >= 0 && state.tempo >= 1 && state.global_volume >= 0 && state.global_volume <= 64);
            for (int i = 0; i < got; ++i) {
                const escapement_channel_state& channel = channels[i];
                check(channel.volume >= 0 && channel.volume <= 64 && channel.pan >= 0 && channel.pan <= 255);
                check(channel.note >= 0 && channel.note <= 96 && channel.instrument >= 0 && channel.sample >= -1);
                // A channel without a note has note 0, sample -1 and instrument 0 together; one of
                // them alone would be a half-filled record.
                check((channel.note == 0) == (channel.sample == -1) && (channel.note == 0) == (channel.instrument == 0));
                check(channel.effect >= 0 && channel.effect <= 35 && channel.parameter >= 0 && channel.parameter <= 255);
                check((channel.muted == 0 || channel.muted == 1) && std::isfinite(channel.level) && channel.level >= 0);
            }
            break;
        }
        // The player may hold this pointer until it is freed; ticks lives in the same function, so
        // it lasts long enough.
        case 14: check(escapement_on_tick(player, a & 1 ? onTick : nullptr, &ticks) == ESCAPEMENT_OK); break;
        case 15: {
            escapement_cell cells[64];
            // The pattern starts at -2 and the count runs from -1 to 63, so both can be invalid
            // while the count stays within the array.
            const int pattern = a - 2, count = c % 65 - 1;
            const int got = escapement_pattern_row(player, pattern, b, cells, count);
            const int rows = escapement_pattern_rows(player, pattern);
            const int all = escapement_channels(player);
            // A negative row count marks a pattern that does not exist, and a negative cell count
            // must be refused even for a good row.
            if (rows >= 0 && b < rows && count >= 0) {
                check(got == (count < all ? count : all));
            } else {
                check(got == ESCAPEMENT_ERROR_ARGUMENT);
            }
            for (int i = 0; i < got; ++i) check(cells[i].note <= 98 && cells[i].effect <= 35);
            check(escapement_order_pattern(player, a - 2) >= ESCAPEMENT_ERROR_ARGUMENT);
            check(escapement_pattern_rows(player, a - 2) >= ESCAPEMENT_ERROR_ARGUMENT);
            break;
        }
        case 16: { // facts: 0, or "", for an index out of range
            const int instrument = a - 2, sample = b - 2;
            const char* name = escapement_instrument_name(player, instrument);
            const char* sampleName = escapement_sample_name(player, instrument, sample);
            const long length = escapement_sample_length(player, instrument, sample);
            const long loop = escapement_sample_loop_length(player, instrument, sample);
            // Holds for bad indices too: the names are never null, and a length of 0 forces the
            // loop length to 0.
            check(name && sampleName && length >= 0 && loop >= 0 && loop <= length);
            const bool known = instrument >= 0 && instrument < escapement_instruments(player);
            const bool sampled = known && sample >= 0 && sample < escapement_samples(player, instrument);
            if (!known) check(!name[0] && escapement_samples(player, instrument) == 0);
            if (!sampled) check(!sampleName[0] && length == 0);
            break;
        }
        case 17:
            check(escapement_title(player) && escapement_tracker(player));
            check(escapement_format(player) >= ESCAPEMENT_FORMAT_XM &&
                  escapement_format(player) <= ESCAPEMENT_FORMAT_IT);
            check(escapement_channels(player) > 0 && escapement_orders(player) > 0);
            break;
        case 18: check(escapement_subsong(player) >= 0); break;
        default: { // a 0-frame render: sets the rate while nothing is rendered, else must ask for it
            const long r = rates[a & 7];
            const long got = escapement_render(player, buffer.data(), 0, ESCAPEMENT_INT16, r);
            const bool valid = r >= ESCAPEMENT_RATE_MIN && r <= ESCAPEMENT_RATE_MAX;
            // After frames rendered at 48000, asking for 0 frames at 48000 returns 0 and at
            // another rate returns the rate error; after a seek, any valid rate returns 0.
            check(got == (valid && (rendered == 0 || r == rate) ? 0 : ESCAPEMENT_ERROR_RATE));
            break;
        }
        }
    }
    escapement_free(player);
    return 0;
}
