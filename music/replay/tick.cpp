// The later ticks of a row: envelopes, fade-out, the continuous part of the
// volume column and of the effect (one function per effect, by table), then
// the auto-vibrato and the hand-off. `tick` counts on past `speed` during a
// pattern delay, and the effects that test it see those larger values.
#include "music/replay/replay.h"
#include "music/replay/row.h"

#include <cstdlib>

namespace {
// One channel's working set for one later tick. processTick fills `instrument` and `sample` with
// the placeholders emptyInstrument and noSample(), and processChannel hands both to selectSample
// before an effect reads them. The struct lives on the stack for a single channel, so nothing may
// keep a pointer to it.
struct TickContext {
    Song* song;
    Channel* ch;
    const NoteCell* cell;
    const Instrument* instrument;
    Sample* sample;
};
using TickEffect = void (*)(TickContext& c);

uint8_t hi(const TickContext& c) { return c.cell->effectParam >> 4; }
uint8_t lo(const TickContext& c) { return c.cell->effectParam & 15; }
void noTickAction(TickContext&) {}

// `memory` holds the slide as two nibbles, x up and y down, and the rule decides which wins when
// both are set. With the fine forms 0x35 slides down by 5, without them it slides up by 3. 0xF0
// and 0x0F are not fine forms and slide by 15.
void slideVolume(const Song* song, Channel* ch, uint8_t memory) {
    const int x = memory >> 4, y = memory & 15;
    if (song->rules.volumeSlideFineForms) {
        // The fine forms acted on the row tick; of the others x0 slides up.
        if ((y == 15 && x) || (x == 15 && y)) {
        } else if (y == 0 && x) volumeUp(ch, x);
        else if (y) volumeDown(ch, y);
    } else if (x) volumeUp(ch, x);
    else if (y) volumeDown(ch, y);
    ch->updateFlags |= UPDATE_VOLUME; // in any case
}

constexpr int arpeggioHighestNote = 96; // C-8, after the relative note
// Plays the row's note, the high nibble's note and the low nibble's note in turn, as an offset in
// periodDelta. ch->period itself stays as it is, so the next row goes on from the unshifted pitch.
void arpeggio(TickContext& c) {
    if (!c.cell->effectParam) return;
    int phase = c.song->tick % 3;
    if (c.song->rules.arpeggioCountsDown && c.song->speed > 0) {
        const int left = c.song->speed - c.song->tick % c.song->speed; // the ticks left in the row's repeat
        // The cycle is counted from the end of the row, so the low nibble comes before the high
        // one. At speed 6, tick 1 has left = 5 and phase 2, tick 2 has left = 4 and phase 1, tick
        // 3 has left = 3 and phase 0. Above 16 ticks left the phase holds at 2, and at exactly 16
        // it is 0.
        phase = left > 16 ? 2 : left == 16 ? 0 : left % 3;
    }
    int n = phase == 1 ? hi(c) : phase == 2 ? lo(c) : 0;
    Channel* ch = c.ch;
    if (c.song->rules.arpeggioFromTheNoteBelow) {
        if (n) {
            // The highest note whose period is not below the channel's (notes 0 to 96).
            const int finetune = noteFinetune(c.song, ch, c.sample);
            int note = 0;
            if (c.song->flags & SONG_LINEAR_FREQUENCIES) {
                // Linear periods fall by a fixed amount per semitone, so a division replaces the
                // search that the other branch needs. A channel 40.5 semitones above note 0 gives
                // note 40, and a nibble of 4 then plays note 44 exactly: the half semitone from an
                // earlier slide is not heard in this phase.
                const int32_t below = periodOfNote(c.song, 0, finetune) - ch->period;
                const int32_t notes = below / linearPeriodsPerSemitone;
                note = below <= 0 ? 0 : notes < arpeggioHighestNote ? notes : arpeggioHighestNote;
            } else {
                while (note < arpeggioHighestNote && periodOfNote(c.song, note + 1, finetune) >= ch->period) note++;
            }
            // The sum stops at the highest note: note 90 with a nibble of 10 plays 96, not 100.
            note = note + n < arpeggioHighestNote ? note + n : arpeggioHighestNote;
            const int32_t target = periodOfNote(c.song, note, finetune);
            // A linear period's offset counts the other way (see channelFrequency).
            ch->periodDelta = c.song->flags & SONG_LINEAR_FREQUENCIES ? ch->period - target : target - ch->period;
        }
    } else if (c.song->flags & SONG_LINEAR_FREQUENCIES) ch->periodDelta = n * linearPeriodsPerSemitone;
    else {
        const int finetune = noteFinetune(c.song, ch, c.sample);
        // The offset is the distance between two notes' periods, measured from realNote and not
        // from the present period. After a slide the same distance is therefore added to the slid
        // period.
        ch->periodDelta = periodOfNote(c.song, ch->realNote + n, finetune, c.sample->c4Speed) - periodOfNote(c.song, ch->realNote, finetune, c.sample->c4Speed);
    }
    // Needed in phase 0 too: the offset is then 0, and without the flag the voice would stay on
    // the pitch of the tick before.
    ch->updateFlags |= UPDATE_FREQUENCY;
}
void portaUp(TickContext& c) {
    Channel* ch = c.ch;
    // processChannel has already cleared this, so the line drops an offset made since then, for
    // instance by the volume column. It also runs before the return for fine slides.
    ch->periodDelta = 0;
    if (c.song->rules.pitchSlideFineForms && ch->portaUpMemory >= 0xE0) return; // a fine slide: the row tick's
    int period = ch->period - ch->portaUpMemory * 4;
    if (c.song->rules.pitchTopStopsNote) {
        // Tests for the crossing and not just for the result, so stopNote is called on the tick
        // that takes the period from above zero to zero or less. Later ticks that begin at or
        // below zero do not call it again.
        if (ch->period > 0 && period <= 0) stopNote(ch, c.sample);
        ch->period = slidUp(c.song, c.ch, boundedDrift(period));
    } else {
        // A lower period is a higher pitch, so this is the slide's ceiling. With period 100 and
        // memory 0x10 the step is 64 and the result 36, which becomes 56, or stays 36 where the
        // limit is 1.
        const int top = c.song->rules.linearSlideUpToPeriodOne && (c.song->flags & SONG_LINEAR_FREQUENCIES) ? 1 : 56;
        ch->period = slidUp(c.song, c.ch, period < top ? top : period);
    }
    ch->updateFlags |= UPDATE_FREQUENCY;
}
void portaDown(TickContext& c) {
    Channel* ch = c.ch;
    ch->periodDelta = 0;
    if (c.song->rules.pitchSlideFineForms && ch->portaDownMemory >= 0xE0) return; // a fine slide: the row tick's
    // The sum is made in 64 bits, so a large period cannot overflow before boundedDrift gets it.
    ch->period = slidDown(c.song, c.ch, boundedDrift(int64_t(ch->period) + ch->portaDownMemory * 4)); // no upper limit but the Amiga's
    ch->updateFlags |= UPDATE_FREQUENCY;
}
// The offset that makes the heard period the nearest note's.
int32_t glissandoDelta(const Song* song, const Channel* ch, int finetune) {
    const int32_t p = ch->period;
    if (song->flags & SONG_LINEAR_FREQUENCIES) {
        const int32_t base = linearBasePeriod - finetune / 2, semitone = linearPeriodsPerSemitone, half = semitone / 2;
        // Adding half a semitone before dividing rounds to the nearest note: 2.6 semitones above
        // the base give 3, 2.4 give 2. C++ division truncates toward zero, so the second branch
        // rounds down by hand for a period beyond the base, and the next line turns that negative
        // n into 0.
        int32_t n = (base - p + half) >= 0 ? (base - p + half) / semitone : -((p - base + half - 1) / semitone);
        n = n < 0 ? 0 : n > 119 ? 119 : n;
        return p - (base - semitone * n);
    }
    // Classic periods are not evenly spaced, so the notes are searched. With neighbours 428 and
    // 404 and a p of 420 the distances are 8 and 16, so 428 wins and the offset is 8. The strict
    // comparison keeps the earlier note on a tie.
    int32_t nearest = classicPeriod(0, finetune);
    for (int n = 1; n < 120; n++) {
        const int32_t q = classicPeriod(n, finetune);
        if (std::abs(q - p) < std::abs(nearest - p)) nearest = q;
    }
    return nearest - p;
}
// The step toward the target the way the note's row set; past the target it lands there.
void stepTonePortamentoOneWay(Channel* ch) {
    const int32_t step = ch->portaSpeed * 4;
    if (ch->portaDirection < 0) {
        ch->period -= step;
        // Direction 1 then holds the channel in place: the next tick adds the step, finds the
        // period at or past the target and sets it back. With period 500, target 470 and a step of
        // 20, the ticks give 480, then 470 in place of 460.
        if (ch->period <= ch->portaTarget) ch->period = ch->portaTarget, ch->portaDirection = 1;
    } else if (ch->portaDirection > 0) {
        ch->period += step;
        if (ch->period >= ch->portaTarget) ch->period = ch->portaTarget;
    }
    ch->updateFlags |= UPDATE_FREQUENCY;
}
void tonePorta(TickContext& c) {
    c.ch->periodDelta = 0;
    if (c.song->rules.tonePortaKeepsDirection) stepTonePortamentoOneWay(c.ch);
    else stepTonePortamento(c.ch, c.song->rules.tonePortaTargetUntilReached);
    // Taken after the step because it reads the new period. Just the offset snaps to a note while
    // ch->period keeps its smooth course, so slow slides are not lost to rounding. Under the rule
    // the finetune drops its low three bits: 13 counts as 8.
    if (c.ch->glissandoOn) c.ch->periodDelta = glissandoDelta(c.song, c.ch, c.sample->finetune & (c.song->rules.finetuneInSixteenths ? ~7 : ~0));
}
void vibrato(TickContext& c) {
    if (finerVibrato(c.song)) applyFinerVibrato(c.ch);
    else applyVibrato(c.ch, c.song->rules.vibratoDownFirst, c.song->rules.impulseVibratoWave);
    // Advanced after the offset is applied, so this tick is heard at the position the oscillator
    // had on entry.
    advanceOscillator(c.ch->vibrato, waveCycle);
}
void tonePortaVolumeSlide(TickContext& c) {
    tonePorta(c);
    slideVolume(c.song, c.ch, c.ch->volSlideMemory);
}
void vibratoVolumeSlide(TickContext& c) {
    vibrato(c);
    slideVolume(c.song, c.ch, c.ch->volSlideMemory);
}
void tremolo(TickContext& c) { applyTremolo(c.ch, c.song->rules.tremoloRampFollowsVibrato, c.song->rules.tremoloHalfDepthOnEveryTick); }
void volumeSlide(TickContext& c) { slideVolume(c.song, c.ch, c.ch->volSlideMemory); }

void retrigger(TickContext& c) {
    // The test for zero also guards the modulo. The tick is not taken back to the start of a
    // repeat: with interval 3 and speed 4 a pattern delay brings further hits on ticks 6 and 9.
    if (lo(c) && c.song->tick % lo(c) == 0) c.ch->updateFlags |= UPDATE_TRIGGER | UPDATE_VOLUME | UPDATE_FREQUENCY;
}
void noteCut(TickContext& c) {
    // Equality, not "at or after": a cut tick at or beyond the speed has no effect unless a
    // pattern delay takes `tick` that far.
    if (c.song->tick != lo(c)) return;
    if (c.song->rules.noteCutStopsNote || c.song->rules.instrumentRestartsACutNote) return stopNote(c.ch, c.sample);
    // Here the voice goes on playing silently, so a later volume change makes the note heard
    // again.
    c.ch->volume = 0;
    c.ch->updateFlags |= UPDATE_VOLUME;
}
void noteDelay(TickContext& c) {
    Channel* ch = c.ch;
    const PlaybackRules& rules = c.song->rules;
    if (lo(c) == 0 && rules.noteDelayZeroPlaysAtOnce) return; // no delay: the row's later ticks as they are
    // Within the row's repeat (speed ticks, and S6x's more); a row that no pattern delay repeats has one.
    const int repeat = c.song->rowRepeatTicks;
    // With a repeat of 6 ticks, tick 8 counts as tick 2, so a delay of 2 starts the note again in
    // the repeat. Without the rule 8 is compared as it stands and the note starts once.
    const int tick = rules.noteDelayPerRowRepeat && c.song->speed > 0 && repeat > 0 ? c.song->tick % repeat : c.song->tick;
    if (tick == lo(c)) {
        // A delayed key-off releases the key and then resets the instrument's
        // state as a delayed note does, but starts no note and keeps the pan
        // (also from the volume column).
        const bool keyOff = c.cell->note == NOTE_KEY_OFF && rules.keyOffOnItsTick;
        if (keyOff) releaseKey(ch, c.instrument, rules);
        if (c.song->background && isNote(c.cell->note)) {
            const Channel before = *ch; // the row tick took the cell's note and instrument already, not the playing ones
            startNewNote(c.song, ch, before, c.instrument, c.sample);
        }
        // Saved before resetInstrumentState, which may replace them. A cell without an instrument
        // gets volume and pan back under the rule below, and startImpulsePan needs the pan and
        // surround from before the reset.
        const int32_t volume = ch->volume, pan = ch->pan;
        const uint8_t surround = ch->surround;
        resetInstrumentState(ch, c.sample);
        if (!c.cell->instrument && rules.noteDelayKeepsInstrumentState) {
            ch->volume = volume;
            ch->pan = pan;
        }
        if (rules.noteDelayStepsEnvelopesAtOnce) stepEnvelopesAndFade(ch, c.instrument, rules);
        if (!keyOff && rules.noteDelayRetunesItsNote && !isNote(c.cell->note)) {
            // The cell has no note of its own, so the channel's last note is tuned afresh for the
            // present sample. The order matters: realNote and the finetune go into notePeriod,
            // which the step below copies to the period.
            ch->realNote = uint8_t(ch->note + c.sample->relativeNote + tableTranspose(c.instrument, ch->note));
            if (rules.finetuneComesWithTheNote) ch->finetune = c.sample->finetune;
            ch->notePeriod = periodOfNote(c.song, ch->realNote, noteFinetune(c.song, ch, c.sample), c.sample->c4Speed);
            setExactNote(c.song, ch, c.sample->c4Speed);
        }
        if (!keyOff) {
            ch->period = ch->notePeriod;
            ch->updateFlags |= UPDATE_FREQUENCY;
        }
        // After the reset and the restored volume, so that the volume column has the last word on
        // both.
        if (c.cell->volumeColumn) applyVolumeColumn(ch, c.cell->volumeColumn);
        if (keyOff) ch->pan = pan;
        if (!keyOff) ch->updateFlags |= UPDATE_TRIGGER;
        if (!keyOff && rules.impulseEnvelopes && c.instrument->impulse) {
            ch->keyOff = 0;
            startImpulseNote(ch->impulseNote, *c.instrument->impulse, ch->instrument);
            if (rules.impulsePanning) startImpulsePan(c.song, ch, c.instrument->impulse, c.sample, pan, surround);
            // processChannel stepped the envelopes before this effect ran, for the state that
            // startImpulseNote has just replaced. The new note needs its own step to have levels
            // on its first tick.
            stepEnvelopesAndFade(ch, c.instrument, rules);
        } else if (!keyOff && rules.sampleSustainLoops) {
            // updateVoice picks the sample's sustained form on a trigger only while keyOff is 0,
            // so a note after a released one would otherwise skip its sustain loop.
            ch->keyOff = 0;
            if (rules.impulsePanning && c.song->impulse) startImpulsePan(c.song, ch, nullptr, c.sample, pan, surround);
        }
    } else if (rules.noteDelayLetsVolumeThrough) {
        ch->updateFlags &= uint8_t(~UPDATE_TRIGGER);
    } else {
        // Before and after the delayed start the voice takes no volume or pan change.
        ch->updateFlags &= uint8_t(~(UPDATE_VOLUME | UPDATE_PAN | UPDATE_TRIGGER));
    }
}
// Declared ahead because the table stores its address, while its body reads the finished table.
void extended(TickContext& c);

void globalVolumeSlide(TickContext& c) {
    Song* song = c.song;
    // The memory belongs to the channel or to the whole song, depending on the format. No update
    // flag is raised in this function: processTick compares the global volume after its channel
    // loop and passes a change on.
    uint8_t memory = song->rules.globalVolumeOf128 ? c.ch->globalVolumeSlideMemory : song->globalVolumeSlideMemory;
    if (song->rules.globalVolumeOf128) { // 0..128; x0 up, 0y down (the fine forms were the row tick's)
        const int x = memory >> 4, y = memory & 15, top = 2 * maxVolume;
        if (y == 0 && x) song->globalVolume = song->globalVolume + x > top ? top : song->globalVolume + x;
        else if (x == 0 && y) song->globalVolume = song->globalVolume < y ? 0 : song->globalVolume - y;
        return;
    }
    // With both nibbles set the high one wins here, so 0x35 slides up by 3. In the 0..128 form
    // above, the same byte does nothing.
    if (memory >> 4) song->globalVolume = song->globalVolume + (memory >> 4) > maxVolume ? maxVolume : song->globalVolume + (memory >> 4);
    else if (memory & 15) song->globalVolume = song->globalVolume - (memory & 15) < 0 ? 0 : song->globalVolume - (memory & 15);
}
// Nxy on the later ticks: x0 up by x, 0y down by y (the fine forms are the row tick's).
void channelVolumeSlide(TickContext& c) {
    Channel* ch = c.ch;
    const int x = ch->channelVolumeSlideMemory >> 4, y = ch->channelVolumeSlideMemory & 15;
    if (x == 15 || y == 15) {
        // A nibble of 15 beside a nonzero one marks a fine form, 0xFF included, and leaves at
        // once. 0xF0 and 0x0F go on as plain slides by 15.
        if (!(x == 15 && y == 0) && !(y == 15 && x == 0)) return;
    }
    if (y == 0) ch->channelVolume = uint8_t(ch->channelVolume + x > maxVolume ? maxVolume : ch->channelVolume + x);
    else if (x == 0) ch->channelVolume = uint8_t(ch->channelVolume < y ? 0 : ch->channelVolume - y);
    ch->updateFlags |= UPDATE_VOLUME;
}
void panningSlide(TickContext& c) {
    Channel* ch = c.ch;
    uint8_t memory = ch->panSlideMemory;
    if (c.song->rules.panSlideOf64Steps) {
        const int right = memory >> 4, left = memory & 15;
        // 0xFF is not taken as fine here: it goes on and moves the pan right by 4 * 15 = 60.
        if ((left == 15 && right && right != 15) || (right == 15 && left && left != 15)) return; // fine: the row tick's
        if (right) ch->pan = ch->pan + 4 * right > maxPan ? maxPan : ch->pan + 4 * right;
        else if (left) ch->pan = ch->pan < 4 * left ? 0 : ch->pan - 4 * left;
        // While surround is set updateVoice puts the voice at the centre, so the slide would not
        // be heard without this.
        ch->surround = 0;
        ch->updateFlags |= UPDATE_PAN;
        return;
    }
    if (memory >> 4) ch->pan = ch->pan + (memory >> 4) > maxPan ? maxPan : ch->pan + (memory >> 4);
    else if (memory & 15) ch->pan = ch->pan - (memory & 15) < 0 ? 0 : ch->pan - (memory & 15);
    ch->updateFlags |= UPDATE_PAN;
}

// The result may leave the volume range, as 1 - 16 = -15 does, and retriggerNote clamps it. The
// ratios use integer division: command 6 turns 50 into 33, command 14 turns 33 into 49.
int retriggeredVolume(int v, int command) {
    switch (command) {
    case 1: return v - 1;
    case 2: return v - 2;
    case 3: return v - 4;
    case 4: return v - 8;
    case 5: return v - 16;
    case 6: return v * 2 / 3;
    case 7: return v >> 1;
    case 9: return v + 1;
    case 10: return v + 2;
    case 11: return v + 4;
    case 12: return v + 8;
    case 13: return v + 16;
    case 14: return v * 3 / 2;
    case 15: return v * 2;
    default: return v; // 8: only clamped
    }
}
void multiRetrigger(TickContext& c) {
    Channel* ch = c.ch;
    if (c.song->rules.retriggerNeedsASoundingNote && !(ch->voice && ch->voice->sample)) return;
    // The counting form keeps its count in the channel, so an interval can span rows. The form
    // below starts from the tick number instead: interval 4 at speed 6 hits on tick 4.
    if (c.song->rules.retriggerCountsOn) return countRetrigger(ch);
    if (!ch->retrigInterval || c.song->tick % ch->retrigInterval != 0) return;
    retriggerNote(ch);
}
} // namespace

