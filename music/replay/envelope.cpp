// Volume and panning envelopes: a tick counter walks from point to point;
// the value between points is interpolated with 16 fraction bits. The loop
// test comes before the last-point and sustain tests, so a sustain point
// reached through a loop jump still holds. Both step once per tick, together
// with the fade-out of a released note.
#include "music/replay/replay.h"

EnvelopeState volumeEnvelopeState(Channel* ch) {
    return {ch->volEnvTick, ch->volEnvPoint, ch->volEnvFrac, ch->volEnvValue, ch->volEnvStep, ch->volEnvDone};
}

EnvelopeState panningEnvelopeState(Channel* ch) {
    return {ch->panEnvTick, ch->panEnvPoint, ch->panEnvFrac, ch->panEnvValue, ch->panEnvStep, ch->panEnvDone};
}

EnvelopeShape volumeEnvelopeShape(const Instrument* ins) {
    return {ins->volumeEnvelopeFlags, ins->volumePointCount, ins->volumeEnvelope,
            ins->volumeSustainPoint, ins->volumeLoopStart, ins->volumeLoopEnd};
}

EnvelopeShape panningEnvelopeShape(const Instrument* ins) {
    return {ins->panningEnvelopeFlags, ins->panningPointCount, ins->panningEnvelope,
            ins->panningSustainPoint, ins->panningLoopStart, ins->panningLoopEnd};
}

void stepEnvelope(Channel* ch, EnvelopeState e, const EnvelopeShape& shape, uint8_t flag) {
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
            const EnvelopePoint& next = shape.points[e.point + 1];
            int x0 = here.pointTick, y0 = here.pointValue, x1 = next.pointTick, y1 = next.pointValue;
            e.step = x1 == x0 ? 0 : (y1 - y0) * 65536 / (x1 - x0);
            e.frac = y0 * 65536;
            e.point++;
        } else {
            e.frac += e.step;
        }
    }
    e.value = e.frac >> 16;
    e.tick++;
    ch->updateFlags |= flag;
}

void stepEnvelopesAndFade(Channel* ch, const Instrument* ins, const PlaybackRules& rules) {
    if (ins->volumeEnvelopeFlags & ENVELOPE_ON) {
        if (!ch->volEnvDone) stepEnvelope(ch, volumeEnvelopeState(ch), volumeEnvelopeShape(ins), UPDATE_VOLUME);
    } else if (ch->keyOff && !rules.keyOffZeroesVolume) {
        ch->volEnvValue = 0;
    }
    if ((ins->panningEnvelopeFlags & ENVELOPE_ON) && !ch->panEnvDone) {
        const int sustain = ins->panningSustainPoint;
        const bool holds = rules.panSustainHoldsForGood && (ins->panningEnvelopeFlags & ENVELOPE_SUSTAIN) && !ch->keyOff && ch->panEnvPoint == sustain &&
                           sustain < ins->panningPointCount && ch->panEnvTick == ins->panningEnvelope[sustain].pointTick &&
                           !((ins->panningEnvelopeFlags & ENVELOPE_LOOP) && sustain == ins->panningLoopEnd);
        stepEnvelope(ch, panningEnvelopeState(ch), panningEnvelopeShape(ins), UPDATE_PAN);
        if (holds) ch->panEnvDone = 1; // held: no key-off moves it on
    }
    if (ch->keyOff) {
        ch->fadeVolume = ch->fadeVolume > ins->fadeout ? ch->fadeVolume - ins->fadeout : 0;
        ch->updateFlags |= UPDATE_VOLUME;
    }
}
