// The C interface (escapement/player.h): one record per song, the song and
// everything of its playing in it. Rendering goes through the block renderer
// in whole blocks of blockFrames frames, kept until the caller has taken
// them, so the frames do not depend on the counts the calls ask for and are
// those every other renderer of the player makes.
#include <escapement/player.h>

#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/replay/replay.h"
#include "music/song_end.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// A cell's effect as the C interface names it: the digits and letters of
// XM's notation (0..35). The effects of the other formats that no XM letter
// names take their own tracker's letter, one XM leaves unused (an S3M's U,
// J00, S00 and S6x, an IT's M, N and S7x); an S3M's speed of 32 and more keeps
// its A.
namespace {
struct NamedEffect {
    uint8_t effect, parameter;
};
constexpr uint8_t letter(char c) { return uint8_t(10 + (c - 'A')); }
NamedEffect namedEffect(uint8_t effect, uint8_t parameter) {
    switch (effect) {
    case EFFECT_FINE_VIBRATO: return {letter('U'), parameter};
    case EFFECT_ARPEGGIO_AGAIN: return {letter('J'), 0};
    case EFFECT_EXTENDED_AGAIN: return {letter('S'), 0};
    case EFFECT_FINE_PATTERN_DELAY: return {letter('S'), uint8_t(0x60 | (parameter & 15))};
    case EFFECT_SET_SPEED: return {letter('A'), parameter};
    case EFFECT_CHANNEL_VOLUME: return {letter('M'), parameter};
    case EFFECT_CHANNEL_VOLUME_SLIDE: return {letter('N'), parameter};
    case EFFECT_NOTE_ACTION: return {letter('S'), uint8_t(0x70 | (parameter & 15))};
    default: break;
    }
    if (effect >= EFFECT_LETTER_COUNT) return {0, 0}; // none that a player plays
    return {effect, parameter};
}
escapement_cell publicCell(const NoteCell& cell) {
    const NamedEffect named = namedEffect(cell.effect, cell.effectParam);
    return escapement_cell{uint8_t(cell.note == NOTE_KEY_OFF || cell.note == NOTE_FADE ? 97 : cell.note == NOTE_CUT ? 98 : cell.note), cell.instrument,
                           cell.volumeColumn, named.effect, named.parameter};
}
} // namespace

// What escapement_keep_state keeps: a ring of the ticks played, with the
// frame each starts at, and a ring of the blocks mixed, with every channel's
// state at the block's end and the peak it mixed in the block. Both are
// allocated when the keeping starts and only written after.
struct KeptTick {
    int64_t frame;
    int16_t order, row, tick, speed, tempo, globalVolume;
};
struct KeptChannel {
    uint8_t note, instrument, sample, volume, pan, effect, parameter, muted; // sample 255: none
    float level;
};
struct KeptBlock {
    int64_t block = -1;    // the block since the open or the seek whose state this is
    KeptChannel* channels; // the song's channels (KeptState::channels)
};
struct KeptState {
    std::unique_ptr<KeptTick[]> ticks;
    std::unique_ptr<KeptBlock[]> blocks;
    std::unique_ptr<KeptChannel[]> channels; // the blocks' channels, as many a block as the song has
    int32_t tickSlots = 0, blockSlots = 0;
    int64_t ticksKept = 0;           // pushed since the open or the seek
    int64_t firstBlock = -1;         // the oldest block kept since then, -1 none yet
    float peaks[channelLimit] = {};  // of the block being mixed
    float scratch[blockFrames * 2];  // one voice's frames of a run
};

struct escapement_player {
    Song* song = nullptr;
    int rules = ESCAPEMENT_RULES_INTRO;
    bool factsOnly = false;             // opened with ESCAPEMENT_OPEN_FACTS: no sample data, no sound
    uint64_t muted = 0;                 // bit c: channel c is muted
    bool stopAtEnd = false;
    SongEndWatch watch;                 // where the song ends, from the start or the last seek
    // The block being handed out: frames [taken, blockFrames) are still to go.
    float mix[blockFrames * 2];
    int16_t pcm[blockFrames * 2];
    int32_t taken = blockFrames;        // no block yet
    escapement_position blockEnd{};     // at the end of the block in hand
    int32_t playingOrder = 0, playingRow = 0, playingTick = 0; // of the tick in play
    int64_t framesRendered = 0;         // since the open or the last seek
    int64_t blocksMixed = 0;            // since the open or the last seek
    std::unique_ptr<KeptState> kept;    // escapement_keep_state's; null when nothing is kept
    int32_t loops = 1;                  // times through the song before it ends
    escapement_tick_handler onTick = nullptr;
    void* onTickContext = nullptr;
    escapement_cell cells[channelLimit];  // the row's cells as the handler sees them
    // The songs of the order list, found for a limit; the one playing, its
    // first order position and the positions of the songs before it.
    struct FoundSubsongs {
        int64_t limit = -1;
        int32_t rate = 0;
        std::vector<Subsong> list;
        std::vector<std::vector<bool>> taken;
    } subsongs;
    int32_t subsong = 0, subsongOrder = 0;
    std::vector<bool> subsongTaken;
    // The last end found without mixing, for the same limit, rate and loops.
    struct FoundEnd {
        int64_t limit = -1;
        int32_t rate = 0, loops = 0, subsong = 0;
        int64_t frames = -1;
        int32_t loopOrder = -1, loopRow = -1;
        std::vector<bool> orders; // the order positions it reached
    } foundEnd;
};