void countRetrigger(Channel* ch) {
    // The zero test comes first, so an interval of 0 does not move the counter. With interval 3
    // two calls return here and the third retriggers.
    if (!ch->retrigInterval || ++ch->retrigTicks < ch->retrigInterval) return;
    ch->retrigTicks = 0;
    retriggerNote(ch);
}

void retriggerNote(Channel* ch) {
    // Without a command the volume flag stays as it was, and the restarted voice keeps its levels,
    // since handOver copies them.
    if (ch->retrigVolumeCommand) {
        int v = retriggeredVolume(ch->volume, ch->retrigVolumeCommand);
        ch->volume = v < 0 ? 0 : v > maxVolume ? maxVolume : v;
        ch->updateFlags |= UPDATE_VOLUME;
    }
    ch->updateFlags |= UPDATE_TRIGGER;
}

namespace {
void tremor(TickContext& c) {
    // tremorMuted makes updateVoice count the volume as 0 while ch->volume is kept. This form
    // reads tremorPos after applyTremor, the one below before it: there, with tremorOn 3,
    // positions 0 to 2 sound and 3 is silent.
    if (c.song->rules.tremorPhaseByPhase) {
        applyTremor(c.ch, true);
        if (c.song->rules.tremorSilenceStays) c.ch->tremorMuted = !(c.ch->tremorPos & tremorSounding);
        return;
    }
    if (c.song->rules.tremorSilenceStays) c.ch->tremorMuted = c.ch->tremorPos >= c.ch->tremorOn;
    applyTremor(c.ch);
}
void panbrello(TickContext& c) {
    if (c.song->rules.panbrello) applyPanbrello(c.ch);
}
void keyOff(TickContext& c) {
    // The whole parameter byte is compared, not a nibble, so a value beyond the row's last tick
    // releases nothing.
    if (c.song->rules.keyOffOnItsTick && c.song->tick == c.cell->effectParam) releaseKey(c.ch, c.instrument, c.song->rules);
}

// The later ticks' actions by effect number, E effects by their high
// nibble; every letter not named here does nothing after the row tick.
constexpr EffectTable<TickEffect> tickEffectTable() {
    EffectTable<TickEffect> t(noTickAction);
    t.byEffect[EFFECT_ARPEGGIO] = arpeggio;
    t.byEffect[EFFECT_PORTA_UP] = portaUp;
    t.byEffect[EFFECT_PORTA_DOWN] = portaDown;
    t.byEffect[EFFECT_TONE_PORTA] = tonePorta;
    t.byEffect[EFFECT_VIBRATO] = vibrato;
    t.byEffect[EFFECT_FINE_VIBRATO] = vibrato;
    t.byEffect[EFFECT_TONE_PORTA_VOLUME_SLIDE] = tonePortaVolumeSlide;
    t.byEffect[EFFECT_VIBRATO_VOLUME_SLIDE] = vibratoVolumeSlide;
    t.byEffect[EFFECT_TREMOLO] = tremolo;
    t.byEffect[EFFECT_VOLUME_SLIDE] = volumeSlide;
    t.byEffect[EFFECT_EXTENDED] = extended;
    t.byEffect[EFFECT_GLOBAL_VOLUME_SLIDE] = globalVolumeSlide;
    t.byEffect[EFFECT_CHANNEL_VOLUME_SLIDE] = channelVolumeSlide;
    t.byEffect[EFFECT_PANNING_SLIDE] = panningSlide;
    t.byEffect[EFFECT_MULTI_RETRIGGER] = multiRetrigger;
    t.byEffect[EFFECT_TREMOR] = tremor;
    t.byEffect[EFFECT_KEY_OFF] = keyOff;
    t.byEffect[EFFECT_PANBRELLO] = panbrello;
    t.byExtended[EXTENDED_RETRIGGER] = retrigger;
    t.byExtended[EXTENDED_NOTE_CUT] = noteCut;
    t.byExtended[EXTENDED_NOTE_DELAY] = noteDelay;
    return t;
}
constexpr EffectTable<TickEffect> tickEffects = tickEffectTable();

void extended(TickContext& c) { tickEffects.byExtended[hi(c)](c); }

// The later ticks' volume-column actions, by command; the others act on the row tick only.
void noVolumeAction(Channel*, uint8_t) {}
void volumeSlideDown(Channel* ch, uint8_t v) { volumeDown(ch, volumeColumnValue(v)); }
void volumeSlideUp(Channel* ch, uint8_t v) { volumeUp(ch, volumeColumnValue(v)); }
void volumeVibrato(Channel* ch, uint8_t v) {
    // This is the same oscillator the effect column's vibrato uses, so the depth set here remains
    // for it as well.
    ch->vibrato.depth = uint8_t(volumeColumnValue(v)); // also 0
    applyVibrato(ch);
    advanceOscillator(ch->vibrato, waveCycle);
}
void panSlideLeft(Channel* ch, uint8_t v) { panDrift(ch, -volumeColumnValue(v)); }
void panSlideRight(Channel* ch, uint8_t v) { panDrift(ch, volumeColumnValue(v)); }
// The cell's value is not used: speed and target are already in the channel. Passing false keeps
// the target once it is reached.
void volumeTonePorta(Channel* ch, uint8_t) { stepTonePortamento(ch, false); }

constexpr VolumeColumnTable tickVolumeTable() {
    VolumeColumnTable t(noVolumeAction);
    t.byCommand[VOLUME_SLIDE_DOWN] = volumeSlideDown;
    t.byCommand[VOLUME_SLIDE_UP] = volumeSlideUp;
    t.byCommand[VOLUME_VIBRATO] = volumeVibrato;
    t.byCommand[VOLUME_PANNING_SLIDE_LEFT] = panSlideLeft;
    t.byCommand[VOLUME_PANNING_SLIDE_RIGHT] = panSlideRight;
    t.byCommand[VOLUME_TONE_PORTA] = volumeTonePorta;
    return t;
}
constexpr VolumeColumnTable tickVolumeActions = tickVolumeTable();

// The order carries the tick: offsets are cleared, envelopes step, then the volume column and the
// effect act on top, and updateVoice reads the collected flags last. A change to the channel made
// after that call misses this tick's voice.
void processChannel(TickContext& c, bool repeatStart, bool fineRepeat) {
    Channel* ch = c.ch;
    selectSample(c.song, ch, c.instrument, c.sample);
    ch->volumeDelta = 0;
    ch->periodDelta = 0;
    ch->updateFlags = ch->panDelta ? UPDATE_PAN : 0; // the panbrello's offset goes unless it acts again
    ch->panDelta = 0;
    stepEnvelopesAndFade(ch, c.instrument, c.song->rules);
    const uint8_t volumeByte = c.cell->volumeColumn;
    if (volumeColumnCommand(volumeByte) == VOLUME_VIBRATO && finerVibrato(c.song)) { // hx as Hxy, the finer vibrato
        ch->vibrato.depth = uint8_t(volumeColumnValue(volumeByte));
        advanceOscillator(ch->vibrato, waveCycle);
        applyFinerVibrato(ch);
    } else {
        tickVolumeActions.byCommand[volumeColumnCommand(volumeByte)](ch, volumeByte);
    }
    // On the first tick of a repeated row the row's slides take the place of the tick effect.
    if (repeatStart) {
        bool jumpSeen = false;
        RowContext row{c.song, ch, c.cell, c.instrument, c.sample, 0, 0, 0, jumpSeen};
        repeatRowSlides(row);
        c.sample = row.sample;
    } else if (c.cell->effect < EFFECT_LETTERS) {
        tickEffects.byEffect[c.cell->effect](c);
    }
    if (fineRepeat) {
        bool jumpSeen = false;
        RowContext row{c.song, ch, c.cell, c.instrument, c.sample, 0, 0, 0, jumpSeen};
        repeatFineSlides(row);
    }
    // Must follow the effects, because the pitch slides set periodDelta to 0 and would wipe out an
    // offset added before them.
    applyAutoVibrato(ch, c.instrument);
    updateVoice(ch, c.sample, c.song);
}
} // namespace

