// The events of a render: row starts and note starts where they are heard,
// gathered by the player's tick handler, written as text or JSON, and the
// WAV's cue points at each order's first row.
#pragma once

#include <escapement/player.h>

#include "tools/common/wav_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// A row start or a note start as heard.
struct Event {
    int64_t frame; // in the player's frames since the open
    int order, row, tick;
    int channel; // from 0; -1 for a row start
    escapement_cell cell;
};

// What the tick handler gathers while the song plays.
struct Watcher {
    std::vector<Event> events;
    bool wanted = false; // events (or cues) asked for
    int startOrder = -1, startRow = 0;
    int64_t startFrame = -1; // where --start is first heard
    int speed = 0;
};

// The player's tick handler; its context a Watcher.
extern "C" void watchTick(void* context, const escapement_tick* tick);

// The events heard in output frames [0, frames): `skip` player frames come before the output.
void writeEvents(std::FILE* out, const std::vector<Event>& events, int64_t skip, int64_t frames, long rate, bool json);

// A cue at the first row of each order position the output reaches.
std::vector<WavCue> orderCues(const std::vector<Event>& events, int64_t skip, int64_t frames);
