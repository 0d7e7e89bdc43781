#include "shell/audio_output.h"
#include "music/music.h"
#include "platform/platform.h"

namespace {

bool openDevice(int rate) { return platform::audioDevice().open(rate); }
void playLoop(const void* buffer, uint32_t bytes) { platform::audioDevice().playLoop(buffer, bytes); }
uint32_t bytesPlayed() { return platform::audioDevice().bytesPlayed(); }
void resetDevice() { platform::audioDevice().reset(); }
void closeDevice() { platform::audioDevice().close(); }
bool startMixingThread(void (*body)(void*), void* context) { return platform::startThread(body, context, true); }

const OutputDevice platformOutput = {openDevice, playLoop, bytesPlayed, resetDevice, closeDevice,
                                     startMixingThread, platform::sleepMs};

} // namespace

void installAudioOutput(Song* song) { setOutputDevice(song, &platformOutput); }
