// Volume and panning envelopes: a tick counter walks from point to point;
// the value between points is interpolated with 16 fraction bits. The loop
// test comes before the last-point and sustain tests, so a sustain point
// reached through a loop jump still holds. Both step once per tick, together
// with the fade-out of a released note.
#include "music/replay/replay.h"

EnvelopeShape volumeEnvelopeShape(const Instrument* ins) {
    return {ins->volumeEnvelopeFlags, ins->volumePointCount, ins->volumeEnvelope,
            ins->volumeSustainPoint, ins->volumeLoopStart, ins->volumeLoopEnd};
}

EnvelopeShape panningEnvelopeShape(const Instrument* ins) {
    return {ins->panningEnvelopeFlags, ins->panningPointCount, ins->panningEnvelope,
            ins->panningSustainPoint, ins->panningLoopStart, ins->panningLoopEnd};
}

// frac is left alone, since the step that meets the first point loads it from that point.
void restartEnvelope(EnvelopePosition& e, int32_t value) {
    e.value = value;
    e.point = 0;
    e.tick = 0;
    e.step = 0;
    e.done = 0;
}

// From value 0 at tick 0 to 64 at tick 4 the step is 64 * 65536 / 4, or 16 a tick. Two points on
// the same tick give 0 instead of a division by zero.
int32_t envelopeSegmentStep(const EnvelopePoint& from, const EnvelopePoint& to) {
    const int x0 = from.pointTick, y0 = from.pointValue, x1 = to.pointTick, y1 = to.pointValue;
    return x1 == x0 ? 0 : (y1 - y0) * (1 << envelopeFractionBits) / (x1 - x0);
}

// point is the one being walked towards. With points (0, 0) and (4, 64), five calls give 0, 16,
// 32, 48 and 64, and the last sets done.
void stepEnvelope(Channel* ch, EnvelopePosition& e, const EnvelopeShape& shape, uint8_t flag) {
    const int n = shape.pointCount;
    if (e.point < n) {
        if (e.tick == shape.points[e.point].pointTick) {
            if ((shape.flags & ENVELOPE_LOOP) && e.point == shape.loopEnd) {
                e.point = shape.loopStart;
                e.tick = shape.points[e.point].pointTick;
            }
            const EnvelopePoint& here = shape.points[e.point];
            // Tested before the segment is computed, which reads the point after this one.
            if (e.point == n - 1) {
                e.value = here.pointValue;
                e.done = 1;
                ch->updateFlags |= flag;
                return;
            }
            // The tick is not advanced, so each call meets this point again until the key is
            // released.
            if ((shape.flags & ENVELOPE_SUSTAIN) && e.point == shape.sustainPoint && ch->keyOff == 0) {
                e.value = here.pointValue;
                ch->updateFlags |= flag;
                return;
            }
            e.step = envelopeSegmentStep(here, shape.points[e.point + 1]);
            e.frac = here.pointValue << envelopeFractionBits;
            e.point++;
        } else {
            e.frac += e.step;
        }
    }
    e.value = e.frac >> envelopeFractionBits;
    e.tick++;
    ch->updateFlags |= flag;
}

namespace {
[[gnu::noinline]] void stepImpulseChannel(Channel* ch, const ImpulseInstrument& ins) {
    ImpulseNoteState& note = ch->impulseNote;
    if (!note.playing) return;
    stepImpulseNote(note, ins, !ch->keyOff);
    ch->updateFlags |= UPDATE_VOLUME | UPDATE_PAN | UPDATE_FREQUENCY;
    // The filter's envelope value: -32..32 as -256..256, the top without one.
    const int32_t filter = note.filterEnvelopeOn ? (note.filterEnvelope * 8) >> envelopeFractionBits : 256;
    if (filter != ch->filterEnvelope) {
        ch->filterEnvelope = int16_t(filter);
        ch->updateFlags |= UPDATE_FILTER;
    }
}
} // namespace