void processTick(Song* song) {
    const NoteCell* cells = currentRowCells(song);
    if (!cells) return;
    const int count = song->channelCount < channelLimit ? song->channelCount : channelLimit;
    // Kept so that the test after the loop sees whether a channel moved the global volume. Without
    // globalVolumeAtOnce a voice takes the new value at its next volume update.
    const int32_t global = song->globalVolume;
    const bool shared = song->rules.sharedEffectMemory;
    // With 6 ticks per repeat this holds on ticks 6 and 12. The first test guards the modulo
    // against 0.
    const bool repeatTick = song->rowRepeatTicks > 0 && song->tick % song->rowRepeatTicks == 0;
    const bool repeatStart = song->rules.patternDelayRepeatsRowSlides && repeatTick;
    const bool fineRepeat = song->rules.patternDelayRepeatsFineSlides && repeatTick;
    for (int i = 0; i < count; i++) {
        // `cell` may point into one of these local cells, so they must live until processChannel
        // returns. Each resolving step takes the result of the one before it.
        NoteCell resolved;
        const NoteCell* cell = shared ? sharedMemoryCell(&song->channels[i], &cells[i], resolved, false) : &cells[i];
        NoteCell withMemory;
        if (song->rules.volumeColumnSlideMemory) cell = volumeColumnMemoryCell(&song->channels[i], cell, withMemory, false);
        NoteCell delayOne;
        if (song->rules.noteDelayZeroIsOne) cell = noteDelayOneCell(cell, delayOne);
        TickContext c{song, &song->channels[i], cell, &emptyInstrument, noSample()};
        processChannel(c, repeatStart, fineRepeat);
    }
    if (song->globalVolume != global && song->rules.globalVolumeAtOnce) applyGlobalVolume(song, count);
}

void stepTonePortamento(Channel* ch, bool forgetReachedTarget) {
    // Under this rule a target of 0 stands for "none"; without the return the period would slide
    // toward 0.
    if (forgetReachedTarget && ch->portaTarget == 0) return; // reached: nothing to slide to
    int step = ch->portaSpeed * 4;
    if (ch->period < ch->portaTarget) {
        // The step is cut off at the target: period 400, target 430 and speed 10 give 440, which
        // becomes 430.
        ch->period = ch->period + step > ch->portaTarget ? ch->portaTarget : ch->period + step;
    } else if (ch->period > ch->portaTarget) {
        ch->period = ch->period - step < ch->portaTarget ? ch->portaTarget : ch->period - step;
    }
    if (forgetReachedTarget && ch->period == ch->portaTarget) ch->portaTarget = 0;
    ch->updateFlags |= UPDATE_FREQUENCY;
}
