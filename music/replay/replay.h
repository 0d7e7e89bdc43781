// The replay engine: one call of songUpdate per tick turns the patterns into
// voice settings. Row ticks go through processRow, the others through
// processTick; every channel ends each tick in updateVoice, the only writer
// of a voice's targets and step.
#pragma once

#include "music/replay/channel.h"
#include "music/song.h"

// Tick driver.
void songUpdate(Song* song);
void songSetBpm(Song* song, int bpm);
// With flowOnly: moves over the later ticks of the current row that only
// count (all but its last; none while a tempo waits for its tick) and
// returns how many, each as long as the tick before. 0 otherwise.
int32_t songCountTicks(Song* song);

// The effects' actions, one per effect number and one per E effect (the
// parameter's high nibble); a letter given none does `nothing`. The row tick
// and the later ticks each have their table (row_effects.cpp, tick.cpp).
template <typename Action>
struct EffectTable {
    Action byEffect[EFFECT_LETTERS];
    Action byExtended[16];
    constexpr explicit EffectTable(Action nothing) : byEffect(), byExtended() {
        for (Action& a : byEffect) a = nothing;
        for (Action& a : byExtended) a = nothing;
    }
};

// The volume column's actions, one per command (the byte's high nibble); a
// command given none does `nothing`. The row tick and the later ticks each
// have their table (row.cpp, tick.cpp).
using VolumeColumnAction = void (*)(Channel* ch, uint8_t volumeByte);
struct VolumeColumnTable {
    VolumeColumnAction byCommand[VOLUME_COMMANDS];
    constexpr explicit VolumeColumnTable(VolumeColumnAction nothing) : byCommand() {
        for (VolumeColumnAction& a : byCommand) a = nothing;
    }
};
inline int volumeColumnCommand(uint8_t volumeByte) { return volumeByte >> 4; }
inline int volumeColumnValue(uint8_t volumeByte) { return volumeByte & 15; }

// Whether a cell steers the song's flow: a position jump, a pattern break, a
// speed or tempo (also a tempo slide), a pattern loop or delay (also a fine one). No other effect of the row tick
// and none of the later ticks changes the rows, orders, speed or tempo.
inline bool steersFlow(const NoteCell& cell) {
    const int sub = cell.effectParam >> 4;
    return cell.effect == EFFECT_POSITION_JUMP || cell.effect == EFFECT_PATTERN_BREAK || cell.effect == EFFECT_SPEED_TEMPO ||
           cell.effect == EFFECT_FINE_PATTERN_DELAY || cell.effect == EFFECT_SET_SPEED || cell.effect == EFFECT_TEMPO_SLIDE ||
           (cell.effect == EFFECT_EXTENDED && (sub == EXTENDED_PATTERN_LOOP || sub == EXTENDED_PATTERN_DELAY));
}

// An S3M's Sxy by x: the E effect of the same action (0: none the engine
// plays), and back.
constexpr uint8_t extendedOfS3mS[16] = {
    0, EXTENDED_GLISSANDO, EXTENDED_SET_FINETUNE, EXTENDED_VIBRATO_WAVEFORM, EXTENDED_TREMOLO_WAVEFORM, 0, 0, 0,
    EXTENDED_COARSE_PANNING, 0, 0, EXTENDED_PATTERN_LOOP, EXTENDED_NOTE_CUT, EXTENDED_NOTE_DELAY, EXTENDED_PATTERN_DELAY, 0,
};
struct S3mSOfExtended {
    uint8_t of[16];
    constexpr S3mSOfExtended() : of() {
        for (int s = 1; s < 16; s++)
            if (extendedOfS3mS[s]) of[extendedOfS3mS[s]] = uint8_t(s);
    }
};
constexpr S3mSOfExtended s3mSOfExtended;

// Under sharedEffectMemory: the effects that take the channel's memory for
// a parameter of 0 (an S3M's D, E, F, I, J, K, L, Q and R), and those whose
// non-zero parameter it remembers (the same and G, H, O, U: the commands
// whose parameter the cell keeps as the file has it).
constexpr uint64_t effectBit(int effect) { return uint64_t(1) << effect; }
constexpr uint64_t takesSharedMemory = effectBit(EFFECT_VOLUME_SLIDE) | effectBit(EFFECT_PORTA_DOWN) | effectBit(EFFECT_PORTA_UP) |
                                       effectBit(EFFECT_TREMOR) | effectBit(EFFECT_ARPEGGIO_AGAIN) | effectBit(EFFECT_VIBRATO_VOLUME_SLIDE) |
                                       effectBit(EFFECT_TONE_PORTA_VOLUME_SLIDE) | effectBit(EFFECT_MULTI_RETRIGGER) | effectBit(EFFECT_TREMOLO) |
                                       effectBit(EFFECT_EXTENDED_AGAIN);
