// The intro's song: the module embedded as resource 244, loaded at start-up
// (silent until the timeline starts it) and freed when the show ends.
#pragma once
#include "music/music.h"
#include "platform/platform.h"

constexpr int songResourceId = 244;

// Loads resource 244, found by `lookup` (the platform's embedded resources),
// into `song`; a missing or bad module leaves `song` null and the show silent.
void loadSongResource(ResourceLookup lookup = platform::resourceData);