namespace {
// The sides' targets alone, which are what the mixer plays: the volume
// stays the engine's (a note that sounds there still goes to the
// background when the channel's next note starts).
void silence(Voice& voice) {
    voice.volumeLeft = 0;
    voice.volumeRight = 0;
}

// The channel's voices, and those of its background notes.
void silenceChannel(Song* song, int channel) {
    silence(song->voices[channel]);
    silence(song->voices[channel + songChannels(song)]);
    for (int k = 0; k < song->backgroundSpan; k++)
        if (song->background[k].state.voice && song->background[k].channel == channel) silence(*song->background[k].state.voice);
}

void reportTick(escapement_player* player, const Song* song, int64_t frame) {
    escapement_tick tick{};
    tick.frame = double(frame);
    tick.order = song->orderPosition;
    tick.row = song->row;
    // The tick just played: the engine counts on to the next one.
    tick.tick = player->playingTick;
    const NoteCell* row = currentRowCells(song);
    const int count = song->channelCount < channelLimit ? song->channelCount : channelLimit;
    for (int c = 0; c < count; c++) {
        const NoteCell cell = row ? row[c] : NoteCell{};
        player->cells[c] = publicCell(cell);
    }
    tick.channels = count;
    tick.cells = player->cells;
    player->onTick(player->onTickContext, &tick);
}

// Each tick: the engine, then the muted channels' voices held silent.
void playerTick(Song* song) {
    auto* player = static_cast<escapement_player*>(song->tickContext);
    player->playingTick = song->tick;
    const int64_t tickStart = player->watch.tickStart;
    watchedSongUpdate(song, player->watch);
    player->playingOrder = song->orderPosition;
    player->playingRow = song->row;
    if (player->onTick) reportTick(player, song, tickStart);
    if (KeptState* kept = player->kept.get()) {
        KeptTick& t = kept->ticks[kept->ticksKept % kept->tickSlots];
        t = KeptTick{tickStart, int16_t(song->orderPosition), int16_t(song->row), int16_t(player->playingTick),
                     int16_t(song->speed), int16_t(song->bpm), int16_t(song->rules.globalVolumeOf128 ? song->globalVolume / 2 : song->globalVolume)};
        kept->ticksKept++;
    }
    if (player->muted)
        for (int c = 0; c < song->channelCount && c < channelLimit; c++)
            if (player->muted >> c & 1) silenceChannel(song, c);
}

void restart(escapement_player* player) {
    songReset(player->song);
    player->watch = SongEndWatch();
    player->watch.repeats = player->loops;
    if (player->subsong > 0) {
        player->watch.takenOrders = &player->subsongTaken;
        player->song->nextOrderPosition = player->subsongOrder;
        player->song->nextRow = 0;
    }
    player->taken = blockFrames;
    player->blockEnd = escapement_position{};
    player->framesRendered = 0;
    player->blocksMixed = 0;
    if (KeptState* kept = player->kept.get()) {
        kept->ticksKept = 0;
        kept->firstBlock = -1;
    }
}

// The mixer while the state is kept: each voice mixed on its own and then
// added into the block, its peak noted for its channel (voiceChannel). A
// voice's frames start from -0, which every value added to it leaves as it
// is, so the block gets the very sums of mixVoices.
void meteredMix(Voice* voices, int count, float* output, int n, MixerPath path) {
    Song* song = reinterpret_cast<Song*>(reinterpret_cast<char*>(voices) - offsetof(Song, voices));
    KeptState& kept = *static_cast<escapement_player*>(song->tickContext)->kept;
    float* scratch = kept.scratch;
    for (int i = 0; i < count; i++) {
        Voice& v = voices[i];
        if (!v.sample) continue;
        for (int j = 0; j < 2 * n; j++) scratch[j] = -0.0f;
        mixVoice(v, scratch, n, path);
        const int channel = voiceChannel(song, i);
        float peak = channel >= 0 ? kept.peaks[channel] : 0;
        for (int j = 0; j < 2 * n; j++) {
            output[j] += scratch[j];
            const float a = std::fabs(scratch[j]);
            if (a > peak) peak = a;
        }
        if (channel >= 0) kept.peaks[channel] = peak;
    }
}

// The sample number of `sample` in instrument `instrument` (0-based), or 255.
uint8_t sampleNumber(const Song* song, int instrument, const Sample* sample) {
    if (!song->instruments || instrument < 0 || instrument >= song->instrumentCount) return 255;
    const Instrument* ins = &song->instruments[instrument];
    for (int s = 0; s < ins->sampleCount && s < 255; s++)
        if (instrumentSample(ins, unsigned(s)) == sample) return uint8_t(s);
    return 255;
}

// The instrument (from 0) and its sample that a voice plays: the channel's
// instrument, or, when a cell named another one without a note (a MOD's
// voice plays on with its old sample), the instrument that holds the
// sample. False when none holds it.
bool playedSample(const Song* song, int channelInstrument, const Sample* sample, int& instrument, uint8_t& number) {
    number = sampleNumber(song, channelInstrument, sample);
    instrument = channelInstrument;
    for (int i = 0; number == 255 && i < song->instrumentCount; i++) {
        number = sampleNumber(song, i, sample);
        instrument = i;
    }
    return number != 255;
}

// Keeps every channel's state after the block just mixed, and its peaks.
void keepBlock(escapement_player* player) {
    KeptState& kept = *player->kept;
    const Song* song = player->song;
    const int64_t number = player->blocksMixed;
    KeptBlock& block = kept.blocks[number % kept.blockSlots];
    block.block = number;
    if (kept.firstBlock < 0) kept.firstBlock = number;
    const NoteCell* row = currentRowCells(song);
    const int count = song->channelCount < channelLimit ? song->channelCount : channelLimit;
    for (int c = 0; c < count; c++) {
        const Channel& ch = song->channels[c];
        const Voice* v = ch.voice;
        // A muted channel's voice is held at volume 0 but plays on.
        int instrument = -1;
        uint8_t sample = 255;
        const bool sounding = v && v->sample && v->sample != &emptySample && (v->volume > 0 || (player->muted >> c & 1)) &&
                              playedSample(song, ch.instrument, v->sample, instrument, sample);
        KeptChannel& k = block.channels[c];
        k.note = sounding ? uint8_t(ch.note + 1) : 0;
        k.instrument = sounding ? uint8_t(instrument + 1) : 0;
        k.sample = sounding ? sample : 255;
        k.volume = uint8_t(ch.volume < 0 ? 0 : ch.volume > 64 ? 64 : ch.volume);
        k.pan = uint8_t(ch.pan < 0 ? 0 : ch.pan > 255 ? 255 : ch.pan);
        const NamedEffect named = row ? namedEffect(row[c].effect, row[c].effectParam) : NamedEffect{0, 0};
        k.effect = named.effect;
        k.parameter = named.parameter;
        k.muted = player->muted >> c & 1;
        k.level = kept.peaks[c] * (1.0f / 32768.0f);
    }
    for (float& peak : kept.peaks) peak = 0;
}

// On failure the result is null, with the code and reason filled in; on success the caller owns
// the player until escapement_free. The facts flag is taken out of rules before the comparison, so
// it can be combined with either rule set.
escapement_player* open(const ModuleSource& source, ModuleName name, int rules, escapement_error* error) {
    // The caller may pass no error record; this one takes its place, and the writes below need no
    // test.
    escapement_error ignored;
    if (!error) error = &ignored;
    error->code = ESCAPEMENT_OK;
    error->reason[0] = '\0';
    const bool factsOnly = (rules & ESCAPEMENT_OPEN_FACTS) != 0;
    rules &= ~ESCAPEMENT_OPEN_FACTS;
    if (rules != ESCAPEMENT_RULES_INTRO && rules != ESCAPEMENT_RULES_TRACKER) {
        error->code = ESCAPEMENT_ERROR_ARGUMENT;
        std::snprintf(error->reason, sizeof error->reason, "unknown playback rules %d", rules);
        return nullptr;
    }
    // A failed allocation becomes a null pointer and then an error code, because an exception must
    // not leave through the C interface.
    escapement_player* player = nullptr;
    try {
        player = new escapement_player();
    } catch (const std::bad_alloc&) {
        player = nullptr;
    }
    if (!player) {
        error->code = ESCAPEMENT_ERROR_MEMORY;
        std::snprintf(error->reason, sizeof error->reason, "out of memory");
        return nullptr;
    }
    LoadError loadError;
    player->song = songLoad(source, name, nullptr, rules == ESCAPEMENT_RULES_TRACKER ? RuleSet::tracker : RuleSet::intro, &loadError,
                            factsOnly);
    if (!player->song) {
        const char* reason = loadError.reason;
        // The code is chosen by the exact text of the reason, so these strings must match the
        // loader's letter for letter; a reworded one would fall through to
        // ESCAPEMENT_ERROR_MODULE.
        error->code = std::strcmp(reason, "out of memory") == 0 ? ESCAPEMENT_ERROR_MEMORY
                      : std::strcmp(reason, "cannot open") == 0 || std::strcmp(reason, "the file could not be read to its end") == 0
                          ? ESCAPEMENT_ERROR_OPEN
                          : ESCAPEMENT_ERROR_MODULE;
        std::snprintf(error->reason, sizeof error->reason, "%s", reason);
        delete player;
        return nullptr;
    }
    player->rules = rules;
    player->factsOnly = factsOnly;
    // fillBlockWith passes the handler nothing but the song, so tickContext is playerTick's way
    // back to the player.
    player->song->tickHandler = playerTick;
    player->song->tickContext = player;
    restart(player);
    return player;
}

// The song's end within `limit` frames, found without mixing (once for a
// limit, rate and count of loops). The loop target is the first return's,
// when it comes within the limit.
const escapement_player::FoundEnd& findEnd(escapement_player* player, int64_t limit) {
    escapement_player::FoundEnd& found = player->foundEnd;
    if (found.limit == limit && found.rate == player->song->rate && found.loops == player->loops && found.subsong == player->subsong)
        return found;
    SongEndWatch end;
    found.frames = songLengthFramesFrom(player->song, player->subsongOrder, player->subsong > 0 ? &player->subsongTaken : nullptr, limit,
                                        player->loops, &end);
    found.loopOrder = end.returns > 0 ? end.loopOrder : -1;
    found.loopRow = end.returns > 0 ? end.loopRow : -1;
    found.orders = std::move(end.visitedOrders);
    found.limit = limit;
    found.rate = player->song->rate;
    found.loops = player->loops;
    found.subsong = player->subsong;
    return found;
}

// The subsongs within `limit` frames each, found once for a limit and rate.
const escapement_player::FoundSubsongs& findSubsongsOf(escapement_player* player, int64_t limit) {
    escapement_player::FoundSubsongs& found = player->subsongs;
    if (found.limit == limit && found.rate == player->song->rate) return found;
    // The first subsong played once through is the song's end already found for it.
    const escapement_player::FoundEnd& end = player->foundEnd;
    const bool known = end.limit == limit && end.rate == player->song->rate && end.loops == 1 && end.subsong == 0;
    const SubsongPass first{end.frames, &end.orders};
    found.list = findSubsongs(player->song, limit, &found.taken, known ? &first : nullptr);
    found.limit = limit;
    found.rate = player->song->rate;
    return found;
}

// Seconds as frames of the player's rate, or -1 for a negative or NaN
// limit. The search goes 1e9 seconds (about 31 years) at the farthest: a
// larger limit, HUGE_VAL and INFINITY too, is that one.
int64_t limitFrames(const escapement_player* player, double limit) {
    if (!(limit >= 0)) return -1;
    return int64_t(std::llround(std::min(limit, 1e9) * player->song->rate));
}

// The song's instrument `index`, or null.
const Instrument* instrumentAt(const escapement_player* player, int index) {
    // Indexes count from 0. The getters for instruments and samples lean on this one test for a
    // null player, a song without instruments and an index out of range, and answer with "" or 0.
    if (!player || !player->song->instruments || index < 0 || index >= player->song->instrumentCount) return nullptr;
    return &player->song->instruments[index];
}
} // namespace

