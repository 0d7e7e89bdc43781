// Opening the module for a run: the player set up as the options say.
#pragma once

#include <escapement/player.h>

#include "tools/common/progress.h"
#include "tools/xmrender/options.h"

constexpr int32_t blockFrames = 884; // the player's blocks of 20 ms

// Opens the module and sets it up as the options say (with `soloChannel`
// >= 0 that channel alone plays; with `factsOnly` for the facts and the
// length alone): null after a message, with the status to end with.
escapement_player* openPlayer(const Options& options, int& status, int soloChannel = -1, bool factsOnly = false);

// How the progress bar shows frames of audio at `rate`: seconds done and in
// all, and the speed as a multiple of playing them.
Progress::Describe secondsOfAudio(long rate);