void stepEnvelopesAndFade(Channel* ch, const Instrument* ins, const PlaybackRules& rules) {
    if (rules.impulseEnvelopes && ins->impulse) return stepImpulseChannel(ch, *ins->impulse);
    if (ins->volumeEnvelopeFlags & ENVELOPE_ON) {
        if (!ch->volEnv.done) stepEnvelope(ch, ch->volEnv, volumeEnvelopeShape(ins), UPDATE_VOLUME);
    } else if (ch->keyOff && !rules.keyOffZeroesVolume && !rules.keyOffLeavesVolume) {
        ch->volEnv.value = 0;
    }
    if ((ins->panningEnvelopeFlags & ENVELOPE_ON) && !ch->panEnv.done) {
        const int sustain = ins->panningSustainPoint;
        const bool holds = rules.panSustainHoldsForGood && (ins->panningEnvelopeFlags & ENVELOPE_SUSTAIN) && !ch->keyOff && ch->panEnv.point == sustain &&
                           sustain < ins->panningPointCount && ch->panEnv.tick == ins->panningEnvelope[sustain].pointTick &&
                           !((ins->panningEnvelopeFlags & ENVELOPE_LOOP) && sustain == ins->panningLoopEnd);
        stepEnvelope(ch, ch->panEnv, panningEnvelopeShape(ins), UPDATE_PAN);
        if (holds) ch->panEnv.done = 1; // held: no key-off moves it on
    }
    if (ch->keyOff) {
        ch->fadeVolume = ch->fadeVolume > ins->fadeout ? ch->fadeVolume - ins->fadeout : 0;
        ch->updateFlags |= UPDATE_VOLUME;
    }
}

// An IT instrument's envelopes (impulseEnvelopes). Each tick an envelope
// that is on gives the value at its position, then its position moves on by
// one: from past the sustain loop's end back to its start while the key is
// down, else from past the loop's end back to the loop's start; without a
// loop it stays at its last point, and the volume envelope's end starts the
// fade-out. So a loop plays its end point's tick too (one tick more than the
// engine's other envelopes, which jump on the end point's tick).
namespace {
int32_t impulseEnvelopeValue(const ImpulseEnvelope& env, int32_t position) {
    const int last = env.pointCount - 1;
    if (last < 0) return 0;
    if (position >= env.ticks[last]) return int32_t(env.values[last]) * (1 << envelopeFractionBits);
    if (position <= env.ticks[0]) return int32_t(env.values[0]) * (1 << envelopeFractionBits); // a first point after tick 0
    int k = 0;
    while (k < last - 1 && position >= env.ticks[k + 1]) k++;
    const int32_t t0 = env.ticks[k], t1 = env.ticks[k + 1], v0 = env.values[k], v1 = env.values[k + 1];
    if (position <= t0 || t1 <= t0) return v0 * (1 << envelopeFractionBits);
    return v0 * (1 << envelopeFractionBits) + int32_t(int64_t(v1 - v0) * (1 << envelopeFractionBits) * (position - t0) / (t1 - t0));
}
} // namespace

bool stepImpulseEnvelope(EnvelopePosition& e, const ImpulseEnvelope& env, bool keyDown) {
    if (env.pointCount == 0) return true;
    e.frac = impulseEnvelopeValue(env, e.tick);
    e.value = e.frac >> envelopeFractionBits;
    e.tick++;
    if ((env.flags & IMPULSE_ENVELOPE_SUSTAIN_LOOP) && keyDown) {
        if (e.tick > env.ticks[env.sustainEnd]) e.tick = env.ticks[env.sustainStart];
    } else if (env.flags & IMPULSE_ENVELOPE_LOOP) {
        if (e.tick > env.ticks[env.loopEnd]) e.tick = env.ticks[env.loopStart];
    } else if (e.tick > env.ticks[env.pointCount - 1]) {
        e.tick = env.ticks[env.pointCount - 1];
        return true;
    }
    return false;
}

void startImpulseNote(ImpulseNoteState& s, const ImpulseInstrument& ins, int instrument) {
    const bool carries = s.playing && !s.ended && s.instrument == instrument;
    const ImpulseEnvelope* envelopes[3] = {&ins.volume, &ins.pan, &ins.pitch};
    EnvelopePosition* positions[3] = {&s.volume, &s.pan, &s.pitch};
    s.envelopesOn = 0;
    for (int k = 0; k < 3; k++) {
        if (envelopes[k]->flags & ENVELOPE_ON) s.envelopesOn |= uint8_t(1 << k);
        if (!(carries && (envelopes[k]->flags & IMPULSE_ENVELOPE_CARRY))) *positions[k] = EnvelopePosition{};
    }
    s.volume.frac = maxVolume << envelopeFractionBits;
    s.fade = fullFadeVolume;
    s.fading = 0;
    s.released = 0;
    s.playing = 1;
    s.ended = 0;
    s.instrument = uint8_t(instrument);
    s.pitchShift = 0;
    s.filterEnvelope = 0;
    s.filterEnvelopeOn = 0;
}

