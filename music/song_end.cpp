#include "music/song_end.h"

#include "music/render.h"
#include "music/replay/replay.h"

#include <memory>

namespace {
bool rowHasFlowEffect(const Song* song) {
    const NoteCell* cells = currentRowCells(song);
    if (!cells) return false;
    for (int c = 0; c < song->channelCount; c++)
        if (cells[c].effect == EFFECT_POSITION_JUMP || cells[c].effect == EFFECT_PATTERN_BREAK) return true;
    return false;
}

// The state a row tick leaves the player in: the order, the row and each
// channel's pattern-loop count, the counts that are not 0 with their
// channel's number (most rows have none, and so a key short enough to need
// no memory of its own).
std::string playedState(const Song* song) {
    std::string key;
    key += char(song->orderPosition & 255);
    key += char(song->row & 255);
    const int count = song->channelCount < channelLimit ? song->channelCount : channelLimit;
    for (int c = 0; c < count; c++) {
        const int32_t loops = song->channels[c].loopCount;
        if (loops == 0) continue;
        key += char(c);
        key.append(reinterpret_cast<const char*>(&loops), sizeof loops);
    }
    return key;
}

// Notes the state a row tick leaves; false when it was played before. Most
// states hold no pattern-loop count: those are kept as bits.
bool notePlayed(const Song* song, SongEndWatch& watch) {
    std::string key = playedState(song);
    if (key.size() == 2) {
        const size_t plain = size_t(uint8_t(key[0])) * 256 + uint8_t(key[1]);
        const bool first = !watch.plainStates[plain];
        watch.plainStates[plain] = true;
        return first;
    }
    return watch.states.insert(std::move(key)).second;
}

// A tick after a row's first plays the row's effects, which never change
// the song's flow (rows, orders, speed, tempo, loops): for the length it is
// counted as the tick driver counts it, not played.
void countTick(Song* song, SongEndWatch& watch) {
    if (song->nextTickBpm > 0) {
        songSetBpm(song, song->nextTickBpm);
        song->nextTickBpm = 0;
    }
    song->tick++;
    if (song->tick >= song->speed + song->patternDelayTicks) {
        song->patternDelayTicks = 0;
        song->tick = 0;
    }
    watch.tickStart += song->samplesPerTick > 0 ? song->samplesPerTick : 1;
}

// Whether a cell steers the song: a jump, a break, a pattern loop or delay,
// a speed or a tempo. No other effect changes the song's flow.
bool steers(const NoteCell& cell) {
    const int sub = cell.effectParam >> 4;
    return cell.effect == EFFECT_POSITION_JUMP || cell.effect == EFFECT_PATTERN_BREAK || cell.effect == EFFECT_SPEED_TEMPO ||
           (cell.effect == EFFECT_EXTENDED && (sub == EXTENDED_PATTERN_LOOP || sub == EXTENDED_PATTERN_DELAY));
}

// The patterns with only the channels that steer the song somewhere (in
// their order, each with its cells as they are; at least one): the length
// pass plays those alone. Empty when every channel steers.
struct FlowPatterns {
    std::vector<Pattern> patterns;
    std::vector<NoteCell> cells;
    int channels = 0;
};

FlowPatterns flowPatterns(const Song* song) {
    FlowPatterns flow;
    const int count = song->channelCount < channelLimit ? song->channelCount : channelLimit;
    if (!song->patterns || count <= 1) return flow;
    bool kept[channelLimit] = {};
    size_t rows = 0;
    for (int p = 0; p < song->patternCount; p++) {
        const Pattern& pattern = song->patterns[p];
        if (!pattern.cells) continue;
        rows += size_t(pattern.rowCount);
        for (int r = 0; r < pattern.rowCount; r++)
            for (int c = 0; c < count; c++) kept[c] = kept[c] || steers(pattern.cells[size_t(r) * size_t(song->channelCount) + size_t(c)]);
    }
    int channel[channelLimit], channels = 0;
    for (int c = 0; c < count; c++)
        if (kept[c]) channel[channels++] = c;
    if (channels == count) return flow;
    if (channels == 0) channel[channels++] = 0;
    flow.channels = channels;
    flow.cells.resize(rows * size_t(channels));
    flow.patterns.assign(song->patterns, song->patterns + song->patternCount);
    size_t at = 0;
    for (int p = 0; p < song->patternCount; p++) {
        Pattern& copy = flow.patterns[size_t(p)];
        copy.periods = nullptr; // a MOD's own periods only tune its notes
        if (!copy.cells) continue;
        const NoteCell* from = copy.cells;
        copy.cells = flow.cells.data() + at;
        for (int r = 0; r < copy.rowCount; r++)
            for (int k = 0; k < channels; k++) flow.cells[at++] = from[size_t(r) * size_t(song->channelCount) + size_t(channel[k])];
    }
    return flow;
}

template <typename Visit> void forEachSample(Song* song, Visit visit) {
    if (!song->instruments) return;
    for (int i = 0; i < song->instrumentCount; i++)
        for (int k = 0; k < song->instruments[i].sampleCount; k++) {
            Sample* s = instrumentSample(&song->instruments[i], unsigned(k));
            if (s != &emptySample) visit(*s);
        }
}
} // namespace

