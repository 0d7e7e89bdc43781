// The row tick: note and instrument of each channel's cell, sample selection,
// volume column, key-off, the envelope and fade step, then the row-tick part
// of the effect (row_effects.cpp), the auto-vibrato and the hand-off.
#include "music/replay/row.h"

#include "music/replay/filter.h"

namespace {
// EDx with x > 0: the cell waits for a later tick.
bool delayed(const NoteCell& cell) {
    return cell.effect == EFFECT_EXTENDED && (cell.effectParam >> 4) == EXTENDED_NOTE_DELAY && (cell.effectParam & 15);
}

// A key-off that waits for a later tick: a delayed key-off note, or Kxx with xx > 0.
bool keyOffLater(const NoteCell& cell) {
    if (cell.effect == EFFECT_KEY_OFF) return cell.effectParam != 0;
    return delayed(cell);
}

// The volume column's volume and pan slides (not the fine ones).
bool slidesLater(uint8_t v) {
    switch (volumeColumnCommand(v)) {
    case VOLUME_SLIDE_DOWN: case VOLUME_SLIDE_UP: case VOLUME_PANNING_SLIDE_LEFT: case VOLUME_PANNING_SLIDE_RIGHT: return true;
    default: return false;
    }
}

// Whether a cell sets or slides the pan (the volume column's or the effect's).
bool setsPan(const NoteCell& cell) {
    const int v = volumeColumnCommand(cell.volumeColumn);
    return v == VOLUME_SET_PANNING || v == VOLUME_PANNING_SLIDE_LEFT || v == VOLUME_PANNING_SLIDE_RIGHT ||
           cell.effect == EFFECT_SET_PANNING || cell.effect == EFFECT_PANNING_SLIDE ||
           (cell.effect == EFFECT_EXTENDED && cell.effectParam >> 4 == EXTENDED_COARSE_PANNING);
}

// The playing voice plays its sample to the end of the loop it is in (or
// of the sample), then the new sample's loop: nothing when it has none.
void swapSample(Channel* ch, const Sample* sample) {
    Voice* v = ch->voice;
    if (!v || !v->sample) return;
    v->nextSample = v->sample == sample ? nullptr : sample;
}

// Whether the instrument a note would play (the cell's, else the
// channel's) has an IT note-sample table that maps the note to no sample.
bool unmappedNote(const Song* song, const Channel* ch, const NoteCell& cell) {
    const int number = cell.instrument ? cell.instrument - 1 : ch->instrument;
    if (!isNote(cell.note) || number >= song->instrumentCount || !song->instruments) return false;
    const ImpulseInstrument* it = song->instruments[number].impulse;
    return it && it->noteSample[cell.note - 1 + impulseNoteOffset] == 0;
}

// The playing voice goes on at once with another sample, from where it is
// (its loop's start past the new sample's loop end; without a loop there,
// it ends).
void takeSample(Channel* ch, const Sample* sample) {
    Voice* v = ch->voice;
    if (!v || !v->sample || v->sample == sample || (sample->sustained && v->sample == sample->sustained)) return;
    // While the key is down a sample with a sustain loop plays its copy (sampleSustainLoops).
    if (sample->sustained && !ch->keyOff && v->position < sample->sustained->length) sample = sample->sustained;
    if (!sample->data || sample->length == 0) {
        v->sample = nullptr;
        return;
    }
    const uint64_t end = uint64_t(sample->loopStart) + sample->loopLength;
    if (v->position >= end) {
        if (sample->loopMode == LOOP_NONE) {
            v->sample = nullptr;
            return;
        }
        v->position = sample->loopStart;
        v->direction = DIRECTION_FORWARD;
    }
    v->sample = sample;
    v->nextSample = nullptr;
}

void processChannel(RowContext& c) {
    Channel* ch = c.ch;
    const NoteCell& written = *c.cell;
    NoteCell withoutInstrument;
    // Instrument mode only: in sample mode a number naming no sample stops the note.
    const bool instrumentMode = c.song->instrumentCount > 0 && c.song->instruments && c.song->instruments[0].impulse;
    if (c.song->rules.missingInstrumentIgnored && instrumentMode && c.cell->instrument)
        ch->missingInstrument = c.cell->instrument > c.song->instrumentCount;
    if (c.song->rules.missingInstrumentIgnored && ch->missingInstrument) {
        // The playing note goes on untouched, and no note starts.
        withoutInstrument = *c.cell;
        withoutInstrument.instrument = 0;
        if (isNote(withoutInstrument.note)) withoutInstrument.note = 0;
        c.cell = &withoutInstrument;
    }
    NoteCell withoutNote;
    if ((c.song->rules.keyOffZeroDropsNote && c.cell->effect == EFFECT_KEY_OFF && c.cell->effectParam == 0 && isNote(c.cell->note)) ||
        (c.song->rules.unmappedNoteIgnored && unmappedNote(c.song, ch, *c.cell))) {
        withoutNote = *c.cell;
        withoutNote.note = 0;
        c.cell = &withoutNote;
    }
    NoteCell withNote;
    if (c.song->rules.instrumentRestartsACutNote && ch->stopped && c.cell->instrument && c.cell->note == 0 && ch->note < noteCount) {
        // The last note, from its start; a tone portamento has nothing to slide from.
        withNote = *c.cell;
        withNote.note = uint8_t(ch->note + 1);
        if (withNote.effect == EFFECT_TONE_PORTA) withNote.effect = withNote.effectParam = 0;
        if (withNote.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE) withNote.effect = EFFECT_VOLUME_SLIDE;
        c.cell = &withNote;
    }
    NoteCell replayed;
    if (c.song->rules.instrumentChangeReplaysNote && c.cell->instrument && written.note == 0 && !ch->stopped && ch->note < noteCount &&
        c.cell->instrument - 1 != ch->instrument && c.cell->instrument <= c.song->instrumentCount && c.song->instruments[c.cell->instrument - 1].impulse &&
        ch->voice && ch->voice->sample) {
        // Another instrument's number alone: the channel's note starts again with it.
        replayed = *c.cell;
        replayed.note = uint8_t(ch->note + 1);
        if (replayed.effect == EFFECT_TONE_PORTA) replayed.effect = replayed.effectParam = 0;
        if (replayed.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE) replayed.effect = EFFECT_VOLUME_SLIDE;
        if (volumeColumnCommand(replayed.volumeColumn) == VOLUME_TONE_PORTA) replayed.volumeColumn = 0;
        c.cell = &replayed;
    }
    NoteCell unslid;
    const bool portaInCell = c.cell->effect == EFFECT_TONE_PORTA || c.cell->effect == EFFECT_TONE_PORTA_VOLUME_SLIDE ||
                             volumeColumnCommand(c.cell->volumeColumn) == VOLUME_TONE_PORTA;
    if (c.song->rules.tonePortaStartsACutNote && ch->stopped && isNote(c.cell->note) && portaInCell) {
        // Nothing to slide from: the note starts as a plain one.
        unslid = *c.cell;
        if (unslid.effect == EFFECT_TONE_PORTA) unslid.effect = unslid.effectParam = 0;
        if (unslid.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE) unslid.effect = EFFECT_VOLUME_SLIDE;
        if (volumeColumnCommand(unslid.volumeColumn) == VOLUME_TONE_PORTA) unslid.volumeColumn = 0;
        c.cell = &unslid;
    }
    NoteCell faded;
    if (c.cell->note == NOTE_FADE) {
        // An IT's note fade starts the fade-out of the playing note and leaves
        // the key down; under the intro's rules it is a key-off.
        faded = *c.cell;
        faded.note = c.song->rules.impulseEnvelopes ? 0 : NOTE_KEY_OFF;
        if (c.song->rules.impulseEnvelopes) ch->impulseNote.fading = 1;
        c.cell = &faded;
    }
    const NoteCell& cell = *c.cell;
    const bool portaRow = cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE ||
                          (c.song->rules.volumeColumnPortaSlides && volumeColumnCommand(cell.volumeColumn) == VOLUME_TONE_PORTA);
    // The channel as its playing note left it, for the new note actions.
    const bool newNote = c.song->background && isNote(cell.note) && !portaRow && !delayed(cell) &&
                         volumeColumnCommand(cell.volumeColumn) != VOLUME_TONE_PORTA; // a portamento to the note starts none
    Channel before;
    if (newNote) before = *ch;
    if (cell.instrument && (!portaRow || c.song->rules.instrumentSwapsPlayingSample || c.song->rules.tonePortaTakesNewSample)) {
        if ((cell.note == NOTE_KEY_OFF && c.song->rules.keyOffKeepsInstrument) ||
            (cell.note == 0 && c.song->rules.instrumentWithoutNoteWaits && !delayed(cell))) {
            ch->nextInstrument = cell.instrument;
        } else {
            ch->instrument = uint8_t(cell.instrument - 1);
            ch->nextInstrument = 0;
            ch->sampleInstrument = 0;
        }
    } else if (ch->nextInstrument && isNote(cell.note) && !portaRow) {
        if (c.song->rules.waitingInstrumentGivesSamplesOnly) ch->sampleInstrument = ch->nextInstrument;
        else ch->instrument = uint8_t(ch->nextInstrument - 1);
        ch->nextInstrument = 0;
    }
    if (isNote(cell.note) && !portaRow) {
        ch->note = uint8_t(cell.note - 1);
        ch->stopped = 0;
    }
    selectSample(c.song, ch, c.instrument, c.sample);
    if (newNote) startNewNote(c.song, ch, before, c.instrument, c.sample);

    c.savedVolume = ch->volume;
    c.savedPeriod = ch->period;
    c.savedPan = ch->pan;

    // The last tremolo offset stays in the volume when the tremolo ends.
    if (ch->lastEffect == EFFECT_TREMOLO && cell.effect != EFFECT_TREMOLO) ch->volume += ch->volumeDelta;
    const bool tremoloHolds = c.song->rules.tremoloHoldsOnRowTick && ch->lastEffect == EFFECT_TREMOLO &&
                              cell.effect == EFFECT_TREMOLO && !cell.instrument && !cell.volumeColumn;
    ch->lastEffect = cell.effect;
    if (!tremoloHolds) ch->volumeDelta = 0;
    ch->updateFlags = ch->panDelta ? UPDATE_PAN : 0; // the panbrello's offset goes unless it acts again
    ch->panDelta = 0;

    if (c.song->rules.channelFinetune) {
        if (cell.instrument) ch->finetune = c.sample->finetune;
        if (cell.effect == EFFECT_EXTENDED && cell.effectParam >> 4 == EXTENDED_SET_FINETUNE) ch->finetune = modFinetune(cell.effectParam & 15);
    }
    if (c.song->rules.finetuneComesWithTheNote && isNote(cell.note) && !portaRow) {
        const bool setFinetune = cell.effect == EFFECT_EXTENDED && cell.effectParam >> 4 == EXTENDED_SET_FINETUNE;
        ch->finetune = setFinetune ? int8_t(((cell.effectParam & 15) - 8) * 16) : c.sample->finetune;
    }
    if (isNote(cell.note)) {
        ch->realNote = uint8_t(cell.note + c.sample->relativeNote - 1 + tableTranspose(c.instrument, cell.note - 1));
        if (cell.note + c.sample->relativeNote - 1 > 118 && !portaRow && c.song->rules.noteAboveRangePlaysNothing)
            c.sample = noSample();
        ch->notePeriod = periodOfNote(c.song, ch->realNote, noteFinetune(c.song, ch, c.sample), c.sample->c4Speed);
        setExactNote(c.song, ch, c.sample->c4Speed);
        if (!portaRow) ch->period = ch->notePeriod;
        ch->updateFlags = UPDATE_TRIGGER;
        if (c.song->rules.retriggerCountsOn) ch->retrigTicks = 0;
    }
    ch->periodDelta = 0;
    ch->updateFlags |= UPDATE_FREQUENCY | UPDATE_VOLUME;

    const PlaybackRules& rules = c.song->rules;
    const bool cut = (cell.note == NOTE_KEY_OFF && rules.noteCutStopsNote) || cell.note == NOTE_CUT;
    if (cut) stopNote(ch, c.sample);
    if (cut && rules.impulseEnvelopes) ch->impulseNote.ended = 1; // no envelope carries on from a cut note
    if (cell.note == NOTE_CUT && rules.instrumentRestartsACutNote) ch->note = noteCount; // no last note to play again
    const bool keyOff = (cell.note == NOTE_KEY_OFF || cell.effect == EFFECT_KEY_OFF) && !cut && !(rules.keyOffOnItsTick && keyOffLater(cell));
    if (keyOff && rules.keyOffBeforeInstrument) releaseKey(ch, c.instrument, rules);
    const uint8_t surroundBefore = ch->surround;
    if (cell.instrument && !(rules.noteDelayLetsVolumeThrough && delayed(cell))) {
        const uint8_t released = ch->keyOff;
        resetInstrumentState(ch, c.sample);
        if (keyOff && rules.keyOffBeforeInstrument) ch->keyOff = 1; // the key stays released
        if (rules.impulseEnvelopes && c.instrument->impulse) ch->keyOff = released; // only a note presses it again
    }
    // An IT instrument's note takes its pan before the volume column may set one.
    if (rules.impulsePanning && c.song->impulse && isNote(cell.note) && !portaRow && !delayed(cell))
        startImpulsePan(c.song, ch, c.instrument->impulse, c.sample, c.savedPan, surroundBefore);
    if (cell.volumeColumn && !(rules.volumeColumnSlidesAfterRowTick && slidesLater(cell.volumeColumn))) {
        const int32_t target = ch->portaTarget;
        applyVolumeColumn(ch, cell.volumeColumn);
        if (volumeColumnCommand(cell.volumeColumn) == VOLUME_VIBRATO && finerVibrato(c.song)) {
            // hx as Hxy's finer vibrato, on every tick; its wave moves before it acts.
            ch->vibratoFine = 0;
            advanceOscillator(ch->vibrato, waveCycle);
            applyFinerVibrato(ch);
        }
        if (rules.tonePortaTargetFromItsNote && target && !isNote(cell.note)) ch->portaTarget = target;
    }
    if (keyOff && !rules.keyOffBeforeInstrument) releaseKey(ch, c.instrument, rules);

    // An IT instrument's envelopes start again with every note but a tone
    // portamento's (which starts them with an instrument number in a song of
    // compatible Gxx).
    const bool compatibleGxx = c.song->impulse && (c.song->impulse->flags & IMPULSE_COMPATIBLE_GXX);
    const bool oldEffects = c.song->impulse && (c.song->impulse->flags & IMPULSE_OLD_EFFECTS);
    const bool impulseNoteStarts = isNote(cell.note) && !delayed(cell) &&
                                   (portaRow || volumeColumnCommand(cell.volumeColumn) == VOLUME_TONE_PORTA
                                        ? cell.instrument && compatibleGxx
                                        : (ch->updateFlags & UPDATE_TRIGGER) != 0);
    if (rules.impulseEnvelopes && c.instrument->impulse && impulseNoteStarts) {
        ch->keyOff = 0;
        startImpulseNote(ch->impulseNote, *c.instrument->impulse, ch->instrument);
    } else if (rules.impulseEnvelopes && c.instrument->impulse && cell.instrument && !isNote(cell.note) && !delayed(cell) &&
               ch->impulseNote.playing && (ch->keyOff || ch->impulseNote.fading) && oldEffects) {
        // With old effects, an instrument number without a note starts a released or fading note's envelopes
        // again at full fade; the key stays released, and a fade runs on.
        restartImpulseEnvelopes(ch->impulseNote);
        if (cell.note == NOTE_KEY_OFF) ch->impulseNote.fading = 0, ch->impulseNote.released = 1; // beside the note off: no fade-out from it
    } else if (rules.sampleSustainLoops && impulseNoteStarts) {
        ch->keyOff = 0; // a note of an IT of samples alone presses the key again too
    }
    // S77-S7C act before the envelopes step: one switched off holds the last tick's value.
    if (rules.impulseEnvelopes && cell.effect == EFFECT_NOTE_ACTION) switchImpulseEnvelope(ch->impulseNote, cell.effectParam);
    stepEnvelopesAndFade(ch, c.instrument, c.song->rules);
    if (c.song->rules.sampleOffsetAccumulates || c.song->rules.offsetKeptForLaterNotes) {
        if (cell.instrument) ch->sampleStart = 0;
        if ((ch->updateFlags & UPDATE_TRIGGER) && cell.effect != EFFECT_SAMPLE_OFFSET) startNoteAt(c, ch->sampleStart);
    }
    // A note that starts takes its instrument's filter settings, and the row's Zxx may change them.
    if (rules.resonantFilter && isNote(cell.note) && !portaRow && (ch->updateFlags & UPDATE_TRIGGER)) takeInstrumentFilter(ch, c.instrument);
    applyRowEffect(c);
    // A pan command makes the pan the channel's own, even one the note's pan equals.
    if (rules.impulsePanning && setsPan(cell)) ch->impulseNote.notePanned = 0;
    applyAutoVibrato(ch, c.instrument);
    if (cell.instrument && c.song->rules.instrumentSwapsPlayingSample && !(ch->updateFlags & UPDATE_TRIGGER)) swapSample(ch, c.sample);
    if (cell.instrument && portaRow && c.song->rules.tonePortaTakesNewSample && !(ch->updateFlags & UPDATE_TRIGGER)) {
        if (c.sample->data && c.sample->length) takeSample(ch, c.sample);
        else stopNote(ch, c.sample); // no sample: the note ramps out
    }
    if (cell.instrument && cell.note == 0 && c.song->rules.instrumentAloneTakesItsSample && !(ch->updateFlags & UPDATE_TRIGGER)) {
        if (c.sample->data && c.sample->length) takeSample(ch, c.sample);
        else stopNote(ch, c.sample); // no sample: the note ramps out
    }
    updateVoice(ch, c.sample, c.song);
}
} // namespace