extern "C" {

const char* escapement_version(void) { return ESCAPEMENT_VERSION; }

const char* escapement_mixer(void) { return mixerPathName(mixerPath()); }

escapement_player* escapement_open_memory(const void* data, size_t size, int rules, escapement_error* error) {
    // Sizes stop at 2,147,483,647 bytes. The test has to come before the cast to 32 bits, which
    // would cut a larger size down to its low bits.
    if (!data || size > 0x7FFFFFFFu) {
        if (error) {
            error->code = ESCAPEMENT_ERROR_ARGUMENT;
            std::snprintf(error->reason, sizeof error->reason, "%s", data ? "too large to be a module" : "no data");
        }
        return nullptr;
    }
    const ModuleSource source = memorySource(static_cast<const unsigned char*>(data), uint32_t(size));
    return open(source, nullptr, rules, error);
}

escapement_player* escapement_open_file(const char* path, int rules, escapement_error* error) {
    if (!path) {
        if (error) {
            error->code = ESCAPEMENT_ERROR_ARGUMENT;
            std::snprintf(error->reason, sizeof error->reason, "no path");
        }
        return nullptr;
    }
    const ModuleSource source = fileSource();
    return open(source, path, rules, error);
}

void escapement_free(escapement_player* player) {
    if (!player) return;
    // The song goes first, as the only pointer to it here is in the record deleted next.
    releaseSong(player->song);
    delete player;
}

const char* escapement_title(const escapement_player* player) { return player ? player->song->title : ""; }
const char* escapement_tracker(const escapement_player* player) { return player ? player->song->trackerName : ""; }

int escapement_format(const escapement_player* player) {
    if (!player) return 0;
    switch (player->song->format) {
    case ModuleFormat::mod: return ESCAPEMENT_FORMAT_MOD;
    case ModuleFormat::s3m: return ESCAPEMENT_FORMAT_S3M;
    case ModuleFormat::it: return ESCAPEMENT_FORMAT_IT;
    default: return ESCAPEMENT_FORMAT_XM;
    }
}

int escapement_rules(const escapement_player* player) { return player ? player->rules : 0; }
int escapement_channels(const escapement_player* player) { return player ? player->song->channelCount : 0; }
int escapement_orders(const escapement_player* player) { return player ? player->song->songLength : 0; }
int escapement_patterns(const escapement_player* player) { return player ? player->song->patternCount : 0; }
int escapement_instruments(const escapement_player* player) { return player ? player->song->instrumentCount : 0; }

const char* escapement_instrument_name(const escapement_player* player, int instrument) {
    const Instrument* ins = instrumentAt(player, instrument);
    return ins ? ins->name : "";
}

const char* escapement_message(const escapement_player* player) {
    const ImpulseSong* it = player ? player->song->impulse : nullptr;
    return it && it->message ? it->message : "";
}

int escapement_instrument_mode(const escapement_player* player) {
    const ImpulseSong* it = player ? player->song->impulse : nullptr;
    return it && (it->flags & IMPULSE_INSTRUMENTS) ? 1 : 0;
}

int escapement_instrument_adlib(const escapement_player* player, int instrument) {
    const Instrument* ins = instrumentAt(player, instrument);
    return ins && ins->adlib ? 1 : 0;
}

int escapement_samples(const escapement_player* player, int instrument) {
    const Instrument* ins = instrumentAt(player, instrument);
    return ins ? ins->sampleCount : 0;
}

const char* escapement_sample_name(const escapement_player* player, int instrument, int sample) {
    const Instrument* ins = instrumentAt(player, instrument);
    // The negative test matters because the index is passed on as unsigned, where -1 would be a
    // very large number.
    if (!ins || sample < 0 || sample >= ins->sampleCount) return "";
    return instrumentSample(ins, unsigned(sample))->name;
}

long escapement_sample_length(const escapement_player* player, int instrument, int sample) {
    const Instrument* ins = instrumentAt(player, instrument);
    if (!ins || sample < 0 || sample >= ins->sampleCount) return 0;
    return long(instrumentSample(ins, unsigned(sample))->length);
}

long escapement_sample_loop_length(const escapement_player* player, int instrument, int sample) {
    const Instrument* ins = instrumentAt(player, instrument);
    if (!ins || sample < 0 || sample >= ins->sampleCount) return 0;
    const Sample* s = instrumentSample(ins, unsigned(sample));
    // A loop length stored in a sample with another loop mode is reported as 0.
    return s->loopMode == LOOP_FORWARD || s->loopMode == LOOP_PINGPONG ? long(s->loopLength) : 0;
}

// These read the defaults that songReset starts from, not the speed and bpm in play.
int escapement_initial_speed(const escapement_player* player) { return player ? player->song->defaultSpeed : 0; }
int escapement_initial_tempo(const escapement_player* player) { return player ? player->song->defaultBpm : 0; }
int escapement_restart_position(const escapement_player* player) { return player ? player->song->restartPosition : 0; }
int escapement_linear_frequencies(const escapement_player* player) {
    return player && (player->song->flags & SONG_LINEAR_FREQUENCIES) ? 1 : 0;
}

double escapement_length(escapement_player* player, double limit) {
    if (!player || !(limit >= 0)) return -1;
    try {
        const int32_t rate = player->song->rate;
        const int64_t frames = findEnd(player, limitFrames(player, limit)).frames;
        return frames < 0 ? -1 : double(frames) / rate;
    } catch (const std::bad_alloc&) {
        return -1; // no memory to find it
    }
}

int escapement_loop_target(escapement_player* player, double limit, int* order, int* row) {
    if (!player || !order || !row) return ESCAPEMENT_ERROR_ARGUMENT;
    if (!(limit >= 0)) return -1;
    try {
        // The first return is the same however many follow it.
        const escapement_player::FoundEnd& end = findEnd(player, limitFrames(player, limit));
        if (end.loopOrder < 0) return -1;
        *order = end.loopOrder;
        *row = end.loopRow;
        return ESCAPEMENT_OK;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int escapement_set_loops(escapement_player* player, int times) {
    if (!player || times < 1 || times > 1000000) return ESCAPEMENT_ERROR_ARGUMENT;
    player->loops = times;
    // The running watch takes the new count only while nothing has been rendered; later it waits
    // in loops for the next seek. A block used up to its end also leaves taken at blockFrames, so
    // framesRendered is tested with it.
    if (player->framesRendered == 0 && player->taken == blockFrames) player->watch.repeats = times;
    return ESCAPEMENT_OK;
}

int escapement_on_tick(escapement_player* player, escapement_tick_handler handler, void* context) {
    if (!player) return ESCAPEMENT_ERROR_ARGUMENT;
    // A null handler ends the reports, as playerTick tests it on each tick.
    player->onTick = handler;
    player->onTickContext = context;
    return ESCAPEMENT_OK;
}

long escapement_render(escapement_player* player, void* buffer, long frames, int kind, long rate) {
    if (!player || !buffer || frames < 0 || (kind != ESCAPEMENT_INT16 && kind != ESCAPEMENT_FLOAT)) return ESCAPEMENT_ERROR_ARGUMENT;
    if (rate < ESCAPEMENT_RATE_MIN || rate > ESCAPEMENT_RATE_MAX) return ESCAPEMENT_ERROR_RATE;
    if (rate != player->song->rate) {
        // The rate is chosen by the first render after the open or a seek:
        // until then no tick has run, so every frame counted is at the new rate.
        if (player->framesRendered != 0 || player->taken != blockFrames) return ESCAPEMENT_ERROR_RATE;
        songSetRate(player->song, int32_t(rate));
    }
    if (player->factsOnly && frames > 0) return ESCAPEMENT_ERROR_ARGUMENT;
    long done = 0;
    while (done < frames) {
        if (player->stopAtEnd && player->watch.ended && player->framesRendered + done >= player->watch.endFrame) break;
        if (player->taken == blockFrames) {
            PositionRecord record{};
            if (player->kept) {
                fillBlockWith(meteredMix, player->song, player->mix, player->pcm, record);
                keepBlock(player);
            } else {
                fillBlock(player->song, player->mix, player->pcm, record);
            }
            player->blocksMixed++;
            player->taken = 0;
            player->blockEnd.order = player->playingOrder;
            player->blockEnd.row = player->playingRow;
            player->blockEnd.tick = player->playingTick;
            player->blockEnd.clock_ms = player->song->timeMs;
        }
        long n = blockFrames - player->taken;
        if (n > frames - done) n = frames - done;
        if (player->stopAtEnd && player->watch.ended && player->watch.endFrame - (player->framesRendered + done) < n)
            n = long(player->watch.endFrame - (player->framesRendered + done));
        const size_t from = size_t(player->taken) * 2;
        if (kind == ESCAPEMENT_INT16) {
            std::memcpy(static_cast<int16_t*>(buffer) + done * 2, player->pcm + from, size_t(n) * 2 * sizeof(int16_t));
        } else {
            float* out = static_cast<float*>(buffer) + done * 2;
            for (long i = 0; i < 2 * n; i++) out[i] = player->mix[from + size_t(i)] * (1.0f / 32768.0f);
        }
        player->taken += int32_t(n);
        done += n;
    }
    player->framesRendered += done;
    return done;
}

int escapement_stop_at_end(escapement_player* player, int stop) {
    if (!player) return ESCAPEMENT_ERROR_ARGUMENT;
    // Clearing this after the end has been reached lets later renders play on past it.
    player->stopAtEnd = stop != 0;
    return ESCAPEMENT_OK;
}

int escapement_get_position(const escapement_player* player, escapement_position* position) {
    if (!player || !position) return ESCAPEMENT_ERROR_ARGUMENT;
    *position = player->blockEnd;
    // The seconds follow the frames handed out since the open or last seek, while the other fields
    // describe the end of the block, so they can be ahead by the frames still waiting.
    position->seconds = double(player->framesRendered) / player->song->rate;
    return ESCAPEMENT_OK;
}

int escapement_seek(escapement_player* player, int order, int row) {
    if (!player || order < 0 || order >= player->song->songLength || row < 0 || row >= patternRows(player->song, order))
        return ESCAPEMENT_ERROR_ARGUMENT;
    // The restart must come first, because songReset sets both requests to -1. The first tick then
    // takes them up as it would a jump. Rows before the target are not played, so the song starts
    // there with its default speed and tempo.
    restart(player);
    player->song->nextOrderPosition = order;
    player->song->nextRow = row;
    return ESCAPEMENT_OK;
}

int escapement_mute(escapement_player* player, int channel, int muted) {
    if (!player || channel < 0 || channel >= player->song->channelCount || channel >= channelLimit) return ESCAPEMENT_ERROR_ARGUMENT;
    const uint64_t bit = uint64_t(1) << channel;
    const bool was = player->muted & bit;
    player->muted = muted ? player->muted | bit : player->muted & ~bit;
    Song* song = player->song;
    if (muted) {
        silenceChannel(song, channel);
    } else if (was) {
        // The channel's volume and pan as the engine has them now.
        Channel* ch = &song->channels[channel];
        const uint8_t flags = ch->updateFlags;
        ch->updateFlags = UPDATE_VOLUME | UPDATE_PAN;
        updateVoice(ch, noSample(), song);
        ch->updateFlags = flags;
    }
    return ESCAPEMENT_OK;
}

int escapement_solo(escapement_player* player, int channel) {
    if (!player || channel < -1 || channel >= player->song->channelCount) return ESCAPEMENT_ERROR_ARGUMENT;
    // Overwrites the whole mask, so earlier mutes are not remembered: soloing channel 2 of 4 mutes
    // 0, 1 and 3 and unmutes 2, and -1 unmutes them all.
    for (int c = 0; c < player->song->channelCount && c < channelLimit; c++) escapement_mute(player, c, channel >= 0 && c != channel);
    return ESCAPEMENT_OK;
}

int escapement_subsongs(escapement_player* player, double limit) {
    if (!player) return ESCAPEMENT_ERROR_ARGUMENT;
    const int64_t frames = limitFrames(player, limit);
    if (frames < 0) return ESCAPEMENT_ERROR_ARGUMENT;
    try {
        return int(findSubsongsOf(player, frames).list.size());
    } catch (const std::bad_alloc&) {
        return ESCAPEMENT_ERROR_MEMORY;
    }
}

int escapement_subsong_order(const escapement_player* player, int subsong) {
    if (!player || subsong < 0 || size_t(subsong) >= player->subsongs.list.size()) return ESCAPEMENT_ERROR_ARGUMENT;
    return player->subsongs.list[size_t(subsong)].order;
}

double escapement_subsong_length(escapement_player* player, int subsong, double limit) {
    if (!player || subsong < 0 || size_t(subsong) >= player->subsongs.list.size()) return -1;
    const int64_t frames = limitFrames(player, limit);
    if (frames < 0) return -1;
    try {
        const escapement_player::FoundSubsongs& found = player->subsongs;
        const size_t k = size_t(subsong);
        // The subsong playing: its end is the one the player finds (and keeps) anyway.
        if (subsong == player->subsong && found.list[k].order == player->subsongOrder && (k == 0 || found.taken[k] == player->subsongTaken)) {
            const int64_t length = findEnd(player, frames).frames;
            return length < 0 ? -1 : double(length) / player->song->rate;
        }
        // Played once through within the limit of the subsong search, the search found it.
        if (player->loops == 1 && found.limit == frames && found.rate == player->song->rate) {
            const int64_t length = found.list[k].frames;
            return length < 0 ? -1 : double(length) / player->song->rate;
        }
        const int64_t length = songLengthFramesFrom(player->song, found.list[k].order, k > 0 ? &found.taken[k] : nullptr, frames,
                                                    player->loops);
        return length < 0 ? -1 : double(length) / player->song->rate;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int escapement_select_subsong(escapement_player* player, int subsong) {
    if (!player || subsong < 0) return ESCAPEMENT_ERROR_ARGUMENT;
    try {
        if (player->subsongs.limit < 0) findSubsongsOf(player, int64_t(1200) * player->song->rate);
    } catch (const std::bad_alloc&) {
        return ESCAPEMENT_ERROR_MEMORY;
    }
    const escapement_player::FoundSubsongs& found = player->subsongs;
    if (size_t(subsong) >= found.list.size()) return ESCAPEMENT_ERROR_ARGUMENT;
    player->subsong = subsong;
    player->subsongOrder = found.list[size_t(subsong)].order;
    player->subsongTaken = found.taken[size_t(subsong)];
    restart(player);
    return ESCAPEMENT_OK;
}

int escapement_subsong(const escapement_player* player) { return player ? player->subsong : ESCAPEMENT_ERROR_ARGUMENT; }

int escapement_order_pattern(const escapement_player* player, int order) {
    if (!player || order < 0 || order >= player->song->songLength) return ESCAPEMENT_ERROR_ARGUMENT;
    return player->song->orders[order];
}

int escapement_pattern_rows(const escapement_player* player, int pattern) {
    if (!player || pattern < 0 || pattern >= player->song->patternCount) return ESCAPEMENT_ERROR_ARGUMENT;
    return player->song->patterns[pattern].rowCount;
}

int escapement_pattern_row(const escapement_player* player, int pattern, int row, escapement_cell* cells, int count) {
    if (!player || !cells || count < 0 || pattern < 0 || pattern >= player->song->patternCount) return ESCAPEMENT_ERROR_ARGUMENT;
    const Pattern& p = player->song->patterns[pattern];
    if (row < 0 || row >= p.rowCount) return ESCAPEMENT_ERROR_ARGUMENT;
    const int channels = player->song->channelCount;
    const int n = channels < count ? channels : count;
    for (int c = 0; c < n; c++) {
        const NoteCell cell = p.cells ? p.cells[size_t(row) * size_t(channels) + size_t(c)] : NoteCell{};
        cells[c] = publicCell(cell);
    }
    return n;
}

int escapement_keep_state(escapement_player* player, double seconds) {
    if (!player || !(seconds >= 0) || seconds > 10) return ESCAPEMENT_ERROR_ARGUMENT;
    if (seconds == 0) {
        player->kept.reset();
        return ESCAPEMENT_OK;
    }
    // Room for the blocks of that time at the highest rate, and the ticks
    // of the fastest tempo (255 beats a minute, 102 ticks a second).
    const int32_t blockSlots = int32_t(std::ceil(seconds * ESCAPEMENT_RATE_MAX / blockFrames)) + 2;
    const int32_t tickSlots = int32_t(std::ceil(seconds * 110)) + 32;
    std::unique_ptr<KeptState> kept(new (std::nothrow) KeptState());
    if (!kept) return ESCAPEMENT_ERROR_MEMORY;
    const size_t channels = size_t(songChannels(player->song));
    kept->blocks.reset(new (std::nothrow) KeptBlock[size_t(blockSlots)]);
    kept->channels.reset(new (std::nothrow) KeptChannel[size_t(blockSlots) * channels]);
    kept->ticks.reset(new (std::nothrow) KeptTick[size_t(tickSlots)]);
    if (!kept->blocks || !kept->channels || !kept->ticks) return ESCAPEMENT_ERROR_MEMORY;
    for (int32_t b = 0; b < blockSlots; b++) kept->blocks[b].channels = kept->channels.get() + size_t(b) * channels;
    kept->blockSlots = blockSlots;
    kept->tickSlots = tickSlots;
    player->kept = std::move(kept);
    return ESCAPEMENT_OK;
}

int escapement_state_at(const escapement_player* player, double frame, escapement_state* state,
                        escapement_channel_state* channels, int count) {
    if (!player || !player->kept || player->kept->firstBlock < 0 || count < 0 || (count > 0 && !channels))
        return ESCAPEMENT_ERROR_ARGUMENT;
    const KeptState& kept = *player->kept;
    const Song* song = player->song;
    if (state) {
        // The last tick kept that starts at or before the frame.
        int64_t low = kept.ticksKept > kept.tickSlots ? kept.ticksKept - kept.tickSlots : 0;
        int64_t high = kept.ticksKept - 1;
        while (low < high) {
            const int64_t middle = low + (high - low + 1) / 2;
            if (double(kept.ticks[middle % kept.tickSlots].frame) <= frame) low = middle;
            else high = middle - 1;
        }
        *state = escapement_state{};
        state->frame = frame;
        if (kept.ticksKept > 0) {
            const KeptTick& t = kept.ticks[low % kept.tickSlots];
            state->order = t.order;
            state->pattern = t.order >= 0 && t.order < song->songLength ? song->orders[t.order] : 0;
            state->row = t.row;
            state->tick = t.tick;
            state->speed = t.speed;
            state->tempo = t.tempo;
            state->global_volume = t.globalVolume;
        } else {
            state->pattern = song->songLength > 0 ? song->orders[0] : 0;
            state->speed = song->defaultSpeed;
            state->tempo = song->defaultBpm;
            state->global_volume = song->initialGlobalVolume;
        }
    }
    const int64_t newest = player->blocksMixed - 1;
    int64_t oldest = newest - kept.blockSlots + 1;
    if (oldest < kept.firstBlock) oldest = kept.firstBlock;
    int64_t number = frame <= 0 ? 0 : int64_t(frame / blockFrames);
    if (number > newest) number = newest;
    if (number < oldest) number = oldest;
    const KeptBlock& block = kept.blocks[number % kept.blockSlots];
    const int n = count < song->channelCount ? count : song->channelCount < channelLimit ? song->channelCount : channelLimit;
    for (int c = 0; c < n; c++) {
        const KeptChannel& k = block.channels[c];
        escapement_channel_state& out = channels[c];
        out.note = k.note;
        out.instrument = k.instrument;
        out.sample = k.sample == 255 ? -1 : k.sample;
        out.volume = k.volume;
        out.pan = k.pan;
        out.effect = k.effect;
        out.parameter = k.parameter;
        out.muted = k.muted;
        out.level = k.level;
    }
    return n;
}

} // extern "C"
