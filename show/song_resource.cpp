#include "show/song_resource.h"
#include "show/state.h"

void loadSongResource() {
    useResourceCallbacks();
    song = songLoad(resourceName(songResourceId), nullptr);
}
