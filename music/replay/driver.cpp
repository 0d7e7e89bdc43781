// The tick driver: tick counter, speed, row and order advance, pattern delay,
// the flow requests of B, D and E6x, the restart position, and the tempo.
// A row lasts speed + patternDelayTicks ticks; speed 0 acts as speed 1.
#include "music/replay/replay.h"

int32_t patternRows(const Song* song, int32_t orderPosition) {
    if (orderPosition < 0 || orderPosition >= orderListSize) return missingPatternRows;
    int number = song->orders[orderPosition];
    if (!song->patterns || number >= song->patternCount) return missingPatternRows;
    return song->patterns[number].rowCount;
}

const NoteCell* currentRowCells(const Song* song) {
    if (song->orderPosition < 0 || song->orderPosition >= orderListSize || !song->patterns) return nullptr;
    int number = song->orders[song->orderPosition];
    if (number >= song->patternCount) return nullptr;
    const Pattern& pattern = song->patterns[number];
    if (!pattern.cells || song->row < 0 || song->row >= pattern.rowCount) return nullptr;
    return pattern.cells + song->row * song->channelCount;
}

void songSetBpm(Song* song, int bpm) {
    song->bpm = bpm;
    if (bpm < 1) bpm = 1; // only a song built by hand gets here; loaded songs have 32..255
    if (song->rules.wholeTickFrames) {
        song->samplesPerTick = int32_t(int64_t(song->rate) * 5 / (2 * bpm));
        return;
    }
    float t = float(2.0 * bpm / 5.0);
    song->samplesPerTick = int32_t(double(song->rate) * (1000.0 / double(t)) / 1000.0);
}

namespace {
// The song lands on the next position that is not a skip marker, from the
// restart position past the end (the list has one at least).
void passSkipMarkers(Song* song) {
    for (int guard = 0; guard <= orderListSize; guard++) {
        if (song->orderPosition >= song->songLength)
            song->orderPosition = song->restartPosition >= 0 && song->restartPosition < song->songLength ? song->restartPosition : 0;
        if (song->orderPosition < 0 || song->orders[song->orderPosition] != orderSkipMarker) return;
        song->orderPosition++;
    }
}

// The ticks of the current row still to come, this one counted: a row lasts
// speed + patternDelayTicks ticks (speed 0 as 1).
int32_t ticksLeftInRow(const Song* song) { return song->speed + song->patternDelayTicks - song->tick; }
} // namespace

int32_t songCountTicks(Song* song) {
    if (!song->flowOnly || song->tick == 0 || song->nextTickBpm > 0 || song->tempoSlide) return 0;
    const int32_t ticks = ticksLeftInRow(song) - 1;
    if (ticks <= 0) return 0;
    song->tick += ticks;
    return ticks;
}

void songUpdate(Song* song) {
    if (song->nextTickBpm > 0) {
        songSetBpm(song, song->nextTickBpm);
        song->nextTickBpm = 0;
    }
    if (song->tick != 0) {
        if (song->tempoSlide) { // T0x, T1x: within 32..255
            const int32_t bpm = song->bpm + song->tempoSlide;
            songSetBpm(song, bpm < 32 ? 32 : bpm > 255 ? 255 : bpm);
        }
        if (!song->flowOnly) processTick(song);
    } else {
        if (song->nextOrderPosition >= 0) song->orderPosition = song->nextOrderPosition;
        if (song->ordersHaveSkipMarkers) passSkipMarkers(song);
        if (song->nextRow >= 0) song->row = song->nextRow;
        // A break or loop target past the end of the pattern it lands in
        // (D40 into a 32-row pattern, a loop row from a longer pattern)
        // plays row 0 instead, as a break beyond row 63 does.
        if (song->row >= patternRows(song, song->orderPosition)) song->row = 0;
        processRow(song);
        if (song->nextRow == -1) {
            song->nextRow = song->row + 1;
            if (song->nextRow >= patternRows(song, song->orderPosition)) {
                song->nextOrderPosition = song->orderPosition + 1;
                if (song->nextOrderPosition >= song->songLength)
                    song->nextOrderPosition = song->restartPosition >= 0 && song->restartPosition < song->songLength ? song->restartPosition : 0;
                song->nextRow = song->loopBreakRow;
                song->loopBreakRow = 0;
            }
        }
    }
    if (song->backgroundSpan > 0 && !song->flowOnly) stepBackgroundNotes(song);
    song->tick++;
    if (ticksLeftInRow(song) <= 0) {
        song->patternDelayTicks = 0;
        song->tick = 0;
    }
}
