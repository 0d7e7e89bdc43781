// Row-tick actions of the effects, one function per effect, dispatched by
// effect number; E effects by their high nibble. Memories are only set from
// non-zero values unless the comment says otherwise.
#include "music/replay/row.h"

#include "music/replay/filter.h"

namespace {
using RowEffect = void (*)(RowContext& c);

uint8_t hi(const RowContext& c) { return c.cell->effectParam >> 4; }
uint8_t lo(const RowContext& c) { return c.cell->effectParam & 15; }
uint8_t param(const RowContext& c) { return c.cell->effectParam; }
void setIfNonZero(uint8_t& memory, uint8_t value) {
    if (value) memory = value;
}
void noRowAction(RowContext&) {}
} // namespace

void startNoteAt(RowContext& c, uint64_t start) {
    const Sample& s = *c.sample;
    // Past the end a looped sample plays its loop; any other, its last value.
    if (start >= s.length) start = s.loopMode != LOOP_NONE ? s.loopStart : s.length > 0 ? s.length - 1 : 0;
    if (c.ch->voice) c.ch->voice->startOffset = uint32_t(start);
}

namespace {

// Under pitchSlideFineForms, Fx and Ex slide once, on the row tick: x x 4 and x.
int32_t fineSlideAmount(uint8_t memory) { return memory >= 0xF0 ? (memory & 15) * 4 : memory >= 0xE0 ? memory & 15 : 0; }
// Under pitchSlidesShareMemory a non-zero parameter of a pitch slide or tone
// portamento is every one's memory (tone portamento's alone with compatible Gxx).
bool sharesPitchMemory(const RowContext& c) {
    return c.song->rules.pitchSlidesShareMemory && param(c);
}
void rememberPitchSlide(RowContext& c, bool tonePortamento) {
    const bool withPorta = !(c.song->impulse && (c.song->impulse->flags & IMPULSE_COMPATIBLE_GXX));
    if (!tonePortamento || withPorta) c.ch->portaUpMemory = c.ch->portaDownMemory = param(c);
    if (tonePortamento || withPorta) c.ch->portaSpeed = param(c);
}
void portaUp(RowContext& c) {
    if (sharesPitchMemory(c)) rememberPitchSlide(c, false);
    setIfNonZero(c.ch->portaUpMemory, param(c));
    if (!c.song->rules.pitchSlideFineForms || c.ch->portaUpMemory < 0xE0) return;
    const int32_t period = boundedDrift(int64_t(c.ch->period) - fineSlideAmount(c.ch->portaUpMemory));
    if (c.song->rules.pitchTopStopsNote && c.ch->period > 0 && period <= 0) stopNote(c.ch, c.sample);
    c.ch->period = slidUp(c.song, c.ch, period);
}
void portaDown(RowContext& c) {
    if (sharesPitchMemory(c)) rememberPitchSlide(c, false);
    setIfNonZero(c.ch->portaDownMemory, param(c));
    if (!c.song->rules.pitchSlideFineForms || c.ch->portaDownMemory < 0xE0) return;
    c.ch->period = slidDown(c.song, c.ch, boundedDrift(int64_t(c.ch->period) + fineSlideAmount(c.ch->portaDownMemory)));
}
// Under volumeSlideFineForms, the row tick's part of a volume slide: its
// fine forms; the plain ones with a nibble of 15 (F0, 0F), which slide on
// every tick; and all plain ones where they act on the row tick too.
void slideVolumeOnRow(RowContext& c, uint8_t memory) {
    const PlaybackRules& rules = c.song->rules;
    if (!rules.volumeSlideFineForms) return;
    const int x = memory >> 4, y = memory & 15;
    if (y == 15 && x) volumeUp(c.ch, x);
    else if (x == 15 && y) volumeDown(c.ch, y);
    else if (!(rules.volumeSlidesOnRowTick || x == 15 || y == 15)) return;
    else if (y == 0 && x) volumeUp(c.ch, x);
    else if (y) volumeDown(c.ch, y);
}
// The target: the period of the row's note; under the tracker's rules, only
// of a note on this row (the last one is kept otherwise).
void setPortaTarget(RowContext& c) {
    const PlaybackRules& rules = c.song->rules;
    const bool keepsTarget = rules.tonePortaTargetUntilReached || (rules.tonePortaTargetFromItsNote && c.ch->portaTarget);
    if (!keepsTarget || isNote(c.cell->note))
        c.ch->portaTarget = c.ch->notePeriod;
    if (c.song->rules.tonePortaKeepsDirection && isNote(c.cell->note))
        c.ch->portaDirection = int8_t(c.ch->notePeriod < c.ch->period ? -1 : c.ch->notePeriod > c.ch->period ? 1 : 0);
}
void tonePorta(RowContext& c) {
    if (sharesPitchMemory(c)) rememberPitchSlide(c, true);
    setIfNonZero(c.ch->portaSpeed, param(c));
    setPortaTarget(c); // also for 300
    c.ch->updateFlags &= uint8_t(~UPDATE_TRIGGER);
}
// The row tick's vibrato: where it stands, or (finerVibrato) a step as on every tick.
void vibrateOnRow(RowContext& c) {
    if (!finerVibrato(c.song)) return applyVibrato(c.ch, c.song->rules.vibratoDownFirst, c.song->rules.impulseVibratoWave);
    applyFinerVibrato(c.ch);
    advanceOscillator(c.ch->vibrato, waveCycle);
}
void setVibrato(RowContext& c, uint8_t fine) {
    setIfNonZero(c.ch->vibrato.speed, hi(c));
    setIfNonZero(c.ch->vibrato.depth, lo(c));
    c.ch->vibratoFine = fine;
    vibrateOnRow(c);
}
void vibrato(RowContext& c) {
    if (finerVibrato(c.song)) return setVibrato(c, 0);
    setIfNonZero(c.ch->vibrato.speed, hi(c));
    setIfNonZero(c.ch->vibrato.depth, lo(c));
    c.ch->vibratoFine = 0;
    applyVibrato(c.ch, c.song->rules.vibratoDownFirst, c.song->rules.impulseVibratoWave);
}
void fineVibrato(RowContext& c) {
    if (finerVibrato(c.song)) return setVibrato(c, 1);
    vibrato(c);
    c.ch->vibratoFine = 1;
    applyVibrato(c.ch, c.song->rules.vibratoDownFirst, c.song->rules.impulseVibratoWave);
}
void tonePortaVolumeSlide(RowContext& c) {
    setPortaTarget(c);
    setIfNonZero(c.ch->volSlideMemory, param(c));
    slideVolumeOnRow(c, c.ch->volSlideMemory);
    c.ch->updateFlags &= uint8_t(~UPDATE_TRIGGER);
}
void vibratoVolumeSlide(RowContext& c) {
    setIfNonZero(c.ch->volSlideMemory, param(c));
    slideVolumeOnRow(c, c.ch->volSlideMemory);
    if (finerVibrato(c.song)) return vibrateOnRow(c);
    applyVibrato(c.ch, c.song->rules.vibratoDownFirst, c.song->rules.impulseVibratoWave);
}
void tremolo(RowContext& c) {
    setIfNonZero(c.ch->tremolo.speed, hi(c));
    setIfNonZero(c.ch->tremolo.depth, lo(c));
    if (c.song->rules.tremoloHalfDepthOnEveryTick) applyTremolo(c.ch, false, true, false);
}
void setPanning(RowContext& c) {
    c.ch->surround = 0;
    c.ch->pan = param(c); // also 0
    c.ch->updateFlags |= UPDATE_PAN;
}
void sampleOffset(RowContext& c) {
    if (c.song->rules.impulseSampleOffset) {
        if (param(c)) c.ch->offsetMemory = param(c);
        if (!(c.ch->updateFlags & UPDATE_TRIGGER)) return;
        const uint64_t offset = uint64_t(c.ch->highOffset) * 65536 + uint64_t(c.ch->offsetMemory) * 256;
        const bool past = offset >= uint64_t(c.sample->loopStart) + c.sample->loopLength;
        const bool oldEffects = c.song->impulse && (c.song->impulse->flags & IMPULSE_OLD_EFFECTS);
        startNoteAt(c, !past ? offset : oldEffects ? c.sample->length : 0);
        return;
    }
    if (c.song->rules.offsetKeptForLaterNotes) {
        if (param(c)) c.ch->offsetMemory = param(c);
        c.ch->sampleStart = uint32_t(c.ch->offsetMemory) * 256;
        if (c.ch->updateFlags & UPDATE_TRIGGER) startNoteAt(c, c.ch->sampleStart);
        return;
    }
    if (c.song->rules.sampleOffsetAccumulates) {
        if (param(c)) c.ch->offsetMemory = param(c);
        const uint32_t offset = uint32_t(c.ch->offsetMemory) * 256;
        if (c.ch->updateFlags & UPDATE_TRIGGER) {
            startNoteAt(c, c.ch->sampleStart + offset);
            c.ch->sampleStart += 2 * offset;
        } else {
            c.ch->sampleStart += offset;
        }
        return;
    }
    if (!(c.ch->updateFlags & UPDATE_TRIGGER) && c.song->rules.offsetOnlyWithItsNote) return;
    if (param(c)) c.ch->offsetMemory = param(c);
    if (!(c.ch->updateFlags & UPDATE_TRIGGER) && c.song->rules.offsetWithoutNoteOnlyRemembered) return;
    uint64_t offset = uint64_t(c.ch->offsetMemory) * 256;
    if (offset >= uint64_t(c.sample->loopStart) + c.sample->loopLength && c.song->rules.offsetBeyondEndPlaysNothing) {
        if (c.ch->updateFlags & UPDATE_TRIGGER) c.sample = noSample(); // the old note ramps out
    } else if (offset >= uint64_t(c.sample->loopStart) + c.sample->loopLength) {
        // Beyond the loop end: no new note, the playing voice restarts.
        c.ch->updateFlags = uint8_t((c.ch->updateFlags & ~UPDATE_TRIGGER) | UPDATE_REWIND);
    } else if (c.ch->voice) {
        c.ch->voice->startOffset = uint32_t(offset); // waits for the next trigger
    }
}
void volumeSlide(RowContext& c) {
    setIfNonZero(c.ch->volSlideMemory, param(c));
    slideVolumeOnRow(c, c.ch->volSlideMemory);
}
void positionJump(RowContext& c) {
    c.song->nextOrderPosition = param(c) < c.song->songLength ? param(c) : 0;
    c.song->nextRow = 0;
    c.song->loopBreakRow = 0;
    c.jumpSeen = true;
}
void setVolume(RowContext& c) {
    c.ch->volume = param(c); // no clamp: values above 64 stay
    c.ch->tremorMuted = 0;
    c.ch->updateFlags |= UPDATE_VOLUME;
}
void patternBreak(RowContext& c) {
    int row = hi(c) * 10 + lo(c);
    c.song->nextRow = row > 63 ? 0 : row;
    c.song->loopBreakRow = 0;
    if (!c.jumpSeen) c.song->nextOrderPosition = c.song->orderPosition + 1;
    if (c.song->nextOrderPosition >= c.song->songLength) c.song->nextOrderPosition = 0;
}
void speedOrTempo(RowContext& c) {
    if (param(c) == 0 && c.song->rules.speedZeroIgnored) return;
    if (c.song->rules.speedFromLowNibble) {
        if (param(c) & 15) c.song->speed = param(c) & 15;
        return;
    }
    if (c.song->rules.speedCappedAt31) {
        c.song->speed = param(c) < 32 ? param(c) : 31;
        return;
    }
    if (param(c) < 32) c.song->speed = param(c); // also 0
    else if (c.song->rules.tempoFromNextTick) c.song->nextTickBpm = param(c);
    else songSetBpm(c.song, param(c));
}
void globalVolume(RowContext& c) {
    if (c.song->rules.globalVolumeOf128) {
        if (param(c) <= 2 * maxVolume) c.song->globalVolume = param(c); // above 128: nothing
    } else {
        // An IT's Vxx is 0..128: half of it (more is 128).
        const int v = c.song->format == ModuleFormat::it ? (param(c) > 2 * maxVolume ? 2 * maxVolume : param(c)) / 2 : param(c);
        c.song->globalVolume = v > maxVolume ? maxVolume : v;
    }
    c.ch->updateFlags |= UPDATE_VOLUME;
}
void channelVolume(RowContext& c) {
    c.ch->channelVolume = uint8_t(param(c) > maxVolume ? maxVolume : param(c));
    c.ch->updateFlags |= UPDATE_VOLUME;
}
// Nxy: the fine forms (xF up by x, Fy down by y, not F0 or 0F) slide once on the row tick.
void channelVolumeSlide(RowContext& c) {
    Channel* ch = c.ch;
    setIfNonZero(ch->channelVolumeSlideMemory, param(c));
    const int x = ch->channelVolumeSlideMemory >> 4, y = ch->channelVolumeSlideMemory & 15;
    if (y == 15 && x) ch->channelVolume = uint8_t(ch->channelVolume + x > maxVolume ? maxVolume : ch->channelVolume + x);
    else if (x == 15 && y) ch->channelVolume = uint8_t(ch->channelVolume < y ? 0 : ch->channelVolume - y);
    ch->updateFlags |= UPDATE_VOLUME;
}
void globalVolumeSlide(RowContext& c) {
    Song* song = c.song;
    // Under globalVolumeOf128 each channel keeps its own memory, as Impulse Tracker did.
    uint8_t& memory = song->rules.globalVolumeOf128 ? c.ch->globalVolumeSlideMemory : song->globalVolumeSlideMemory;
    setIfNonZero(memory, param(c));
    if (!song->rules.globalVolumeOf128) return;
    // The fine forms, once on the row tick: xF up by x, Fy down by y.
    const int x = memory >> 4, y = memory & 15, top = 2 * maxVolume;
    if (y == 15 && x) song->globalVolume = song->globalVolume + x > top ? top : song->globalVolume + x;
    else if (x == 15 && y) song->globalVolume = song->globalVolume < y ? 0 : song->globalVolume - y;
}

// Lxx: moves the volume envelope to tick x.
void envelopePosition(RowContext& c) {
    const Instrument* ins = c.instrument;
    const int n = ins->volumePointCount < maxEnvelopePoints ? ins->volumePointCount : maxEnvelopePoints;
    if (!(ins->volumeEnvelopeFlags & ENVELOPE_ON) || n < 1) return;
    const EnvelopePoint* points = ins->volumeEnvelope;
    const int x = param(c);
    Channel* ch = c.ch;
    // The table holds maxEnvelopePoints points: the search never looks past the last one;
    // it ends in the last-point case below either way.
    int i = 0;
    while (i < n && i + 1 < maxEnvelopePoints && x > points[i + 1].pointTick) i++;
    EnvelopePosition& e = ch->volEnv;
    e.point = i;
    if (i >= n - 1) {
        e.value = points[n - 1].pointValue;
        e.done = 1;
        return;
    }
    e.done = 0;
    e.tick = x;
    if (x == points[i].pointTick && c.song->rules.envelopePositionReachesItsPoint) {
        e.point = i;
        e.frac = points[i].pointValue << envelopeFractionBits;
        e.value = points[i].pointValue;
        return;
    }
    e.step = envelopeSegmentStep(points[i], points[i + 1]);
    e.frac = (points[i].pointValue << envelopeFractionBits) + e.step * (x - points[i].pointTick);
    e.value = e.frac >> envelopeFractionBits;
    e.point = i + 1;
}
void panningSlide(RowContext& c) {
    Channel* ch = c.ch;
    if (param(c)) ch->panSlideMemory = param(c);
    else if (!c.song->rules.panSlideOf64Steps) return;
    ch->updateFlags |= UPDATE_PAN;
    if (!c.song->rules.panSlideOf64Steps) return;
    // The fine forms, once: the right's x with a left of F, the left's y with a right of F.
    const int right = ch->panSlideMemory >> 4, left = ch->panSlideMemory & 15;
    if (left == 15 && right && right != 15) ch->pan = ch->pan + 4 * right > maxPan ? maxPan : ch->pan + 4 * right;
    else if (right == 15 && left && left != 15) ch->pan = ch->pan < 4 * left ? 0 : ch->pan - 4 * left;
    else return;
    ch->surround = 0;
}
void multiRetrigger(RowContext& c) {
    if (param(c)) {
        c.ch->retrigVolumeCommand = hi(c); // both nibbles together: R05 sets command 0
        c.ch->retrigInterval = lo(c);
    }
    if (c.song->rules.retriggerNeedsASoundingNote && !(c.ch->voice && c.ch->voice->sample)) return;
    if (c.song->rules.retriggerCountsOn && !(c.ch->updateFlags & UPDATE_TRIGGER)) countRetrigger(c.ch);
}
void tremor(RowContext& c) {
    if (param(c)) {
        const bool exact = c.song->rules.tremorOfItsLengths && !(c.song->impulse && (c.song->impulse->flags & IMPULSE_OLD_EFFECTS));
        c.ch->tremorOn = uint8_t(exact ? (hi(c) ? hi(c) : 1) : hi(c) + 1);
        c.ch->tremorOff = uint8_t(exact ? (lo(c) ? lo(c) : 1) : lo(c) + 1);
    }
    if (!c.song->rules.tremorAfterRowTick) applyTremor(c.ch, c.song->rules.tremorPhaseByPhase);
}
void extraFinePorta(RowContext& c) {
    Channel* ch = c.ch;
    if (hi(c) == 1) { // X1y: up
        setIfNonZero(ch->xFineUpMemory, lo(c));
        ch->period = boundedDrift(int64_t(ch->period) - ch->xFineUpMemory);
    } else if (hi(c) == 2) { // X2y: down
        setIfNonZero(ch->xFineDownMemory, lo(c));
        ch->period = boundedDrift(int64_t(ch->period) + ch->xFineDownMemory);
    }
}

// --- E effects, by y = low nibble ---
void finePortaUp(RowContext& c) {
    setIfNonZero(c.ch->finePortaUpMemory, lo(c));
    c.ch->period = slidUp(c.song, c.ch, boundedDrift(int64_t(c.ch->period) - c.ch->finePortaUpMemory * 4));
}
void finePortaDown(RowContext& c) {
    setIfNonZero(c.ch->finePortaDownMemory, lo(c));
    c.ch->period = slidDown(c.song, c.ch, boundedDrift(int64_t(c.ch->period) + c.ch->finePortaDownMemory * 4));
}
void vibratoWaveform(RowContext& c) { c.ch->vibrato.waveform = lo(c); }
void setFinetune(RowContext& c) {
    // Changes the sample record itself, for every later note of it; the
    // shared stand-in for missing samples stays all zero. A MOD's x is its
    // own finetune, -8..7, which its samples keep as x 16.
    if (c.sample == &emptySample || c.song->rules.channelFinetune || c.song->rules.finetuneComesWithTheNote) return; // then the row has set the channel's
    if (c.song->format == ModuleFormat::mod) c.sample->finetune = modFinetune(lo(c));
    else c.sample->finetune = int8_t(lo(c));
    const uint8_t note = c.cell->note;
    if (c.song->rules.finetuneForTheRowsNote && isNote(note)) {
        c.ch->notePeriod = periodOfNote(c.song, c.ch->realNote, c.sample->finetune);
        if (c.ch->updateFlags & UPDATE_TRIGGER) c.ch->period = c.ch->notePeriod;
    }
}
void glissandoControl(RowContext& c) {
    if (c.song->rules.glissando) c.ch->glissandoOn = lo(c) != 0;
}
void patternLoop(RowContext& c) {
    // Under patternLoopShared the song has one loop, kept in the first channel.
    Channel* ch = c.song->rules.patternLoopShared ? &c.song->channels[0] : c.ch;
    if (lo(c) == 0) {
        ch->loopRow = c.song->row;
        return;
    }
    if (ch->loopCount == 0) ch->loopCount = lo(c);
    else ch->loopCount--;
    if (ch->loopCount != 0) {
        c.song->nextRow = ch->loopRow;
        if (c.song->rules.loopRowCarriesOver) c.song->loopBreakRow = ch->loopRow;
        if (c.song->rules.loopStartsAfterADoneLoop && ch->loopRow >= patternRows(c.song, c.song->orderPosition)) {
            c.song->nextRow = 0; // past the pattern's end: the next pattern
            c.song->nextOrderPosition = c.song->orderPosition + 1 < c.song->songLength ? c.song->orderPosition + 1 : 0;
        }
    } else if (c.song->rules.patternLoopShared || c.song->rules.loopStartsAfterADoneLoop) {
        ch->loopRow = c.song->row + 1; // a later loop without its own start begins after this one
    }
}
void tremoloWaveform(RowContext& c) { c.ch->tremolo.waveform = lo(c); }
void coarsePanning(RowContext& c) {
    c.ch->surround = 0;
    c.ch->pan = lo(c) * 16;
    c.ch->updateFlags |= UPDATE_PAN;
}
void fineVolumeUp(RowContext& c) {
    setIfNonZero(c.ch->fineVolSlideMemory, lo(c));
    volumeUp(c.ch, c.ch->fineVolSlideMemory);
}
void fineVolumeDown(RowContext& c) {
    uint8_t& memory = c.song->rules.separateFineVolumeMemories ? c.ch->fineVolDownMemory : c.ch->fineVolSlideMemory;
    setIfNonZero(memory, lo(c));
    volumeDown(c.ch, memory);
}
void retrigger(RowContext& c) {
    // E90 on a row without a note starts the note again at once.
    if (c.song->rules.retriggerZeroOnRowTick && lo(c) == 0 && !isNote(c.cell->note))
        c.ch->updateFlags |= UPDATE_TRIGGER | UPDATE_VOLUME | UPDATE_FREQUENCY;
}
void noteDelay(RowContext& c) {
    // The note waits for tick y; until then the voice keeps the old note.
    if (lo(c) == 0 && c.song->rules.noteDelayZeroPlaysAtOnce) return;
    c.ch->volume = c.savedVolume;
    c.ch->period = c.savedPeriod;
    c.ch->pan = c.savedPan;
    if (c.song->rules.noteDelayLetsVolumeThrough) c.ch->updateFlags &= uint8_t(~UPDATE_TRIGGER);
    else c.ch->updateFlags &= uint8_t(~(UPDATE_VOLUME | UPDATE_PAN | UPDATE_TRIGGER));
}
// Whether a channel left of this one has a pattern delay on the row.
bool earlierPatternDelay(const RowContext& c) {
    const NoteCell* cells = currentRowCells(c.song);
    for (const Channel* ch = c.song->channels; ch < c.ch; ch++) {
        const NoteCell& cell = cells[ch - c.song->channels];
        if (cell.effect == EFFECT_EXTENDED && cell.effectParam >> 4 == EXTENDED_PATTERN_DELAY) return true;
    }
    return false;
}
void patternDelay(RowContext& c) {
    if (c.song->rules.patternDelayZeroCounts && earlierPatternDelay(c)) return;
    if (c.song->rules.firstPatternDelayWins && (c.song->patternDelayTicks > 0 || !lo(c))) return;
    c.song->patternDelayTicks = lo(c) * c.song->speed;
}
void finePatternDelay(RowContext& c) { c.song->fineDelayTicks += lo(c); }
void noteActions(RowContext& c) { noteAction(c.song, c.ch, lo(c)); }
void highOffset(RowContext& c) { c.ch->highOffset = param(c); }
void panbrello(RowContext& c) {
    if (!c.song->rules.panbrello) return;
    setIfNonZero(c.ch->panbrello.speed, hi(c));
    setIfNonZero(c.ch->panbrello.depth, lo(c));
    applyPanbrello(c.ch);
}
void panbrelloWaveform(RowContext& c) {
    if (c.song->rules.panbrello) c.ch->panbrello.waveform = param(c);
}
void soundControl(RowContext& c) {
    if (!c.song->rules.surroundInverted || param(c) > 1 || !(c.song->impulse && (c.song->impulse->flags & IMPULSE_STEREO))) return;
    c.ch->surround = param(c);
    c.ch->updateFlags |= UPDATE_PAN;
}
// T0x, T1x (T00, T10: the channel's last x): the row's tempo slide, which the driver applies on the later ticks.
void tempoSlide(RowContext& c) {
    if (!c.song->rules.tempoSlides) return;
    if (lo(c)) c.ch->tempoSlideMemory = param(c);
    const uint8_t slide = lo(c) ? param(c) : c.ch->tempoSlideMemory;
    c.song->tempoSlide += slide >> 4 ? slide & 15 : -(slide & 15);
}
void setSpeed(RowContext& c) { c.song->speed = param(c); }
void midiMacro(RowContext& c) {
    if (c.song->rules.resonantFilter) runMidiMacro(c.song, c.ch, param(c));
}
void selectMacro(RowContext& c) { c.ch->macroSelect = lo(c); }

void extended(RowContext& c);

// The row-tick actions by effect number, E effects by their high nibble;
// every letter not named here does nothing on the row tick (arpeggio, key off
// and the E effects of later ticks among them).
constexpr EffectTable<RowEffect> rowEffectTable() {
    EffectTable<RowEffect> t(noRowAction);
    t.byEffect[EFFECT_PORTA_UP] = portaUp;
    t.byEffect[EFFECT_PORTA_DOWN] = portaDown;
    t.byEffect[EFFECT_TONE_PORTA] = tonePorta;
    t.byEffect[EFFECT_VIBRATO] = vibrato;
    t.byEffect[EFFECT_FINE_VIBRATO] = fineVibrato;
    t.byEffect[EFFECT_TONE_PORTA_VOLUME_SLIDE] = tonePortaVolumeSlide;
    t.byEffect[EFFECT_VIBRATO_VOLUME_SLIDE] = vibratoVolumeSlide;
    t.byEffect[EFFECT_TREMOLO] = tremolo;
    t.byEffect[EFFECT_SET_PANNING] = setPanning;
    t.byEffect[EFFECT_SAMPLE_OFFSET] = sampleOffset;
    t.byEffect[EFFECT_VOLUME_SLIDE] = volumeSlide;
    t.byEffect[EFFECT_POSITION_JUMP] = positionJump;
    t.byEffect[EFFECT_SET_VOLUME] = setVolume;
    t.byEffect[EFFECT_PATTERN_BREAK] = patternBreak;
    t.byEffect[EFFECT_EXTENDED] = extended;
    t.byEffect[EFFECT_SPEED_TEMPO] = speedOrTempo;
    t.byEffect[EFFECT_GLOBAL_VOLUME] = globalVolume;
    t.byEffect[EFFECT_GLOBAL_VOLUME_SLIDE] = globalVolumeSlide;
    t.byEffect[EFFECT_CHANNEL_VOLUME] = channelVolume;
    t.byEffect[EFFECT_CHANNEL_VOLUME_SLIDE] = channelVolumeSlide;
    t.byEffect[EFFECT_ENVELOPE_POSITION] = envelopePosition;
    t.byEffect[EFFECT_PANNING_SLIDE] = panningSlide;
    t.byEffect[EFFECT_MULTI_RETRIGGER] = multiRetrigger;
    t.byEffect[EFFECT_TREMOR] = tremor;
    t.byEffect[EFFECT_EXTRA_FINE_PORTA] = extraFinePorta;
    t.byEffect[EFFECT_FINE_PATTERN_DELAY] = finePatternDelay;
    t.byEffect[EFFECT_NOTE_ACTION] = noteActions;
    t.byEffect[EFFECT_SET_SPEED] = setSpeed;
    t.byEffect[EFFECT_HIGH_OFFSET] = highOffset;
    t.byEffect[EFFECT_SOUND_CONTROL] = soundControl;
    t.byEffect[EFFECT_PANBRELLO] = panbrello;
    t.byEffect[EFFECT_PANBRELLO_WAVEFORM] = panbrelloWaveform;
    t.byEffect[EFFECT_TEMPO_SLIDE] = tempoSlide;
    t.byEffect[EFFECT_MIDI_MACRO] = midiMacro;
    t.byEffect[EFFECT_SELECT_MACRO] = selectMacro;
    t.byExtended[EXTENDED_FINE_PORTA_UP] = finePortaUp;
    t.byExtended[EXTENDED_FINE_PORTA_DOWN] = finePortaDown;
    t.byExtended[EXTENDED_GLISSANDO] = glissandoControl;
    t.byExtended[EXTENDED_VIBRATO_WAVEFORM] = vibratoWaveform;
    t.byExtended[EXTENDED_SET_FINETUNE] = setFinetune;
    t.byExtended[EXTENDED_PATTERN_LOOP] = patternLoop;
    t.byExtended[EXTENDED_TREMOLO_WAVEFORM] = tremoloWaveform;
    t.byExtended[EXTENDED_COARSE_PANNING] = coarsePanning;
    t.byExtended[EXTENDED_FINE_VOLUME_UP] = fineVolumeUp;
    t.byExtended[EXTENDED_FINE_VOLUME_DOWN] = fineVolumeDown;
    t.byExtended[EXTENDED_NOTE_DELAY] = noteDelay;
    t.byExtended[EXTENDED_PATTERN_DELAY] = patternDelay;
    t.byExtended[EXTENDED_RETRIGGER] = retrigger;
    return t;
}
constexpr EffectTable<RowEffect> rowEffects = rowEffectTable();

void extended(RowContext& c) { rowEffects.byExtended[hi(c)](c); }
} // namespace

void repeatRowSlides(RowContext& c) {
    switch (c.cell->effect) {
    case EFFECT_VOLUME_SLIDE: return volumeSlide(c);
    case EFFECT_TONE_PORTA_VOLUME_SLIDE: case EFFECT_VIBRATO_VOLUME_SLIDE: return slideVolumeOnRow(c, c.ch->volSlideMemory);
    case EFFECT_PORTA_UP: return portaUp(c);
    case EFFECT_PORTA_DOWN: return portaDown(c);
    default: return;
    }
}

void repeatFineSlides(RowContext& c) {
    if (c.cell->effect != EFFECT_EXTENDED) return;
    switch (hi(c)) {
    case EXTENDED_FINE_PORTA_UP: case EXTENDED_FINE_PORTA_DOWN: case EXTENDED_FINE_VOLUME_UP: case EXTENDED_FINE_VOLUME_DOWN:
        return extended(c);
    default: return;
    }
}

void applyRowEffect(RowContext& c) {
    if (c.cell->effect < EFFECT_LETTERS) rowEffects.byEffect[c.cell->effect](c);
}
