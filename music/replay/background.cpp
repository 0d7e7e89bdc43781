// Background notes: under newNoteActions a channel's playing note need not
// end when its next note starts. By its new note action (its instrument's,
// or S73-S76's) it is cut (ramped out as in every other format), plays on,
// has its key released or fades out, in a voice of the background pool with
// a copy of the channel's state as it was. The duplicate checks of an
// instrument (same note, same sample or same instrument, all of the same
// instrument) cut, release or fade the channel's earlier notes first, and
// S70-S72 do that to all of them. A background note takes the same steps a
// channel's note does on every tick (envelopes and fade-out, auto-vibrato,
// the hand-off to its voice) and is freed once it is silent: its fade-out
// at 0, its volume envelope ended at 0, its sample ended (an IT
// instrument's note keeps its envelopes and fade in Channel::impulseNote).
#include "music/replay/replay.h"

namespace {
// S7x's x: what it does.
// S70-S72 act as the duplicate actions of the same numbers.
enum : uint8_t {
    PAST_NOTES_CUT = DUPLICATE_CUT, PAST_NOTES_OFF = DUPLICATE_NOTE_OFF, PAST_NOTES_FADE = DUPLICATE_FADE, // S70-S72
    SET_NNA_CUT, SET_NNA_CONTINUE, SET_NNA_OFF, SET_NNA_FADE, // S73-S76
};

Voice* poolVoice(Song* song, int slot) { return &song->voices[2 * songChannels(song) + slot]; }

// The instrument whose note it is: an IT instrument's note names it (a
// delayed note has taken the channel's instrument number before its tick).
const Instrument* noteInstrument(const Song* song, const Channel& state) {
    if (song->rules.impulseEnvelopes && state.impulseNote.playing && state.impulseNote.instrument < song->instrumentCount)
        return &song->instruments[state.impulseNote.instrument];
    const Instrument* instrument;
    Sample* sample;
    selectSample(song, &state, instrument, sample);
    return instrument;
}

// A cut, a key-off or a fade-out (DUPLICATE_CUT, _NOTE_OFF, _FADE: the
// duplicate actions, and those of S70-S72 by the same numbers).
void act(const Song* song, Channel& state, int action) {
    switch (action) {
    case DUPLICATE_CUT: // silent at once: the voice ramps out and is freed
        state.fadeVolume = 0;
        state.impulseNote.fade = 0;
        state.impulseNote.ended = 1;
        break;
    case DUPLICATE_NOTE_OFF: releaseKey(&state, noteInstrument(song, state), song->rules); break;
    case DUPLICATE_FADE: state.impulseNote.fading = 1; break; // by the instrument's fade-out (a sample alone has none)
    default: break;
    }
    state.updateFlags |= UPDATE_VOLUME;
}

// Whether an earlier note `old` of the channel is a duplicate of its new
// one, by the duplicate check of the old note's instrument.
bool duplicate(const Song* song, const Channel& old, const Channel& now, const Instrument* newInstrument, const Sample* sample) {
    const Instrument* instrument = noteInstrument(song, old);
    if (!instrument->impulse || instrument != newInstrument) return false;
    switch (instrument->impulse->duplicateCheck) {
    case DUPLICATE_NOTE: return old.playingNote == now.note;
    case DUPLICATE_SAMPLE: return old.voice && old.voice->sample == sample;
    case DUPLICATE_INSTRUMENT: return true;
    default: return false;
    }
}

int duplicateAction(const Song* song, const Channel& old) { return noteInstrument(song, old)->impulse->duplicateAction; }

void setSpan(Song* song, int span) {
    song->backgroundSpan = span;
    song->mixedVoices = 2 * songChannels(song) + span;
}

// A free slot, or, when every one plays, the quietest note's (of equally
// quiet ones the oldest), whose voice stops at once.
int takeSlot(Song* song) {
    BackgroundNote* notes = song->background;
    int chosen = 0;
    float quietest = 0;
    for (int k = 0; k < backgroundVoiceLimit; k++) {
        if (!notes[k].state.voice) return k;
        const float level = notes[k].state.voice->exactVolume; // the engine's, muted or not
        if (k == 0 || level < quietest || (level == quietest && int32_t(notes[k].started - notes[chosen].started) < 0)) {
            quietest = level;
            chosen = k;
        }
    }
    notes[chosen].state.voice->sample = nullptr;
    return chosen;
}

void release(BackgroundNote& note) {
    note.state.voice->sample = nullptr;
    note.state.voice = nullptr;
}

// Whether a note can no longer be heard: the voice's targets then stay 0.
bool silent(const Song* song, const Channel& state, const Instrument* instrument) {
    if (state.fadeVolume == 0 || state.volume == 0 || state.channelVolume == 0) return true;
    if (song->rules.impulseEnvelopes && state.impulseNote.playing) return state.impulseNote.ended;
    return (instrument->volumeEnvelopeFlags & ENVELOPE_ON) && state.volEnv.done && state.volEnv.value == 0;
}
} // namespace