constexpr uint64_t setsSharedMemory = takesSharedMemory | effectBit(EFFECT_ARPEGGIO) | effectBit(EFFECT_TONE_PORTA) | effectBit(EFFECT_VIBRATO) |
                                      effectBit(EFFECT_FINE_VIBRATO) | effectBit(EFFECT_SAMPLE_OFFSET);
// The cell as the channel plays it: with the memory's parameter where it
// takes it (in `resolved`), else the cell itself. The row tick (`remember`)
// first keeps the cell's parameter; an S command's as the file has it. S00
// repeats no S command that steers the song's flow (loop, pattern delay): the
// song's length is found from the flow's cells alone.
inline const NoteCell* sharedMemoryCell(Channel* ch, const NoteCell* cell, NoteCell& resolved, bool remember) {
    if (cell->effect >= EFFECT_LETTERS) return cell;
    if (cell->effectParam) {
        if (!remember) return cell;
        if (setsSharedMemory & effectBit(cell->effect)) ch->sharedMemory = cell->effectParam;
        else if (cell->effect == EFFECT_EXTENDED)
            ch->sharedMemory = uint8_t(s3mSOfExtended.of[cell->effectParam >> 4] << 4 | (cell->effectParam & 15));
        return cell;
    }
    if (!(takesSharedMemory & effectBit(cell->effect))) return cell;
    resolved = *cell;
    resolved.effectParam = ch->sharedMemory;
    if (cell->effect == EFFECT_ARPEGGIO_AGAIN) resolved.effect = EFFECT_ARPEGGIO;
    if (cell->effect == EFFECT_EXTENDED_AGAIN) {
        const uint8_t sub = extendedOfS3mS[ch->sharedMemory >> 4];
        const bool steers = sub == EXTENDED_PATTERN_LOOP || sub == EXTENDED_PATTERN_DELAY;
        resolved.effect = sub && !steers ? uint8_t(EFFECT_EXTENDED) : uint8_t(0);
        resolved.effectParam = sub && !steers ? uint8_t(sub << 4 | (ch->sharedMemory & 15)) : uint8_t(0);
    }
    return &resolved;
}

// Under volumeColumnSlideMemory: the cell as the channel plays it, with the
// memory's value (in `resolved`) where its volume column slides by 0; the
// row tick (`remember`) first keeps a non-zero value.
inline const NoteCell* volumeColumnMemoryCell(Channel* ch, const NoteCell* cell, NoteCell& resolved, bool remember) {
    const int command = volumeColumnCommand(cell->volumeColumn);
    if (command < VOLUME_SLIDE_DOWN || command > VOLUME_FINE_SLIDE_UP) return cell;
    if (volumeColumnValue(cell->volumeColumn)) {
        if (remember) ch->volumeColumnSlideMemory = uint8_t(volumeColumnValue(cell->volumeColumn));
        return cell;
    }
    resolved = *cell;
    resolved.volumeColumn = volumeColumnByte(uint8_t(command), ch->volumeColumnSlideMemory);
    return &resolved;
}

// Under noteDelayZeroIsOne: a cell of SD0 as one of SD1 (in `resolved`).
inline const NoteCell* noteDelayOneCell(const NoteCell* cell, NoteCell& resolved) {
    if (cell->effect != EFFECT_EXTENDED || cell->effectParam != (EXTENDED_NOTE_DELAY << 4)) return cell;
    resolved = *cell;
    resolved.effectParam = uint8_t(EXTENDED_NOTE_DELAY << 4 | 1);
    return &resolved;
}

// Row tick and later ticks.
void processRow(Song* song);
void processTick(Song* song);
void applyVolumeColumn(Channel* ch, uint8_t volumeByte);
void resetInstrumentState(Channel* ch, const Sample* sample);
// With forgetReachedTarget, a target once reached is cleared (0: no slide).
void stepTonePortamento(Channel* ch, bool forgetReachedTarget);
// Rxy's retrigger: the note starts again, its volume changed by x.
void retriggerNote(Channel* ch);
// Under retriggerCountsOn: one tick more since the note last started; the
// retrigger when they reach its interval.
void countRetrigger(Channel* ch);
// The key of the channel's note is released (a key-off note, effect K).
void releaseKey(Channel* ch, const Instrument* ins, const PlaybackRules& rules);
// Every channel's voice takes the song's global volume now.
void applyGlobalVolume(Song* song, int count);

