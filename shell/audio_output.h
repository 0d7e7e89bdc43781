// Hands a sound device, the platform's threads and sleep to the music
// player, which knows nothing of the platform.
#pragma once

// With `noSound` the player plays into a silent device paced by the
// performance counter, so the show follows its song without any sound
// device. Otherwise it gets the platform's device; when that cannot be
// opened, one line on standard error says what that means and names
// --no-sound.
void installAudioOutput(bool noSound = false);

// The device installAudioOutput(noSound) hands to the player.
struct OutputDevice;
const OutputDevice& audioOutput(bool noSound);