void releaseKey(Channel* ch, const Instrument* ins, const PlaybackRules& rules) {
    ch->keyOff = 1;
    if (rules.keyOffZeroesVolume && !(ins->volumeEnvelopeFlags & ENVELOPE_ON)) {
        ch->volume = 0;
        ch->updateFlags |= UPDATE_VOLUME;
    }
}

void selectSample(const Song* song, const Channel* ch, const Instrument*& instrument, Sample*& sample) {
    if (ch->instrument >= song->instrumentCount || !song->instruments || ch->stopped) {
        instrument = &emptyInstrument;
        sample = noSample();
        return;
    }
    instrument = &song->instruments[ch->instrument];
    // A note past the map, or a map entry naming no sample of the instrument,
    // plays the empty sample.
    if (ch->sampleInstrument) {
        const Instrument* samples =
            ch->sampleInstrument <= song->instrumentCount ? &song->instruments[ch->sampleInstrument - 1] : &emptyInstrument;
        sample = ch->note < noteCount ? instrumentSample(samples, samples->keymap[ch->note]) : noSample();
        return;
    }
    sample = ch->note < noteCount ? instrumentSample(instrument, instrument->keymap[ch->note]) : noSample();
}

void processRow(Song* song) {
    song->nextOrderPosition = -1;
    song->nextRow = -1;
    song->tempoSlide = 0;
    bool jumpSeen = false;
    const NoteCell* cells = currentRowCells(song);
    if (!cells) return;
    const int count = song->channelCount < channelLimit ? song->channelCount : channelLimit;
    const int32_t global = song->globalVolume;
    if (song->flowOnly) {
        // The effects that steer read nothing of what the rest of the row sets.
        for (uint64_t left = song->flowChannels; left; left &= left - 1) {
            const int i = __builtin_ctzll(left);
            if (i >= count || !steersFlow(cells[i])) continue;
            RowContext c{song, &song->channels[i], &cells[i], &emptyInstrument, noSample(), 0, 0, 0, jumpSeen};
            applyRowEffect(c);
        }
    } else {
        const bool shared = song->rules.sharedEffectMemory;
        for (int i = 0; i < count; i++) {
            NoteCell resolved;
            const NoteCell* cell = shared ? sharedMemoryCell(&song->channels[i], &cells[i], resolved, true) : &cells[i];
            NoteCell withMemory;
            if (song->rules.volumeColumnSlideMemory) cell = volumeColumnMemoryCell(&song->channels[i], cell, withMemory, true);
            NoteCell delayOne;
            if (song->rules.noteDelayZeroIsOne) cell = noteDelayOneCell(cell, delayOne);
            RowContext c{song, &song->channels[i], cell, &emptyInstrument, noSample(), 0, 0, 0, jumpSeen};
            processChannel(c);
        }
    }
    if (song->rules.patternLoopWinsOverBreak && !jumpSeen)
        for (int i = 0; i < count; i++) {
            const NoteCell& cell = cells[i];
            const Channel& ch = song->channels[i];
            if (cell.effect == EFFECT_EXTENDED && cell.effectParam >> 4 == EXTENDED_PATTERN_LOOP && (cell.effectParam & 15) && ch.loopCount &&
                ch.loopRow < patternRows(song, song->orderPosition)) {
                song->nextRow = ch.loopRow; // the loop jumps back within the pattern
                song->nextOrderPosition = -1;
                break;
            }
        }
    const int32_t speed = song->speed > 0 ? song->speed : 1;
    if (song->fineDelayTicks > 0) // each of the row's repeats lasts the fine delay's ticks more
        song->patternDelayTicks = song->patternDelayTicks / speed * (speed + song->fineDelayTicks) + song->fineDelayTicks;
    song->rowRepeatTicks = song->patternDelayTicks > 0 ? speed + song->fineDelayTicks : 0;
    song->fineDelayTicks = 0;
    if (song->globalVolume != global && song->rules.globalVolumeAtOnce) applyGlobalVolume(song, count);
    if (song->rules.breakAfterDelayOneRowFurther && song->patternDelayTicks > 0 && song->nextRow >= 0)
        for (int i = 0; i < count; i++)
            if (cells[i].effect == EFFECT_PATTERN_BREAK) {
                song->nextRow++; // past the pattern's end it plays row 0, as every break does
                break;
            }
}

