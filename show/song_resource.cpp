/*
 * Fetches the module through the given lookup and overwrites song without freeing an earlier one.
 */
#include "show/song_resource.h"
#include "show/state.h"

void loadSongResource(ResourceLookup lookup) {
    song = songLoad(resourceSource(lookup), resourceName(songResourceId), nullptr);
}
