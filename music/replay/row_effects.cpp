// Row-tick actions of the effects, one function per effect, dispatched by
// effect number; E effects by their high nibble. Memories are only set from
// non-zero values unless the comment says otherwise.
#include "music/replay/row.h"

namespace {
using RowEffect = void (*)(RowContext& c);

uint8_t hi(const RowContext& c) { return c.cell->effectParam >> 4; }
uint8_t lo(const RowContext& c) { return c.cell->effectParam & 15; }
uint8_t param(const RowContext& c) { return c.cell->effectParam; }
void setIfNonZero(uint8_t& memory, uint8_t value) {
    if (value) memory = value;
}
void noRowAction(RowContext&) {}

void portaUp(RowContext& c) { setIfNonZero(c.ch->portaUpMemory, param(c)); }
void portaDown(RowContext& c) { setIfNonZero(c.ch->portaDownMemory, param(c)); }
void tonePorta(RowContext& c) {
    setIfNonZero(c.ch->portaSpeed, param(c));
    c.ch->portaTarget = c.ch->notePeriod; // also for 300
    c.ch->updateFlags &= uint8_t(~UPDATE_TRIGGER);
}
void vibrato(RowContext& c) {
    setIfNonZero(c.ch->vibSpeed, hi(c));
    setIfNonZero(c.ch->vibDepth, lo(c));
    applyVibrato(c.ch);
}
void tonePortaVolumeSlide(RowContext& c) {
    c.ch->portaTarget = c.ch->notePeriod;
    setIfNonZero(c.ch->volSlideMemory, param(c));
    c.ch->updateFlags &= uint8_t(~UPDATE_TRIGGER);
}
void vibratoVolumeSlide(RowContext& c) {
    setIfNonZero(c.ch->volSlideMemory, param(c));
    applyVibrato(c.ch);
}
void tremolo(RowContext& c) {
    setIfNonZero(c.ch->tremSpeed, hi(c));
    setIfNonZero(c.ch->tremDepth, lo(c));
}
void setPanning(RowContext& c) {
    c.ch->pan = param(c); // also 0
    c.ch->updateFlags |= UPDATE_PAN;
}
void sampleOffset(RowContext& c) {
    if (param(c)) c.ch->offsetMemory = param(c);
    uint64_t offset = uint64_t(c.ch->offsetMemory) * 256;
    if (offset >= uint64_t(c.sample->loopStart) + c.sample->loopLength) {
        // Beyond the loop end: no new note, the playing voice restarts.
        c.ch->updateFlags = uint8_t((c.ch->updateFlags & ~UPDATE_TRIGGER) | UPDATE_REWIND);
    } else if (c.ch->voice) {
        c.ch->voice->startOffset = uint32_t(offset); // waits for the next trigger
    }
}
void volumeSlide(RowContext& c) { setIfNonZero(c.ch->volSlideMemory, param(c)); }
void positionJump(RowContext& c) {
    c.song->nextOrderPosition = param(c) < c.song->songLength ? param(c) : 0;
    c.song->nextRow = 0;
    c.jumpSeen = true;
}
void setVolume(RowContext& c) {
    c.ch->volume = param(c); // no clamp: values above 64 stay
    c.ch->updateFlags |= UPDATE_VOLUME;
}
void patternBreak(RowContext& c) {
    int row = hi(c) * 10 + lo(c);
    c.song->nextRow = row > 63 ? 0 : row;
    if (!c.jumpSeen) c.song->nextOrderPosition = c.song->orderPosition + 1;
    if (c.song->nextOrderPosition >= c.song->songLength) c.song->nextOrderPosition = 0;
}
void speedOrTempo(RowContext& c) {
    if (param(c) < 32) c.song->speed = param(c); // also 0
    else songSetBpm(c.song, param(c));
}
void globalVolume(RowContext& c) {
    c.song->globalVolume = param(c) > 64 ? 64 : param(c);
    c.ch->updateFlags |= UPDATE_VOLUME;
}
void globalVolumeSlide(RowContext& c) { setIfNonZero(c.song->globalVolumeSlideMemory, param(c)); }

// Lxx: moves the volume envelope to tick x.
void envelopePosition(RowContext& c) {
    const Instrument* ins = c.instrument;
    const int n = ins->volumePointCount < 12 ? ins->volumePointCount : 12;
    if (!(ins->volumeEnvelopeFlags & ENVELOPE_ON) || n < 1) return;
    const EnvelopePoint* points = ins->volumeEnvelope;
    const int x = param(c);
    Channel* ch = c.ch;
    // The table holds 12 points: the search never looks past the last one;
    // it ends in the last-point case below either way.
    int i = 0;
    while (i < n && i + 1 < 12 && x > points[i + 1].pointTick) i++;
    ch->volEnvPoint = i;
    if (i >= n - 1) {
        ch->volEnvValue = points[n - 1].pointValue;
        ch->volEnvDone = 1;
        return;
    }
    ch->volEnvDone = 0;
    ch->volEnvTick = x;
    int x0 = points[i].pointTick, y0 = points[i].pointValue;
    int x1 = points[i + 1].pointTick, y1 = points[i + 1].pointValue;
    ch->volEnvStep = x1 == x0 ? 0 : (y1 - y0) * 65536 / (x1 - x0);
    ch->volEnvFrac = y0 * 65536 + ch->volEnvStep * (x - x0);
    ch->volEnvValue = ch->volEnvFrac >> 16;
    ch->volEnvPoint = i + 1;
}
void panningSlide(RowContext& c) {
    if (!param(c)) return;
    c.ch->panSlideMemory = param(c);
    c.ch->updateFlags |= UPDATE_PAN;
}
void multiRetrigger(RowContext& c) {
    if (!param(c)) return;
    c.ch->retrigVolumeCommand = hi(c); // both nibbles together: R05 sets command 0
    c.ch->retrigInterval = lo(c);
}
void tremor(RowContext& c) {
    if (param(c)) {
        c.ch->tremorOn = uint8_t(hi(c) + 1);
        c.ch->tremorOff = uint8_t(lo(c) + 1);
    }
    applyTremor(c.ch);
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
    c.ch->period = boundedDrift(int64_t(c.ch->period) - c.ch->finePortaUpMemory * 4);
}
void finePortaDown(RowContext& c) {
    setIfNonZero(c.ch->finePortaDownMemory, lo(c));
    c.ch->period = boundedDrift(int64_t(c.ch->period) + c.ch->finePortaDownMemory * 4);
}
void vibratoWaveform(RowContext& c) { c.ch->waveControl = uint8_t((c.ch->waveControl & 0xF0) | lo(c)); }
void setFinetune(RowContext& c) {
    // Changes the sample record itself, for every later note of it; the
    // shared stand-in for missing samples stays all zero.
    if (c.sample != &emptySample) c.sample->finetune = int8_t(lo(c));
}
void patternLoop(RowContext& c) {
    Channel* ch = c.ch;
    if (lo(c) == 0) {
        ch->loopRow = c.song->row;
        return;
    }
    if (ch->loopCount == 0) ch->loopCount = lo(c);
    else ch->loopCount--;
    if (ch->loopCount != 0) c.song->nextRow = ch->loopRow;
}
void tremoloWaveform(RowContext& c) { c.ch->waveControl = uint8_t((c.ch->waveControl & 0x0F) | (lo(c) << 4)); }
void coarsePanning(RowContext& c) {
    c.ch->pan = lo(c) * 16;
    c.ch->updateFlags |= UPDATE_PAN;
}
void fineVolumeUp(RowContext& c) {
    setIfNonZero(c.ch->fineVolSlideMemory, lo(c));
    volumeUp(c.ch, c.ch->fineVolSlideMemory);
}
void fineVolumeDown(RowContext& c) {
    setIfNonZero(c.ch->fineVolSlideMemory, lo(c));
    volumeDown(c.ch, c.ch->fineVolSlideMemory);
}
void noteDelay(RowContext& c) {
    // The note waits for tick y; until then the voice keeps the old note.
    c.ch->volume = c.savedVolume;
    c.ch->period = c.savedPeriod;
    c.ch->pan = c.savedPan;
    c.ch->updateFlags &= uint8_t(~(UPDATE_VOLUME | UPDATE_PAN | UPDATE_TRIGGER));
}
void patternDelay(RowContext& c) { c.song->patternDelayTicks = lo(c) * c.song->speed; }

const RowEffect extendedRowEffects[16] = { // by EXTENDED_ number
    noRowAction,     // E0
    finePortaUp,     // E1
    finePortaDown,   // E2
    noRowAction,     // E3 glissando: not supported
    vibratoWaveform, // E4
    setFinetune,     // E5
    patternLoop,     // E6
    tremoloWaveform, // E7
    coarsePanning,   // E8
    noRowAction,     // E9 retrigger: later ticks
    fineVolumeUp,    // EA
    fineVolumeDown,  // EB
    noRowAction,     // EC note cut: later ticks
    noteDelay,       // ED
    patternDelay,    // EE
    noRowAction,     // EF
};
void extended(RowContext& c) { extendedRowEffects[hi(c)](c); }

const RowEffect rowEffects[EFFECT_LETTERS] = { // by EFFECT_ number
    noRowAction,          // 0 arpeggio
    portaUp,              // 1
    portaDown,            // 2
    tonePorta,            // 3
    vibrato,              // 4
    tonePortaVolumeSlide, // 5
    vibratoVolumeSlide,   // 6
    tremolo,              // 7
    setPanning,           // 8
    sampleOffset,         // 9
    volumeSlide,          // A
    positionJump,         // B
    setVolume,            // C
    patternBreak,         // D
    extended,             // E
    speedOrTempo,         // F
    globalVolume,         // G
    globalVolumeSlide,    // H
    noRowAction,          // I
    noRowAction,          // J
    noRowAction,          // K key off: handled with the note
    envelopePosition,     // L
    noRowAction,          // M
    noRowAction,          // N
    noRowAction,          // O
    panningSlide,         // P
    noRowAction,          // Q
    multiRetrigger,       // R
    noRowAction,          // S
    tremor,               // T
    noRowAction,          // U
    noRowAction,          // V
    noRowAction,          // W
    extraFinePorta,       // X
    noRowAction,          // Y
    noRowAction,          // Z
};
} // namespace

void applyRowEffect(RowContext& c) {
    if (c.cell->effect < EFFECT_LETTERS) rowEffects[c.cell->effect](c);
}
