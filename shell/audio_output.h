// Hands the platform's sound device, threads and sleep to the music player,
// which knows nothing of the platform.
#pragma once

struct Song;

// The song plays through the platform's device (null: nothing).
void installAudioOutput(Song* song);
