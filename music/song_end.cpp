#include "music/song_end.h"

#include "music/render.h"
#include "music/replay/replay.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <string_view>
#include <vector>

namespace {
size_t hashOf(const LoopState& state) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(&state), sizeof state));
}
} // namespace

bool LoopStates::insert(const LoopState& state) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(state) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (!slot.used) {
            slot.state = state;
            slot.used = true;
            count_++;
            return true;
        }
        if (std::memcmp(&slot.state, &state, sizeof state) == 0) return false;
    }
}

void LoopStates::clear() {
    for (Slot& slot : slots_) slot.used = false;
    count_ = 0;
}

void LoopStates::grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const Slot& slot : old)
        if (slot.used) insert(slot.state);
}

namespace {
// The channels the watch looks at: while the song plays its flow alone,
// those that steer it (no other has a pattern loop, a jump or a break),
// and the first, which holds the song's one loop under patternLoopShared.
uint64_t watchedChannels(const Song* song) {
    const int count = song->channelCount < channelLimit ? song->channelCount : channelLimit;
    const uint64_t all = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    return song->flowOnly ? (song->flowChannels | (song->rules.patternLoopShared ? 1u : 0u)) & all : all;
}

bool rowHasFlowEffect(const Song* song) {
    const NoteCell* cells = currentRowCells(song);
    if (!cells) return false;
    for (uint64_t left = watchedChannels(song); left; left &= left - 1) {
        const int c = __builtin_ctzll(left);
        if (cells[c].effect == EFFECT_POSITION_JUMP || cells[c].effect == EFFECT_PATTERN_BREAK) return true;
    }
    return false;
}

LoopState playedState(const Song* song) {
    LoopState state{};
    state.order = uint8_t(song->orderPosition & 255);
    state.row = uint8_t(song->row & 255);
    for (uint64_t left = watchedChannels(song); left; left &= left - 1) {
        const int c = __builtin_ctzll(left);
        state.counts[c / 2] |= uint8_t((song->channels[c].loopCount & 15) << (c % 2 * 4));
    }
    return state;
}

// Notes the state a row tick leaves; false when it was played before. Most
// states hold no pattern-loop count: those are kept as bits.
bool notePlayed(const Song* song, SongEndWatch& watch) {
    bool looping = false;
    for (uint64_t left = watchedChannels(song); left && !looping; left &= left - 1) looping = song->channels[__builtin_ctzll(left)].loopCount != 0;
    if (!looping) {
        const size_t plain = size_t(song->orderPosition & 255) * 256 + size_t(song->row & 255);
        const bool first = !watch.plainStates[plain];
        watch.plainStates[plain] = true;
        return first;
    }
    return watch.states.insert(playedState(song));
}

// The channels with a cell that steers the song somewhere.
uint64_t steeringChannels(const Song* song) {
    // The effect numbers of those cells, a quick first test of every cell.
    constexpr uint64_t effects = uint64_t(1) << EFFECT_POSITION_JUMP | uint64_t(1) << EFFECT_PATTERN_BREAK |
                                 uint64_t(1) << EFFECT_SPEED_TEMPO | uint64_t(1) << EFFECT_EXTENDED |
                                 uint64_t(1) << EFFECT_FINE_PATTERN_DELAY | uint64_t(1) << EFFECT_SET_SPEED |
                                 uint64_t(1) << EFFECT_TEMPO_SLIDE;
    const int stride = song->channelCount;
    uint64_t channels = 0;
    if (!song->patterns || stride < 1) return channels;
    for (int p = 0; p < song->patternCount; p++) {
        const Pattern& pattern = song->patterns[p];
        if (!pattern.cells) continue;
        const size_t cells = size_t(pattern.rowCount) * size_t(stride);
        for (size_t i = 0; i < cells; i++) {
            const NoteCell& cell = pattern.cells[i];
            if (cell.effect < 64 && (effects >> cell.effect & 1) && steersFlow(cell)) {
                const size_t c = i % size_t(stride);
                if (c < size_t(channelLimit)) channels |= uint64_t(1) << c;
            }
        }
    }
    return channels;
}

// What a row tick that started at frame `start` (the song at `previousOrder`
// before it) tells of the song's end.
void watchRow(const Song* song, SongEndWatch& watch, int previousOrder, int64_t start) {
    if (watch.visited.empty()) { // a watch that never sees a row (a facts player's) needs none
        watch.visited.assign(256 * 256, false);
        watch.visitedOrders.assign(256, false);
        watch.plainStates.assign(256 * 256, false);
    }
    const int order = song->orderPosition, row = song->row;
    const size_t key = size_t(order & 255) * 256 + size_t(row & 255);
    if (watch.takenOrders && watch.started && order != previousOrder && order >= 0 && size_t(order) < watch.takenOrders->size() &&
        (*watch.takenOrders)[size_t(order)]) {
        watch.ended = true; // into an earlier subsong: this one is over
        watch.endFrame = start;
        return;
    }
    const bool ends = song->rules.set == RuleSet::tracker ? !notePlayed(song, watch)
                                                          : watch.wrapNext || (watch.visited[key] && !watch.inLoop);
    if (watch.started && ends) {
        if (watch.returns++ == 0) {
            watch.loopOrder = order;
            watch.loopRow = row;
        }
        if (watch.returns >= watch.repeats) {
            watch.ended = true;
            watch.endFrame = start;
            return;
        }
        // Another time through: every row counts as not played from here.
        watch.visited.assign(watch.visited.size(), false);
        watch.visitedOrders.assign(watch.visitedOrders.size(), false);
        watch.states.clear();
        watch.plainStates.assign(watch.plainStates.size(), false);
        if (song->rules.set == RuleSet::tracker) notePlayed(song, watch);
        watch.inLoop = false;
    }
    if (order != previousOrder) watch.inLoop = false;
    watch.started = true;
    watch.visited[key] = true;
    watch.visitedOrders[size_t(order & 255)] = true;
    // Classify the step to the next row.
    const bool flow = rowHasFlowEffect(song);
    if (flow) watch.inLoop = false;
    else if (song->nextOrderPosition == -1 && song->nextRow != row + 1) watch.inLoop = true;
    watch.wrapNext = !flow && song->nextOrderPosition != -1 && order + 1 >= song->songLength;
}
} // namespace

