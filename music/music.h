// What the intro needs of the music player: the loaded song, playback
// control with the heard position, and the platform's hooks.
#pragma once

#include "music/loader.h"
#include "music/module_file.h"
#include "music/playback.h"
#include "music/song.h"
