// The intro's song: the module embedded as resource 244, loaded at start-up
// (silent until the timeline starts it) and freed when the show ends.
#pragma once
#include "music/music.h"

constexpr int songResourceId = 244;

// Installs the resource-backed file callbacks and loads resource 244 into
// `song`; a missing or bad module leaves `song` null and the show silent.
void loadSongResource();