// The cells of the current row, or null when the current pattern has none.
const NoteCell* currentRowCells(const Song* song);
// Rows of the pattern at an order position (missingPatternRows for a pattern that is missing).
constexpr int32_t missingPatternRows = 64;
int32_t patternRows(const Song* song, int32_t orderPosition);
// The instrument and sample a channel's instrument and note select.
void selectSample(const Song* song, const Channel* ch, const Instrument*& instrument, Sample*& sample);

// Pitch, modulation and envelopes.
// Linear periods: note 0 at linearBasePeriod, each note up
// linearPeriodsPerSemitone lower; linearReferencePeriod sounds at
// linearReferenceFrequency Hz. Classic periods: classicPeriodScale x
// 2^((classicTopNote - note) / 12).
constexpr int32_t linearBasePeriod = 7680, linearPeriodsPerSemitone = 64;
constexpr int32_t linearReferencePeriod = 4608, linearReferenceFrequency = 8363;
constexpr double classicPeriodScale = 13.375;
constexpr int classicTopNote = 132;
// With a C4 speed and linear frequencies (an IT's linear slides), the
// note's linear period less 768 x log2(C4 speed / 8363), to the nearest.
// With a C4 speed (a sample's Sample::c4Speed, in Hz), the note's period is
// Scream Tracker 3's: 8363 x 16 x the octave's period of its semitone, halved
// per octave, over the C4 speed (the classic period of C-4 at 8363 Hz is 1712).
int periodOfNote(const Song* song, int realNote, int finetune, uint32_t c4Speed = 0);
int classicPeriod(int note, int finetune);
// Under exactNoteFrequencies, after notePeriod took the note of a sample of
// this C4 speed (0: none): the note's exact frequency at notePeriod.
void setExactNote(const Song* song, Channel* ch, uint32_t c4Speed);
int32_t channelFrequency(const Song* song, const Channel* ch);
// The same frequency without cutting it to whole Hz (under voiceFrequencyFraction).
double channelExactFrequency(const Song* song, const Channel* ch);
// The vibrato's period offset at its position: the pitch goes up in the
// first half of the wave, down in it with `downFirst`.
void applyVibrato(Channel* ch, bool downFirst = false, bool impulseWave = false);
// Under vibratoOnEveryTickFiner, for a song without the old effects: the
// vibrato of the position as it stands, at half the depth, up in pitch first.
void applyFinerVibrato(Channel* ch);
// Under panbrello: the pan's offset from Yxy's position (then it advances).
void applyPanbrello(Channel* ch);
inline bool finerVibrato(const Song* song) {
    return song->rules.vibratoOnEveryTickFiner && !(song->impulse && (song->impulse->flags & IMPULSE_OLD_EFFECTS));
}
// With rampByVibrato, the ramp waveform's direction is the vibrato position's
// sign; with halfDepth the depth counts half; without advance the position
// stays where it is.
void applyTremolo(Channel* ch, bool rampByVibrato = false, bool halfDepth = false, bool advance = true);
// One tick of a tremor: silent in its off phase. With `phaseByPhase` each
// phase is counted down from the length the parameter gives when it starts
// (a new parameter reaches the next phase); else the position runs over one
// cycle of the current on and off lengths.
void applyTremor(Channel* ch, bool phaseByPhase = false);
// Channel::tremorPos's bit for a sounding phase (phase by phase).
constexpr uint8_t tremorSounding = 0x80;
void applyAutoVibrato(Channel* ch, const Instrument* ins);
extern const uint8_t vibratoSine[32];

// The shapes of the vibrato's and the tremolo's wave.
enum WaveShape : uint8_t { WAVE_SINE, WAVE_RAMP, WAVE_SQUARE };
// The shape that bits 0 and 1 of a waveform nibble pick: 3 is the square for
// the vibrato and the sine for the tremolo.
constexpr WaveShape vibratoShapes[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SQUARE};
constexpr WaveShape tremoloShapes[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SINE};
// From this waveform nibble on, a new instrument keeps the position.
constexpr uint8_t waveformKeepsPosition = 4;
// The wave's size at a position of -32..31, 0..255: the sine by position & 31,
// the ramp rising over the first half of the cycle and falling over the
// second, the square at 255. The sign (the half of the cycle) is the caller's.
int waveValue(WaveShape shape, int32_t position, bool firstHalf);
// The half is the position's own: 0..31 the first, -32..-1 the second.
inline int waveValue(WaveShape shape, int32_t position) { return waveValue(shape, position, position >= 0); }