void applyGlobalVolume(Song* song, int count) {
    for (int i = 0; i < count; i++) {
        song->channels[i].updateFlags = UPDATE_VOLUME;
        updateVoice(&song->channels[i], &emptySample, song);
    }
}

namespace {
// The row tick's volume-column actions, by command.
void noVolumeAction(Channel*, uint8_t) {}
void setVolume(Channel* ch, uint8_t v) {
    if (v > volumeColumnFullVolume) return; // 0x51..0x5F: nothing
    ch->volume = v - volumeColumnZeroVolume;
    ch->tremorMuted = 0;
    ch->updateFlags |= UPDATE_VOLUME;
}
void lowerVolume(Channel* ch, uint8_t v) { volumeDown(ch, volumeColumnValue(v)); }
void raiseVolume(Channel* ch, uint8_t v) { volumeUp(ch, volumeColumnValue(v)); }
void vibratoSpeed(Channel* ch, uint8_t v) { ch->vibrato.speed = uint8_t(volumeColumnValue(v)); }
void vibratoDepth(Channel* ch, uint8_t v) { ch->vibrato.depth = uint8_t(volumeColumnValue(v)); } // it vibrates on later ticks
void setPanning(Channel* ch, uint8_t v) {
    ch->surround = 0;
    ch->pan = volumeColumnValue(v) * 16;
    ch->updateFlags |= UPDATE_PAN;
}
void panLeft(Channel* ch, uint8_t v) { panDrift(ch, -volumeColumnValue(v)); }
void panRight(Channel* ch, uint8_t v) { panDrift(ch, volumeColumnValue(v)); }
// The pitch moves to the row's note at once (its period is set), without a retrigger.
void tonePorta(Channel* ch, uint8_t v) {
    if (volumeColumnValue(v)) ch->portaSpeed = uint8_t(volumeColumnValue(v) * 16);
    ch->portaTarget = ch->notePeriod;
    ch->updateFlags &= uint8_t(~UPDATE_TRIGGER);
}

constexpr VolumeColumnTable rowVolumeTable() {
    VolumeColumnTable t(noVolumeAction);
    for (int command = VOLUME_SET_FIRST; command <= VOLUME_SET_LAST; command++) t.byCommand[command] = setVolume;
    t.byCommand[VOLUME_SLIDE_DOWN] = lowerVolume; // and again on every later tick
    t.byCommand[VOLUME_SLIDE_UP] = raiseVolume; // and again on every later tick
    t.byCommand[VOLUME_FINE_SLIDE_DOWN] = lowerVolume;
    t.byCommand[VOLUME_FINE_SLIDE_UP] = raiseVolume;
    t.byCommand[VOLUME_VIBRATO_SPEED] = vibratoSpeed;
    t.byCommand[VOLUME_VIBRATO] = vibratoDepth;
    t.byCommand[VOLUME_SET_PANNING] = setPanning;
    t.byCommand[VOLUME_PANNING_SLIDE_LEFT] = panLeft;
    t.byCommand[VOLUME_PANNING_SLIDE_RIGHT] = panRight;
    t.byCommand[VOLUME_TONE_PORTA] = tonePorta;
    return t;
}
constexpr VolumeColumnTable rowVolumeActions = rowVolumeTable();
} // namespace

void applyVolumeColumn(Channel* ch, uint8_t v) { rowVolumeActions.byCommand[volumeColumnCommand(v)](ch, v); }

void resetInstrumentState(Channel* ch, const Sample* sample) {
    ch->volume = sample->volume;
    ch->tremorMuted = 0;
    if (sample->panning != sampleWithoutPan) ch->pan = sample->panning, ch->surround = 0;
    restartEnvelope(ch->volEnv, maxVolume);
    restartEnvelope(ch->panEnv, panEnvelopeCentre);
    ch->keyOff = 0;
    ch->fadeVolume = fullFadeVolume;
    ch->autoVibrato.position = 0;
    ch->autoVibrato.sweepPosition = 0;
    if (ch->vibrato.waveform < waveformKeepsPosition) ch->vibrato.position = 0;
    if (ch->tremolo.waveform < waveformKeepsPosition) ch->tremolo.position = 0;
    ch->tremorPos = 0;
    ch->updateFlags |= UPDATE_VOLUME | UPDATE_PAN;
}
