// Hands the platform's sound device, threads and sleep to the music player,
// which knows nothing of the platform.
#pragma once

struct Song;

// The song resource's lookup, before the song is loaded.
void installAudioOutput();
// The sound device, threads and sleep of the loaded song (null: nothing).
void connectAudioOutput(Song* song);
