// The one hand-off from a channel to its voice: the channel's update flags
// say what changed this tick. Voice volume = global x envelope x channel
// volume x fade, scaled by 255 / 2^35 (127 at full scale); the step is the
// frequency / the song's rate with 32 fraction bits, the frequency at least
// minimumFrequency.
#include "music/replay/replay.h"

#include "music/replay/filter.h"

#include <cmath>
#include <cstdlib>

namespace {
// 2^35: the product of global volume, envelope, channel volume and fade, each
// at its top (64 x 64 x 65536), times 128.
constexpr double volumeProductScale = 34359738368.0;
constexpr int64_t minimumFrequency = 100; // Hz

void applyPan(Voice* v, const PlaybackRules& rules) {
    if (rules.linearVoiceVolume) {
        v->volumeLeft = int32_t(std::lrint(double(v->exactVolume) * double(maxVoiceVolume - v->pan) / maxVoiceVolume));
        v->volumeRight = int32_t(std::lrint(double(v->exactVolume) * double(v->pan) / maxVoiceVolume));
        return;
    }
    v->volumeLeft = v->volume * (maxVoiceVolume - v->pan) / maxVoiceVolume;
    v->volumeRight = v->volume * v->pan / maxVoiceVolume;
}

// A note starts while the voice still sounds: the voice is copied into its
// partner of the pair, the channel moves to the copy (which starts the new
// note) and the old voice keeps playing with targets 0, so it ramps out.
Voice* handOver(Song* song, Channel* ch, Voice* v) {
    const int channels = songChannels(song);
    int partner = v->index < channels ? v->index + channels : v->index - channels;
    Voice* copy = &song->voices[partner];
    *copy = *v;
    copy->index = partner;
    v->volume = 0;
    v->exactVolume = 0;
    v->volumeLeft = 0;
    v->volumeRight = 0;
    ch->voice = copy;
    return copy;
}
} // namespace

// An IT's further volumes: the channel's (0..64) and, in instrument mode,
// the instrument's global volume (0..128).
double impulseVolume(const Song* song, const Channel* ch) {
    double v = double(ch->channelVolume) / maxVolume;
    if (ch->instrument < song->instrumentCount && song->instruments[ch->instrument].impulse)
        v *= double(song->instruments[ch->instrument].impulse->globalVolume) / 128.0;
    return v;
}

namespace {
// The key is released: the voice goes on from where it is in the sample
// itself, forward unless it turns in a ping-pong loop.
[[gnu::noinline]] void releaseSustain(Voice* v) {
    v->sample = v->sample->released;
    if (v->sample->loopMode != LOOP_PINGPONG) v->direction = DIRECTION_FORWARD;
}

// An IT instrument's note (impulseEnvelopes): the volume envelope's value
// with its fraction and the fade as it stands; the pan envelope's -32..32
// moves the pan up to the nearer side.
[[gnu::noinline]] void impulseNoteLevels(const Song* song, const Channel* ch, Voice* v, uint8_t flags) {
    const ImpulseNoteState& note = ch->impulseNote;
    if (flags & UPDATE_VOLUME) {
        const double envelope = double(note.volume.frac) / double(1 << envelopeFractionBits);
        double volume = ch->tremorMuted ? 0 : double(ch->volume + ch->volumeDelta);
        if (note.volumeSwing) volume = volume * (100 + note.volumeSwing) / 100; // up to twice full, as the peers play it
        const double global = song->rules.globalVolumeOf128 ? song->globalVolume * 0.5 : double(song->globalVolume);
        double exact = global * envelope * volume * double(note.fade) * double(maxVoiceVolume) / volumeProductScale;
        exact *= impulseVolume(song, ch);
        v->volume = int32_t(std::trunc(exact));
        v->exactVolume = float(exact);
    }
    if (flags & UPDATE_PAN) {
        const int32_t swung = ch->pan + note.panSwing + ch->panDelta;
        const double pan = swung < 0 ? 0 : swung > maxPan ? maxPan : swung;
        const double room = pan < panCentre ? pan : maxPan + 1 - pan;
        const double q = std::lrint(pan + double(note.pan.frac) / double(32 << envelopeFractionBits) * room);
        v->pan = int32_t(q < 0 ? 0 : q > maxPan ? maxPan : q);
    }
}
} // namespace