void startNewNote(Song* song, Channel* ch, const Channel& before, const Instrument* instrument, const Sample* sample) {
    const int channel = int(ch - song->channels);
    for (int k = 0; k < song->backgroundSpan; k++) {
        BackgroundNote& note = song->background[k];
        if (note.state.voice && note.channel == channel && duplicate(song, note.state, *ch, instrument, sample))
            act(song, note.state, duplicateAction(song, note.state));
    }
    const uint8_t nextAction = instrument->impulse ? instrument->impulse->newNoteAction : uint8_t(NNA_CUT);
    Voice* v = ch->voice;
    const bool sounding = v && v->sample && v->sample->length > 0 && v->exactVolume > 0 && !before.stopped;
    int dca = -1;
    if (sounding && duplicate(song, before, *ch, instrument, sample)) dca = duplicateAction(song, before);
    ch->playingNote = ch->note;
    if (!sounding || before.newNoteAction == NNA_CUT || dca == DUPLICATE_CUT) {
        ch->newNoteAction = nextAction; // the hand-off ramps the old note out
        return;
    }
    const int slot = takeSlot(song);
    BackgroundNote& note = song->background[slot];
    Voice* moved = poolVoice(song, slot);
    const int32_t index = moved->index;
    *moved = *v;
    moved->index = index;
    note.state = before;
    note.state.voice = moved;
    note.channel = int16_t(channel);
    note.started = song->backgroundSerial++;
    if (slot >= song->backgroundSpan) setSpan(song, slot + 1);
    switch (before.newNoteAction) {
    case NNA_OFF: act(song, note.state, DUPLICATE_NOTE_OFF); break;
    case NNA_FADE: act(song, note.state, DUPLICATE_FADE); break;
    default: break;
    }
    if (dca >= 0) act(song, note.state, dca);
    // The channel's voice starts the new note from silence.
    v->sample = nullptr;
    ch->newNoteAction = nextAction;
}

void noteAction(Song* song, Channel* ch, int action) {
    switch (action) {
    case PAST_NOTES_CUT:
    case PAST_NOTES_OFF:
    case PAST_NOTES_FADE: {
        if (!song->background) return;
        const int channel = int(ch - song->channels);
        for (int k = 0; k < song->backgroundSpan; k++)
            if (song->background[k].state.voice && song->background[k].channel == channel) act(song, song->background[k].state, action);
        return;
    }
    case SET_NNA_CUT: ch->newNoteAction = NNA_CUT; return;
    case SET_NNA_CONTINUE: ch->newNoteAction = NNA_CONTINUE; return;
    case SET_NNA_OFF: ch->newNoteAction = NNA_OFF; return;
    case SET_NNA_FADE: ch->newNoteAction = NNA_FADE; return;
    default: return;
    }
}

void stepBackgroundNotes(Song* song) {
    int span = 0;
    for (int k = 0; k < song->backgroundSpan; k++) {
        BackgroundNote& note = song->background[k];
        Channel& state = note.state;
        Voice* v = state.voice;
        if (!v) continue;
        if (!v->sample) { // its sample ended
            release(note);
            continue;
        }
        const Instrument* instrument = noteInstrument(song, state);
        Sample* sample = noSample(); // no note starts here
        state.volumeDelta = 0;
        state.periodDelta = 0;
        state.updateFlags = UPDATE_VOLUME; // the song's global volume may have moved
        stepEnvelopesAndFade(&state, instrument, song->rules);
        applyAutoVibrato(&state, instrument);
        state.updateFlags &= uint8_t(~UPDATE_TRIGGER);
        updateVoice(&state, sample, song);
        if (silent(song, state, instrument) && v->rampFramesLeft == 0 && v->currentLeft == 0 && v->currentRight == 0 && v->volumeLeft == 0 &&
            v->volumeRight == 0) {
            release(note);
            continue;
        }
        span = k + 1;
    }
    if (span != song->backgroundSpan) setSpan(song, span);
}

int voiceChannel(const Song* song, int voice) {
    const int channels = songChannels(song);
    if (voice < channels) return voice;
    if (voice < 2 * channels) return voice - channels;
    const int slot = voice - 2 * channels;
    if (!song->background || slot >= song->backgroundSpan || !song->background[slot].state.voice) return -1;
    return song->background[slot].channel;
}
