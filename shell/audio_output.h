// Hands the platform's sound device, threads and sleep to the music player,
// which knows nothing of the platform.
#pragma once

void installAudioOutput();
