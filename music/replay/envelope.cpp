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

void restartEnvelope(EnvelopePosition& e, int32_t value) {
    e.value = value;
    e.point = 0;
    e.tick = 0;
    e.step = 0;
    e.done = 0;
}

int32_t envelopeSegmentStep(const EnvelopePoint& from, const EnvelopePoint& to) {
    const int x0 = from.pointTick, y0 = from.pointValue, x1 = to.pointTick, y1 = to.pointValue;
    return x1 == x0 ? 0 : (y1 - y0) * (1 << envelopeFractionBits) / (x1 - x0);
}

void stepEnvelope(Channel* ch, EnvelopePosition& e, const EnvelopeShape& shape, uint8_t flag) {
    const int n = shape.pointCount;
    if (e.point < n) {
        if (e.tick == shape.points[e.point].pointTick) {
            if ((shape.flags & ENVELOPE_LOOP) && e.point == shape.loopEnd) {
                e.point = shape.loopStart;
                e.tick = shape.points[e.point].pointTick;
            }
            const EnvelopePoint& here = shape.points[e.point];
            if (e.point == n - 1) {
                e.value = here.pointValue;
                e.done = 1;
                ch->updateFlags |= flag;
                return;
            }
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

void stepEnvelopesAndFade(Channel* ch, const Instrument* ins, const PlaybackRules& rules) {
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
