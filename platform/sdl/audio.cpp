// SDL back-end: the sound device. SDL's audio callback copies from one
// buffer played in a loop; the play position counts bytes since the start of
// play, growing across passes of the loop. It lags behind what the callback
// has copied by the buffer being played and the one just handed over, so
// blocks behind the reported position have really been taken; within the
// buffer being played it moves on with the clock since its callback, up to
// that buffer's end at most, so it never runs backwards or ahead of a late
// device.
//
// The device buffer is 8192 frames (186 ms): with two busy threads per core
// a thread of ordinary priority that sleeps 5 ms wakes up to 116 ms late
// (1 in 1000 wake-ups over 100 ms late), and SDL's audio thread has no
// higher priority for a user's program; with 1024 frames (23 ms) the sound
// server ran dry for 46 to 93 ms at a time.
#include "platform/platform.h"
#include "platform/sdl/video.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
SDL_AudioDeviceID device = 0;
const unsigned char* ring = nullptr;
uint32_t ringBytes = 0;
std::atomic<uint64_t> bytesCopied{0};
std::atomic<uint64_t> lastCallbackTicks{0}; // performance counter at the last callback
std::atomic<uint32_t> lastCallbackBytes{0};
std::atomic<uint64_t> lastReported{0};       // bytesPlayed's last answer
uint32_t queuedBytes = 0;
uint32_t deviceRate = 44100;
constexpr int deviceFrames = 8192;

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
    lastCallbackBytes.store(uint32_t(length), std::memory_order_relaxed);
    lastCallbackTicks.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
    bytesCopied.store(copied, std::memory_order_release);
}

// Standard error goes to /dev/null while SDL looks for a device: the
// system's sound libraries print their own lines on each driver they try
// and fail (eight of ALSA's without a card), which would bury the one line
// the shell writes about it. SDL's error text still says what failed.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0) dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

bool openDevice(int rate) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sdl::noteFailure("SDL audio:", true); // the shell says what it means
        return false;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = deviceFrames;
    want.callback = fillFromRing;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        sdl::noteFailure("SDL audio:", true);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    queuedBytes = uint32_t(have.samples) * 4;
    deviceRate = have.freq > 0 ? uint32_t(have.freq) : uint32_t(rate);
    return true;
}

void playLoop(const void* buffer, uint32_t bytes) {
    SDL_LockAudioDevice(device);
    ring = static_cast<const unsigned char*>(buffer);
    ringBytes = bytes;
    bytesCopied.store(0, std::memory_order_relaxed);
    lastCallbackBytes.store(0, std::memory_order_relaxed);
    lastReported.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device);
    SDL_PauseAudioDevice(device, 0);
}

uint32_t bytesPlayed() {
    const uint64_t copied = bytesCopied.load(std::memory_order_acquire);
    const uint64_t ticks = lastCallbackTicks.load(std::memory_order_relaxed);
    const uint64_t chunk = lastCallbackBytes.load(std::memory_order_relaxed);
    uint64_t played = 0;
    if (copied >= queuedBytes + chunk) {
        // Frames since the last callback, at most the buffer then started.
        const uint64_t now = SDL_GetPerformanceCounter();
        const uint64_t frequency = SDL_GetPerformanceFrequency();
        uint64_t since = chunk;
        if (now >= ticks && frequency > 0 && now - ticks < frequency)
            since = (now - ticks) * deviceRate / frequency * 4;
        if (since > chunk) since = chunk;
        played = copied - queuedBytes - chunk + since;
    }
    // The three values are read apart from the callback's writes: a
    // callback caught half-way must not move the position back.
    const uint64_t before = lastReported.load(std::memory_order_relaxed);
    if (played < before) played = before;
    lastReported.store(played, std::memory_order_relaxed);
    return uint32_t(played);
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