void restartImpulseEnvelopes(ImpulseNoteState& s) {
    s.volume = s.pan = s.pitch = EnvelopePosition{};
    s.volume.frac = maxVolume << envelopeFractionBits;
    s.fade = fullFadeVolume;
    s.ended = 0;
}

bool stepImpulseNote(ImpulseNoteState& s, const ImpulseInstrument& ins, bool keyDown) {
    // An envelope switched off holds the value it had.
    if ((s.envelopesOn & IMPULSE_VOLUME_ON) && stepImpulseEnvelope(s.volume, ins.volume, keyDown)) {
        s.fading = 1;
        if (s.volume.frac == 0) s.ended = 1;
    }
    if (!keyDown && !s.released) {
        // The release starts the fade-out without a volume envelope or with a looping one.
        s.released = 1;
        if (!(s.envelopesOn & IMPULSE_VOLUME_ON) || (ins.volume.flags & IMPULSE_ENVELOPE_LOOP)) s.fading = 1;
    }
    if (s.envelopesOn & IMPULSE_PAN_ON) stepImpulseEnvelope(s.pan, ins.pan, keyDown);
    if (s.envelopesOn & IMPULSE_PITCH_ON) {
        stepImpulseEnvelope(s.pitch, ins.pitch, keyDown);
        if (ins.pitch.flags & IMPULSE_ENVELOPE_FILTER) {
            s.filterEnvelope = s.pitch.frac;
            s.filterEnvelopeOn = 1;
        } else {
            // A value of 1 is half a semitone: 32 linear periods.
            s.pitchShift = int32_t((int64_t(s.pitch.frac) * 32) >> envelopeFractionBits);
        }
    }
    if (s.fading) {
        const int32_t step = ins.fadeout * (fullFadeVolume / 1024);
        s.fade = s.fade > step ? s.fade - step : 0;
        if (s.fade == 0) s.ended = 1;
    }
    return !s.ended;
}

void switchImpulseEnvelope(ImpulseNoteState& s, int x) {
    if (x < 7 || x > 12) return;
    const uint8_t bit = uint8_t(1 << ((x - 7) / 2));
    if ((x - 7) % 2 == 0) s.envelopesOn &= uint8_t(~bit);
    else s.envelopesOn |= bit;
}

int32_t songRandom(Song* song, int32_t range) {
    if (range <= 0) return 0; // no number taken
    // xorshift32: the same numbers on every build.
    uint32_t x = song->randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    song->randomState = x;
    return int32_t(x % uint32_t(2 * range + 1)) - range;
}

void startImpulsePan(Song* song, Channel* ch, const ImpulseInstrument* instrument, const Sample* sample, int32_t before,
                     uint8_t surroundBefore) {
    static const ImpulseInstrument none = [] {
        ImpulseInstrument i{};
        i.defaultPan = impulseNoPan;
        return i;
    }();
    const ImpulseInstrument& ins = instrument ? *instrument : none;
    ImpulseNoteState& note = ch->impulseNote;
    const bool back = note.notePanned && before == note.notePan;
    const int32_t own = back ? note.channelPan : before;
    const uint8_t ownSurround = back ? note.channelSurround : surroundBefore;
    int32_t pan = own;
    if (sample->panning != sampleWithoutPan) pan = sample->panning;
    if (ins.defaultPan != impulseNoPan) pan = ins.defaultPan >= 64 ? maxPan : ins.defaultPan * 4;
    const bool given = sample->panning != sampleWithoutPan || ins.defaultPan != impulseNoPan;
    // In pans of 0..255: (note - centre) x separation / 8 x 4.
    pan += (ch->note + impulseNoteOffset - ins.pitchPanCentre) * ins.pitchPanSeparation / 2;
    ch->pan = pan < 0 ? 0 : pan > maxPan ? maxPan : pan;
    ch->surround = given ? 0 : ownSurround;
    note.channelPan = int16_t(own);
    note.channelSurround = ownSurround;
    note.notePan = int16_t(ch->pan);
    note.notePanned = given || ch->pan != own;
    note.panSwing = int16_t(songRandom(song, ins.randomPan) * 4);
    note.volumeSwing = int16_t(songRandom(song, ins.randomVolume));
    ch->updateFlags |= UPDATE_PAN | UPDATE_VOLUME;
}
