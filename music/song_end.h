// Where a song ends: it has ended when a row tick would play a row already
// played (a jump back or a pattern break onto one), or when the order list
// wraps past its last position on its own. The rows a pattern loop repeats
// do not count as played again until the loop is left. Under the tracker's
// rules a row already played ends it only when the player comes back to the
// same state (order, row and every channel's pattern-loop count), so an
// endless loop ends after its first repeat.
#pragma once

#include "music/replay/channel.h"
#include "music/song.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The state a row tick leaves the player in while a pattern loop counts:
// the order, the row and each watched channel's loop count (0..15, as the
// loop command's low nibble sets it), two counts a byte; zero-filled.
struct LoopState {
    uint8_t order, row;
    uint8_t counts[(channelLimit + 1) / 2];
};

// The loop states played: an open-addressed table of fixed-size slots, so
// noting a state allocates nothing but when the table doubles.
class LoopStates {
public:
    // False when the state was there already.
    bool insert(const LoopState& state);
    // Empty again, keeping the table.
    void clear();
    size_t size() const { return count_; }

private:
    struct Slot {
        LoopState state;
        bool used;
    };
    void grow();
    std::vector<Slot> slots_; // a power of two of them, at most three quarters used
    size_t count_ = 0;
};

struct SongEndWatch {
    std::vector<bool> visited; // by order and row (256 x 256), made at the first row tick
    std::vector<bool> visitedOrders; // the order positions of `visited` (256), made and cleared with it
    bool started = false;
    bool inLoop = false;   // the rows after a pattern-loop jump may repeat
    bool wrapNext = false; // the next row step is the order list's natural wrap
    bool ended = false;
    int64_t tickStart = 0; // frame at which the current tick starts
    int64_t endFrame = -1; // frame at which the first tick of the repeat starts
    LoopStates states; // the tracker's rules: every state played with a pattern-loop count
    std::vector<bool> plainStates; // and those without, by order and row, made with `visited`
    int32_t repeats = 1;   // the song ends at its repeats-th return to a row played
    int32_t returns = 0;   // the returns seen so far
    int32_t loopOrder = -1, loopRow = -1; // where the first return leads: the loop target
    // A later subsong ends where it reaches an order position of an earlier
    // one (by position, orderListSize entries); null for the first.
    const std::vector<bool>* takenOrders = nullptr;
};

// Runs one tick (songUpdate) and notes whether the song has ended.
void watchedSongUpdate(Song* song, SongEndWatch& watch);

// The song's length in frames from its start, found by running its ticks
// without mixing, to its `repeats`-th return to a row played; -1 when it does
// not end within `limitFrames`. The song, its samples and its replay state
// are left as they were. `end`, when given, gets the watch as it stopped.
int64_t songLengthFrames(Song* song, int64_t limitFrames, int32_t repeats = 1, SongEndWatch* end = nullptr);
// The same from order position `startOrder` (sought afresh, as the C
// interface's seek does), ending also where it reaches an order position of
// `taken` (null: none).
int64_t songLengthFramesFrom(Song* song, int32_t startOrder, const std::vector<bool>* taken, int64_t limitFrames,
                             int32_t repeats = 1, SongEndWatch* end = nullptr);

// The songs one order list holds: the first starts at order position 0;
// each next one at the first position that none before it reached (one
// whose pattern the module has), and ends where it reaches a position of
// an earlier one, or as a song ends. Found by running the ticks without
// mixing, each within `limitFrames` (frames -1: it does not end within it,
// and no later one is told apart). `taken`, when given, gets for each the
// positions of those before it.
struct Subsong {
    int32_t order;
    int64_t frames; // played once through
};
// `first`, when given, is the first one's pass already run (from order 0,
// played once through, within the same limit): its frames and the order
// positions it reached (SongEndWatch::visitedOrders).
struct SubsongPass {
    int64_t frames;
    const std::vector<bool>* orders;
};
std::vector<Subsong> findSubsongs(Song* song, int64_t limitFrames, std::vector<std::vector<bool>>* taken,
                                  const SubsongPass* first = nullptr);