// The positions of an oscillator: a cycle of `length` positions, the
// highest of them `highest`.
struct OscillatorCycle {
    int32_t length, highest;
};
constexpr OscillatorCycle waveCycle{64, 31};         // vibrato, tremolo: -32..31
constexpr OscillatorCycle autoVibratoCycle{256, 255}; // 0..255
// One tick's move: the position advances by the speed and wraps into its cycle.
inline void advanceOscillator(Oscillator& o, OscillatorCycle cycle) {
    o.position += o.speed;
    if (o.position > cycle.highest) o.position -= cycle.length;
}
struct EnvelopeShape {
    uint8_t flags;
    uint8_t pointCount;
    const EnvelopePoint* points;
    uint8_t sustainPoint, loopStart, loopEnd;
};
EnvelopeShape volumeEnvelopeShape(const Instrument* ins);
EnvelopeShape panningEnvelopeShape(const Instrument* ins);
void stepEnvelope(Channel* ch, EnvelopePosition& position, const EnvelopeShape& shape, uint8_t flag);
// Back to the first point at `value`; the fraction is left for the first step to set.
void restartEnvelope(EnvelopePosition& position, int32_t value);
// The per-tick increment of an envelope's fraction from one point to the next (0 between points of one tick).
int32_t envelopeSegmentStep(const EnvelopePoint& from, const EnvelopePoint& to);
// Every tick, row tick or not: each envelope that is on and not done takes
// one step; a released note fades by the instrument's fade-out, and without
// a volume envelope it is cut (its envelope value becomes 0).
void stepEnvelopesAndFade(Channel* ch, const Instrument* ins, const PlaybackRules& rules);
// An IT instrument's envelopes (impulseEnvelopes), for a channel's note and
// for one that goes on in the background alike. A note of instrument
// `instrument` (0-based) starts them: at their first points, but an envelope
// that carries goes on where the same instrument's last note left it while
// that note still plays; the fade is full. Each tick then steps them once,
// with the key down or released, and the fade-out once it runs; false once
// the note is over (its fade reached 0, or its volume envelope ended at 0).
void startImpulseNote(ImpulseNoteState& note, const ImpulseInstrument& ins, int instrument);
bool stepImpulseNote(ImpulseNoteState& note, const ImpulseInstrument& ins, bool keyDown);
// The playing note's envelopes back at their first points and its fade full
// again; the key and a running fade-out stay as they are.
void restartImpulseEnvelopes(ImpulseNoteState& note);
// A new note's pan and variations under impulsePanning. The note's pan is
// the channel's own (`before`: its pan before the row, unless that is still
// the last note's own pan, and its surround `surroundBefore` likewise), or
// the sample's default pan, or the instrument's over both, which end the
// surround for the note; then the pitch-pan separation moves it (pan 0..64
// by (note - centre) x separation / 8). A note without pans of its own so
// goes back to the channel's pan and surround. The random volume (by up to the
// instrument's percentage either way, so up to twice the volume) and pan
// (up to its 0..64 either way) are the note's swings. An IT of samples
// alone (`ins` null) has the sample's pan or the channel's.
void startImpulsePan(Song* song, Channel* ch, const ImpulseInstrument* ins, const Sample* sample, int32_t before,
                     uint8_t surroundBefore);
// A uniform random whole number in -range..range from the song's generator
// (0 for a range of 0, which takes no number).
int32_t songRandom(Song* song, int32_t range);
constexpr uint32_t randomSeed = 0x2545F491;
// S77-S7C (x 7..12): the note's volume, pan or pitch envelope off (odd x)
// or on (even x); an envelope off stays where it is. Other x do nothing here.
void switchImpulseEnvelope(ImpulseNoteState& note, int x);
// One tick of one IT envelope: its value at its position, then the position
// moves on; true once it stays at its last point.
bool stepImpulseEnvelope(EnvelopePosition& position, const ImpulseEnvelope& envelope, bool keyDown);

// The hand-off from a channel to its voice.
void updateVoice(Channel* ch, const Sample* sample, Song* song);

// The channels the engine plays: the song's, up to channelLimit.
inline int songChannels(const Song* song) { return song->channelCount < channelLimit ? song->channelCount : channelLimit; }
// The voices a song can use: its channels' pairs, then the background notes'
// (only under newNoteActions). songReset touches no others, so a song that
// has no background notes never brings the rest of Song::voices into memory.
inline int songVoices(const Song* song) { return 2 * songChannels(song) + (song->background ? backgroundVoiceLimit : 0); }