void updateVoice(Channel* ch, const Sample* sample, Song* song) {
    Voice* v = ch->voice;
    if (!v) return;
    // A classic period of 0 has no frequency; a linear period's offset may cancel it (an arpeggio an octave down).
    if (int64_t(ch->period) + ch->periodDelta == 0 &&
        !(ch->periodDelta && (song->flags & SONG_LINEAR_FREQUENCIES) && song->rules.arpeggioFromTheNoteBelow))
        ch->updateFlags &= uint8_t(~UPDATE_FREQUENCY);
    const uint8_t flags = ch->updateFlags;

    if (flags & UPDATE_TRIGGER) {
        if (v->sample) v = handOver(song, ch, v);
        v->sample = sample;
        v->nextSample = nullptr;
        if (uint64_t(v->startOffset) >= uint64_t(sample->loopStart) + sample->loopLength) v->startOffset = 0;
        if (song->rules.sampleSustainLoops && sample->sustained && !ch->keyOff && v->startOffset < sample->sustained->length)
            v->sample = sample->sustained;
        v->position = v->startOffset;
        v->positionFraction = 0;
        v->direction = DIRECTION_FORWARD;
        v->startOffset = 0;
        v->currentLeft = 0;
        v->currentRight = 0;
        v->rampFramesLeft = 0;
        v->filterY1 = v->filterY2 = 0;
        v->filterRightY1 = v->filterRightY2 = 0;
    }
    if ((flags & (UPDATE_TRIGGER | UPDATE_FILTER)) && song->rules.resonantFilter) updateVoiceFilter(ch, v, song, flags & UPDATE_TRIGGER);
    if (song->rules.sampleSustainLoops && ch->keyOff && v->sample && v->sample->released) releaseSustain(v);
    if (song->rules.impulseEnvelopes && ch->impulseNote.playing) {
        impulseNoteLevels(song, ch, v, flags);
    } else {
        if (flags & UPDATE_VOLUME) {
            float first = float(ch->volEnv.value * (ch->tremorMuted ? 0 : ch->volume + ch->volumeDelta));
            float g = float(double(first) * double(ch->fadeVolume));
            const double global = song->rules.globalVolumeOf128 ? song->globalVolume * 0.5 : double(song->globalVolume);
            double exact = global * double(g) * double(maxVoiceVolume) / volumeProductScale;
            if (song->impulse) exact *= impulseVolume(song, ch);
            v->volume = int32_t(std::trunc(exact));
            v->exactVolume = float(exact);
        }
        if (flags & UPDATE_PAN) {
            int64_t pan = ch->pan;
            if (ch->panDelta) pan = pan + ch->panDelta < 0 ? 0 : pan + ch->panDelta > maxPan ? maxPan : pan + ch->panDelta; // the panbrello
            int64_t q = pan + int64_t(ch->panEnv.value - panEnvelopeCentre) * ((panCentre - std::llabs(pan - panCentre)) / 32);
            v->pan = int32_t(q < 0 ? 0 : q > maxPan ? maxPan : q);
        }
    }
    // An IT's pan separation narrows the pan toward the centre.
    if ((flags & UPDATE_PAN) && song->rules.impulsePanning && song->impulse->panSeparation < 128)
        v->pan = panCentre + (v->pan - panCentre) * song->impulse->panSeparation / 128;
    if ((flags & UPDATE_PAN) && ch->surround) v->pan = panCentre;
    // The sides from the volume and the pan as they now are: once, however many of the two changed.
    if (flags & (UPDATE_VOLUME | UPDATE_PAN)) {
        applyPan(v, song->rules);
        if (ch->surround) v->volumeRight = -v->volumeRight; // surround: the right side inverted
    }
    if ((flags & UPDATE_FREQUENCY) && song->rules.voiceFrequencyFraction) {
        double f = channelExactFrequency(song, ch);
        if (f < double(minimumFrequency)) f = double(minimumFrequency);
        const int64_t rate = song->rate, whole = int64_t(f);
        v->stepWhole = uint32_t(whole / rate);
        v->stepFraction = uint32_t((double(whole % rate) + (f - double(whole))) * 0x1p32 / double(rate));
    } else if (flags & UPDATE_FREQUENCY) {
        int64_t f = channelFrequency(song, ch);
        if (f < minimumFrequency) f = minimumFrequency;
        const int64_t rate = song->rate;
        v->stepWhole = uint32_t(f / rate);
        v->stepFraction = uint32_t((uint64_t(f % rate) << 32) / uint64_t(rate));
    }
    if (flags & UPDATE_REWIND) {
        // Back to the sample's start, playing forward: a voice turned backward
        // in a ping-pong loop would otherwise turn again at the loop start.
        v->position = 0;
        v->positionFraction = 0;
        v->direction = DIRECTION_FORWARD;
        v->startOffset = 0;
    }
}
