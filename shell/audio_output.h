// Hands a sound device, the platform's threads and sleep to the music
// player, which knows nothing of the platform.
#pragma once

struct Song;
struct OutputDevice;

// The song plays through a device of the platform's; with `noSound` through
// a silent device paced by the performance counter, so the show follows its
// song without any sound device. When the platform's device cannot be
// opened, the silent device stands in for it and one line on standard error
// says so (once). A null song is ignored.
void installAudioOutput(Song* song, bool noSound = false);

// The device installAudioOutput(song, noSound) hands to the player.
const OutputDevice& audioOutput(bool noSound);
