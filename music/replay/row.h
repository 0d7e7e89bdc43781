// What the row tick's effect functions see of the channel being processed.
#pragma once

#include "music/replay/replay.h"

struct RowContext {
    Song* song;
    Channel* ch;
    const NoteCell* cell;
    const Instrument* instrument; // selected for this row (never null)
    Sample* sample;               // selected for this row (never null)
    int32_t savedVolume, savedPeriod, savedPan; // before the cell was applied
    bool& jumpSeen;               // a position jump was seen on this row
};

// Starts the row's note at `start` in its sample: past the end, at the loop
// start of a looped sample, else at the last value.
void startNoteAt(RowContext& c, uint64_t start);
// The row-tick part of the cell's effect, by table.
void applyRowEffect(RowContext& c);
// Under patternDelayRepeatsRowSlides, at the start of each repeat of a row
// that a pattern delay repeats: the row tick's slides of the cell again
// (fine volume and pitch slides, and those that act on the row tick too).
void repeatRowSlides(RowContext& c);
// A MOD row's fine slides (E1x, E2x, EAx, EBx), again for a repeat of the row.
void repeatFineSlides(RowContext& c);
