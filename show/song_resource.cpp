#include "show/song_resource.h"
#include "show/state.h"

Song* song = nullptr;

void loadSongResource() {
    useResourceCallbacks();
    song = songLoad(resourceName(songResourceId), nullptr);
}