void watchedSongUpdate(Song* song, SongEndWatch& watch) {
    // Played for its flow alone, the later ticks of a row change nothing but
    // the tick count: all but the last are counted at once; the last is
    // played, and ends the row as every tick does.
    watch.tickStart += int64_t(songCountTicks(song)) * (song->samplesPerTick > 0 ? song->samplesPerTick : 1);
    const bool rowTick = song->tick == 0;
    const int previousOrder = song->orderPosition;
    songUpdate(song);
    const int64_t start = watch.tickStart;
    watch.tickStart += song->samplesPerTick > 0 ? song->samplesPerTick : 1;
    if (rowTick && !watch.ended) watchRow(song, watch, previousOrder, start);
}

namespace {

// A copy of a song's record that leaves out the voices and channels the song
// never uses (past songVoices and songChannels: songReset and the ticks touch
// none of them, so they stay as they are), so that a song of few channels and
// no background notes copies a small part of the record.
class SongSnapshot {
public:
    explicit SongSnapshot(const Song* song) : copy(static_cast<char*>(std::malloc(sizeof(Song)))) {
        if (!copy) throw std::bad_alloc();
        forEachPart(song, [&](size_t at, size_t size) { std::memcpy(copy.get() + at, reinterpret_cast<const char*>(song) + at, size); });
    }
    void restore(Song* song) const {
        forEachPart(song, [&](size_t at, size_t size) { std::memcpy(reinterpret_cast<char*>(song) + at, copy.get() + at, size); });
    }

private:
    template <typename Part> static void forEachPart(const Song* song, Part part) {
        const char* base = reinterpret_cast<const char*>(song);
        const size_t voices = reinterpret_cast<const char*>(song->voices) - base;
        const size_t channels = reinterpret_cast<const char*>(song->channels) - base;
        const size_t afterVoices = reinterpret_cast<const char*>(song->voices + voiceCount) - base;
        const size_t afterChannels = reinterpret_cast<const char*>(song->channels + channelLimit) - base;
        static_assert(std::is_trivially_copyable<Song>::value, "a song's record is copied as bytes");
        part(0, voices);
        part(voices, sizeof(Voice) * songVoices(song));
        part(afterVoices, channels - afterVoices);
        part(channels, sizeof(Channel) * songChannels(song));
        part(afterChannels, sizeof(Song) - afterChannels);
    }
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> copy;
};

} // namespace

int64_t songLengthFrames(Song* song, int64_t limitFrames, int32_t repeats, SongEndWatch* end) {
    return songLengthFramesFrom(song, 0, nullptr, limitFrames, repeats, end);
}

int64_t songLengthFramesFrom(Song* song, int32_t startOrder, const std::vector<bool>* taken, int64_t limitFrames, int32_t repeats,
                             SongEndWatch* end) {
    // The replay state is all in the record (its channels point at its own
    // voices), so a copy put back at the same place restores it.
    const SongSnapshot saved(song);
    SongEndWatch watch;
    watch.repeats = repeats;
    watch.takenOrders = taken;
    songReset(song);
    if (startOrder > 0) {
        song->nextOrderPosition = startOrder;
        song->nextRow = 0;
    }
    // The ticks play the song's flow alone: its rows, orders, speed, tempo,
    // loops and delays.
    song->flowOnly = true;
    song->flowChannels = steeringChannels(song);
    while (!watch.ended && watch.tickStart <= limitFrames) watchedSongUpdate(song, watch);
    saved.restore(song);
    const int64_t frames = watch.ended && watch.endFrame <= limitFrames ? watch.endFrame : -1;
    if (end) *end = std::move(watch);
    return frames;
}

std::vector<Subsong> findSubsongs(Song* song, int64_t limitFrames, std::vector<std::vector<bool>>* taken, const SubsongPass* first) {
    std::vector<Subsong> found;
    std::vector<bool> reached(orderListSize, false);
    if (taken) taken->clear();
    int32_t start = 0;
    while (start < song->songLength) {
        if (taken) taken->push_back(reached);
        SongEndWatch end;
        const bool given = first && found.empty() && start == 0;
        const int64_t frames = given ? first->frames : songLengthFramesFrom(song, start, found.empty() ? nullptr : &reached, limitFrames, 1, &end);
        found.push_back(Subsong{start, frames});
        reached[size_t(start)] = true;
        const std::vector<bool>& orders = given ? *first->orders : end.visitedOrders;
        for (size_t i = 0; i < orders.size(); i++)
            if (orders[i]) reached[i] = true;
        // Within the limit alone the positions it reached are not all known:
        // no later song is told apart from it.
        if (frames < 0) break;
        start = 0;
        while (start < song->songLength && (reached[size_t(start)] || song->orders[start] >= song->patternCount)) start++;
    }
    return found;
}
