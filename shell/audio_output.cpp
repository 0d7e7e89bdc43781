#include "shell/audio_output.h"
#include "music/music.h"
#include "platform/platform.h"
#include "shell/state.h"

#include <cstdio>

namespace {

// The silent device: it always opens, and its play position is the time
// since the ring was handed over, in whole frames of the counter's clock.
bool openSilent(int rate) {
    // A rate above zero is what marks the silent device as open; silentBytesPlayed answers 0
    // without it.
    shell.silentRate = rate;
    shell.silentFrequency = platform::performanceFrequency();
    shell.silentStart = platform::performanceCounter();
    return true;
}
// The buffer is ignored, since only the time matters; taking a new start count puts the position
// back to 0.
void playSilent(const void*, uint32_t) { shell.silentStart = platform::performanceCounter(); }
uint32_t silentBytesPlayed() {
    if (shell.silentRate <= 0) return 0;
    const int64_t frequency = shell.silentFrequency;
    const int64_t elapsed = platform::performanceCounter() - shell.silentStart;
    // A zero frequency would divide by zero below, and a negative elapsed time would turn into a
    // huge unsigned position.
    if (frequency <= 0 || elapsed <= 0) return 0;
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const int64_t frames = elapsed / frequency * shell.silentRate + elapsed % frequency * shell.silentRate / frequency;
    // With a rate of 44100, a frequency of 10000000 and 25000000 counts elapsed, the sum is 2 *
    // 44100 + 22050 = 110250 frames, which gives 441000 bytes.
    return uint32_t(frames * 4); // 16-bit stereo; wraps as a device's byte count does
}
void resetSilent() { shell.silentStart = platform::performanceCounter(); }
void closeSilent() { shell.silentRate = 0; }

// The platform's device; when it cannot be opened the silent one stands in
// until the next close, so the show runs on its own clock all the same.
bool openDevice(int rate) {
    shell.soundFallback = false;
    if (platform::audioDevice().open(rate)) return true;
    if (!shell.missingDeviceReported) {
        const char* detail = platform::failureDetail();
        std::fprintf(stderr, "escapement: no sound device%s%s%s; the show runs silently on its own clock\n",
                     *detail ? " (" : "", detail, *detail ? ")" : "");
        shell.missingDeviceReported = true;
    }
    shell.soundFallback = true;
    return openSilent(rate);
}
void playLoop(const void* buffer, uint32_t bytes) {
    if (shell.soundFallback) playSilent(buffer, bytes);
    else platform::audioDevice().playLoop(buffer, bytes);
}
uint32_t bytesPlayed() { return shell.soundFallback ? silentBytesPlayed() : platform::audioDevice().bytesPlayed(); }
void resetDevice() {
    if (shell.soundFallback) resetSilent();
    else platform::audioDevice().reset();
}
void closeDevice() {
    if (shell.soundFallback) closeSilent();
    else platform::audioDevice().close();
    shell.soundFallback = false;
}
int32_t framesBeforeHeard() {
    const auto tell = platform::audioDevice().framesBeforeHeard;
    return shell.soundFallback || !tell ? -1 : tell();
}
bool startMixingThread(void (*body)(void*), void* context) { return platform::startThread(body, context, true); }

// Both report what is heard to the frame (the platform's device as its
// driver tells, the silent one by the clock).
const OutputDevice platformOutput = {openDevice,        playLoop,          bytesPlayed, resetDevice, closeDevice,
                                     startMixingThread, platform::sleepMs, true,        framesBeforeHeard};

const OutputDevice silentOutput = {openSilent,        playSilent,        silentBytesPlayed, resetSilent,
                                   closeSilent,       startMixingThread, platform::sleepMs, true};

} // namespace

const OutputDevice& audioOutput(bool noSound) { return noSound ? silentOutput : platformOutput; }

// The player gets the address of a table with static storage, so it stays valid however long the
// song keeps it.
void installAudioOutput(Song* song, bool noSound) { setOutputDevice(song, &audioOutput(noSound)); }