void watchedSongUpdate(Song* song, SongEndWatch& watch) {
    const bool rowTick = song->tick == 0;
    const int previousOrder = song->orderPosition;
    songUpdate(song);
    const int64_t start = watch.tickStart;
    watch.tickStart += song->samplesPerTick > 0 ? song->samplesPerTick : 1;
    if (!rowTick || watch.ended) return;
    const int order = song->orderPosition, row = song->row;
    const size_t key = size_t(order & 255) * 256 + size_t(row & 255);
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
        watch.states.clear();
        watch.plainStates.assign(watch.plainStates.size(), false);
        if (song->rules.set == RuleSet::tracker) notePlayed(song, watch);
        watch.inLoop = false;
    }
    if (order != previousOrder) watch.inLoop = false;
    watch.started = true;
    watch.visited[key] = true;
    // Classify the step to the next row.
    const bool flow = rowHasFlowEffect(song);
    if (flow) watch.inLoop = false;
    else if (song->nextOrderPosition == -1 && song->nextRow != row + 1) watch.inLoop = true;
    watch.wrapNext = !flow && song->nextOrderPosition != -1 && order + 1 >= song->songLength;
}

int64_t songLengthFrames(Song* song, int64_t limitFrames, int32_t repeats, SongEndWatch* end) {
    // E5x sets a sample's finetune as it plays: the samples are put back.
    std::vector<int8_t> finetunes;
    forEachSample(song, [&](Sample& s) { finetunes.push_back(s.finetune); });
    // The replay state is all in the record (its channels point at its own
    // voices), so a copy put back at the same place restores it.
    const std::unique_ptr<Song> saved(new Song(*song));
    SongEndWatch watch;
    watch.repeats = repeats;
    watch.states.reserve(4096);
    songReset(song);
    // The song's flow (rows, orders, speed, tempo, loops) never reads its
    // voices: without them the ticks skip the pitch and the voices' set-up.
    for (Channel& channel : song->channels) channel.voice = nullptr;
    // Nor the instruments' envelopes and auto-vibrato, which only shape the
    // volume, panning and pitch: the pass plays a copy of the instruments
    // without them (the samples and key maps as they are).
    std::vector<Instrument> flowInstruments;
    if (song->instruments) {
        flowInstruments.assign(song->instruments, song->instruments + song->instrumentCount);
        for (Instrument& ins : flowInstruments) {
            ins.volumeEnvelopeFlags = ins.panningEnvelopeFlags = 0;
            ins.vibratoType = 4; // no waveform: no offset
            ins.vibratoDepth = 0;
        }
        song->instruments = flowInstruments.data();
    }
    // And only the channels that steer the song somewhere.
    const FlowPatterns flow = flowPatterns(song);
    if (flow.channels > 0) {
        song->patterns = const_cast<Pattern*>(flow.patterns.data());
        song->channelCount = int16_t(flow.channels);
    }
    while (!watch.ended && watch.tickStart <= limitFrames) {
        if (song->tick == 0) watchedSongUpdate(song, watch);
        else countTick(song, watch);
    }
    size_t i = 0;
    forEachSample(song, [&](Sample& s) { s.finetune = finetunes[i++]; });
    *song = *saved;
    const int64_t frames = watch.ended && watch.endFrame <= limitFrames ? watch.endFrame : -1;
    if (end) *end = std::move(watch);
    return frames;
}
