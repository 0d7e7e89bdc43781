// The intro's song: the module embedded as resource SONG_RESOURCE_ID
// (assets/resource_ids.h), loaded at start-up (silent until the timeline
// starts it) and freed when the show ends.
#pragma once
#include "assets/resource_ids.h"
#include "music/music.h"
#include "platform/platform.h"

constexpr int songResourceId = SONG_RESOURCE_ID;

// Loads resource songResourceId, found by `lookup` (the platform's embedded resources),
// into `song`; a missing or bad module leaves `song` null and the show silent.
void loadSongResource(ResourceLookup lookup = platform::resourceData);
