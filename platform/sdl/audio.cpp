// SDL back-end: the sound device. SDL's audio callback copies from one
// buffer played in a loop; the play position counts bytes since the start of
// play, growing across passes of the loop. It lags behind what the callback
// has copied by one device buffer, the part still queued for the speakers,
// so blocks behind the reported position have really been taken.
#include "platform/platform.h"
#include "platform/sdl/video.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {
SDL_AudioDeviceID device = 0;
const unsigned char* ring = nullptr;
uint32_t ringBytes = 0;
std::atomic<uint64_t> bytesCopied{0};
uint32_t queuedBytes = 0;

void fillFromRing(void*, Uint8* stream, int length) {
    uint64_t copied = bytesCopied.load(std::memory_order_relaxed);
    if (!ring || ringBytes == 0) {
        std::memset(stream, 0, size_t(length));
        return;
    }
    int done = 0;
    while (done < length) {
        uint32_t offset = uint32_t(copied % ringBytes);
        uint32_t run = ringBytes - offset;
        if (run > uint32_t(length - done)) run = uint32_t(length - done);
        std::memcpy(stream + done, ring + offset, run);
        done += int(run);
        copied += run;
    }
    bytesCopied.store(copied, std::memory_order_release);
}

bool openDevice(int rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sdl::noteFailure("SDL audio:", true); // the shell says what it means
        return false;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fillFromRing;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        sdl::noteFailure("SDL audio:", true);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    queuedBytes = uint32_t(have.samples) * 4;
    return true;
}

void playLoop(const void* buffer, uint32_t bytes) {
    SDL_LockAudioDevice(device);
    ring = static_cast<const unsigned char*>(buffer);
    ringBytes = bytes;
    bytesCopied.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device);
    SDL_PauseAudioDevice(device, 0);
}

uint32_t bytesPlayed() {
    uint64_t copied = bytesCopied.load(std::memory_order_acquire);
    return copied > queuedBytes ? uint32_t(copied - queuedBytes) : 0;
}

void resetDevice() {
    if (!device) return;
    SDL_PauseAudioDevice(device, 1);
    SDL_LockAudioDevice(device);
    ring = nullptr;
    ringBytes = 0;
    SDL_UnlockAudioDevice(device);
}

void closeDevice() {
    if (!device) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const AudioDevice sdlDevice = {openDevice, playLoop, bytesPlayed, resetDevice, closeDevice};
} // namespace

const AudioDevice& audioDevice() { return sdlDevice; }

} // namespace platform