// Background notes (newNoteActions; music/replay/background.cpp).
// A note starts on the channel: the duplicate checks act on the notes of
// the channel (`before`, its state before the cell, and its background
// notes), then the playing note goes to the background by its new note
// action, unless that is a cut; the channel takes the new note's action.
void startNewNote(Song* song, Channel* ch, const Channel& before, const Instrument* instrument, const Sample* sample);
// S70-S76: a past-note action on the channel's background notes, or the
// playing note's new note action.
void noteAction(Song* song, Channel* ch, int action);
// Every tick: each background note's envelopes, fade-out and auto-vibrato
// take their step and its voice follows; a note that has fallen silent is
// freed once its voice has ramped out.
void stepBackgroundNotes(Song* song);
// The channel a voice plays for; -1 none.
int voiceChannel(const Song* song, int voice);

// The playing note stops (pitchTopStopsNote, noteCutStopsNote): the voice
// plays the empty sample until the channel's next note.
inline void stopNote(Channel* ch, Sample*& sample) {
    sample = noSample();
    ch->stopped = 1;
    ch->updateFlags |= UPDATE_TRIGGER;
}
// The lowest period heard under pitchTopStopsNote.
constexpr int64_t stopPeriodFloor = 64;

// Periods and pans that slide without limit are kept within +-driftLimit:
// every value beyond sounds the same (frequency and voice pan are clamped),
// and an endless slide in a looping song can then never overflow.
constexpr int32_t driftLimit = 1 << 22;
inline int32_t boundedDrift(int64_t value) {
    return int32_t(value > driftLimit ? driftLimit : value < -driftLimit ? -driftLimit : value);
}

// A cell's note: 1..noteCount (0 is none, NOTE_KEY_OFF a key-off).
inline bool isNote(uint8_t note) { return note >= 1 && note <= noteCount; }
// The semitones an IT instrument's note-sample table moves the engine's
// note `note` (0-based) by; 0 for the other formats' instruments.
inline int tableTranspose(const Instrument* ins, int note) {
    if (!ins->impulse || note < 0 || note >= noteCount) return 0;
    const int shift = ins->impulse->noteNote[note + impulseNoteOffset] - (note + impulseNoteOffset);
    return shift < -note ? -note : shift; // IT's octave 0 plays as the engine's lowest note
}

// A MOD's finetune nibble (-8..7) in the samples' unit, x 16.
inline int8_t modFinetune(int nibble) { return int8_t((nibble < 8 ? nibble : nibble - 16) * 16); }
// The finetune a note plays with: the channel's under channelFinetune or finetuneComesWithTheNote, else its sample's.
inline int noteFinetune(const Song* song, const Channel* ch, const Sample* sample) {
    return song->rules.channelFinetune || song->rules.finetuneComesWithTheNote ? ch->finetune : sample->finetune;
}

// The period limits a slide meets under amigaPeriodLimits: the Amiga's 113
// and 856 (our periods are 4 x its), or under finetunedPeriodLimits B-3 and
// C-1 of the channel's finetune (x 16), B-3 no higher than 113.
constexpr int32_t amigaLowestPeriod = 113 * 4, amigaHighestPeriod = 856 * 4;
int32_t amigaTopPeriod(int ft);
int32_t amigaBottomPeriod(int ft);
inline int32_t slidUp(const Song* song, const Channel* ch, int32_t period) {
    if (!song->rules.amigaPeriodLimits) return period;
    const int32_t top = song->rules.finetunedPeriodLimits ? amigaTopPeriod(ch->finetune) : amigaLowestPeriod;
    return period < top ? top : period;
}
inline int32_t slidDown(const Song* song, const Channel* ch, int32_t period) {
    if (!song->rules.amigaPeriodLimits) return period;
    const int32_t bottom = song->rules.finetunedPeriodLimits ? amigaBottomPeriod(ch->finetune) : amigaHighestPeriod;
    return period > bottom ? bottom : period;
}

// Volume steps clamp on their own side only: a volume set above 64 (Cxx has
// no clamp) comes down from where it is, and a step up stops at 64.
inline void volumeUp(Channel* ch, int amount) {
    ch->tremorMuted = 0;
    ch->volume = ch->volume + amount > maxVolume ? maxVolume : ch->volume + amount;
    ch->updateFlags |= UPDATE_VOLUME;
}
inline void volumeDown(Channel* ch, int amount) {
    ch->tremorMuted = 0;
    ch->volume = ch->volume - amount < 0 ? 0 : ch->volume - amount;
    ch->updateFlags |= UPDATE_VOLUME;
}
// The volume column's pan slides have no clamp (the voice pan is clamped).
inline void panDrift(Channel* ch, int amount) {
    ch->pan = boundedDrift(int64_t(ch->pan) + amount);
    ch->updateFlags |= UPDATE_PAN;
}
