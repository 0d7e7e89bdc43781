// SDL back-end: the sound device. One buffer is played in a loop, and the
// play position counts the bytes heard since the start of play, growing
// across passes of the loop.
//
// What is heard is the sound the driver has been given less what it still
// holds: the sound server's or ALSA's own latency of the stream. SDL tells
// neither, so a sound server (PulseAudio, or PipeWire through its PulseAudio
// service) and ALSA are played by a stream of our own: a thread copies the
// buffer to it in chunks, and after each chunk asks the library how much
// of what was written is still to be heard; between two answers the
// position moves on with the clock, never past what was written and never
// back. Any other driver SDL has (its disk and dummy drivers among them,
// chosen with SDL_AUDIODRIVER) plays through SDL's callback, where the
// position lags what the callback copied by the buffer being played and the
// one just handed over.
//
// Latency: the stream asks for 8,192 frames (186 ms) of the server, as
// SDL's device buffer did: with two busy threads per core a thread of
// ordinary priority that sleeps 5 ms wakes up to 116 ms late (1 in 1000
// wake-ups over 100 ms late), and with 1024 frames (23 ms) the server ran
// dry for 46 to 93 ms at a time. (Through the sound server, 2,048 and
// 4,096 frames played the title section without a gap under 13 busy loops
// on 15 cores; the margin of 8,192 is kept.) PULSE_LATENCY_MSEC overrides it
// for the sound server, as for any of its clients.
#include "platform/platform.h"
#include "platform/sdl/video.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {
constexpr int deviceFrames = 8192; // SDL's device buffer, and the streams' target latency
constexpr int chunkFrames = 1024;  // what the streams' thread writes at a time

enum class Path { None, Sdl, Pulse, Alsa };
Path path = Path::None;
uint32_t deviceRate = 44100;

const unsigned char* ring = nullptr;
uint32_t ringBytes = 0;
std::atomic<uint64_t> bytesCopied{0};
std::atomic<uint64_t> lastReported{0}; // bytesPlayed's last answer

// Standard error goes to /dev/null while a device is looked for: the
// system's sound libraries print their own lines on each driver they try
// and fail (eight of ALSA's without a card), which would bury the one line
// the shell writes about it. The failure's text is kept all the same.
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

// Copies `length` bytes of the loop from where the copying stands.
void copyFromRing(unsigned char* out, uint32_t length) {
    uint64_t copied = bytesCopied.load(std::memory_order_relaxed);
    if (!ring || ringBytes == 0) {
        std::memset(out, 0, length);
        return;
    }
    uint32_t done = 0;
    while (done < length) {
        const uint32_t offset = uint32_t(copied % ringBytes);
        uint32_t run = ringBytes - offset;
        if (run > length - done) run = length - done;
        std::memcpy(out + done, ring + offset, run);
        done += run;
        copied += run;
    }
    bytesCopied.store(copied, std::memory_order_release);
}

// Never back: the values are read apart from the writers' updates.
uint32_t reportForward(uint64_t played) {
    const uint64_t before = lastReported.load(std::memory_order_relaxed);
    if (played < before) played = before;
    lastReported.store(played, std::memory_order_relaxed);
    return uint32_t(played);
}

uint64_t framesSince(uint64_t ticks) {
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    if (now < ticks || frequency == 0) return 0;
    const uint64_t elapsed = now - ticks;
    return elapsed / frequency * deviceRate + elapsed % frequency * deviceRate / frequency;
}

// --- SDL's callback --------------------------------------------------------

SDL_AudioDeviceID device = 0;
std::atomic<uint64_t> lastCallbackTicks{0}; // performance counter at the last callback
std::atomic<uint32_t> lastCallbackBytes{0};
uint32_t queuedBytes = 0;

void fillFromRing(void*, Uint8* stream, int length) {
    copyFromRing(stream, uint32_t(length));
    lastCallbackBytes.store(uint32_t(length), std::memory_order_relaxed);
    lastCallbackTicks.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
}

bool openSdl(int rate) {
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

uint64_t sdlPlayed() {
    const uint64_t copied = bytesCopied.load(std::memory_order_acquire);
    const uint64_t ticks = lastCallbackTicks.load(std::memory_order_relaxed);
    const uint64_t chunk = lastCallbackBytes.load(std::memory_order_relaxed);
    if (copied < queuedBytes + chunk) return 0;
    // Frames since the last callback, at most the buffer then started.
    uint64_t since = framesSince(ticks) * 4;
    if (since > chunk) since = chunk;
    return copied - queuedBytes - chunk + since;
}

// --- A stream of our own: the sound server or ALSA -------------------------

pa_simple* pulse = nullptr;
snd_pcm_t* pcm = nullptr;
std::thread writer;
std::atomic<bool> writing{false};
// What the stream last said, taken together: the bytes written to it, the
// bytes of those still to be heard, and the counter then.
std::mutex answerLock;
uint64_t answerWritten = 0, answerPending = 0, answerTicks = 0;
bool answered = false;

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool openPulse(int rate) {
    const pa_sample_spec spec = {PA_SAMPLE_S16LE, uint32_t(rate), 2};
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(deviceFrames * 4);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(chunkFrames * 4);
    attributes.fragsize = uint32_t(-1);
    int error = 0;
    pulse = pa_simple_new(nullptr, "escapement", PA_STREAM_PLAYBACK, nullptr, "the intro's song", &spec, nullptr,
                          &attributes, &error);
    if (!pulse) {
        sdl::noteFailure((std::string("sound server: ") + pa_strerror(error)).c_str(), false);
        return false;
    }
    deviceRate = uint32_t(rate);
    return true;
}

bool openAlsa(int rate) {
    snd_lib_error_set_handler(quietAlsa);
    const char* name = std::getenv("AUDIODEV");
    if (!name || !*name) name = "default";
    int error = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, 0);
    if (error == 0)
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, unsigned(rate), 1,
                                   unsigned(int64_t(deviceFrames) * 1000000 / rate));
    if (error < 0) {
        sdl::noteFailure((std::string("ALSA ") + name + ": " + snd_strerror(error)).c_str(), false);
        if (pcm) snd_pcm_close(pcm);
        pcm = nullptr;
        return false;
    }
    deviceRate = uint32_t(rate);
    return true;
}

// One chunk to the stream, then its answer: false when the stream failed.
bool writeChunk(const unsigned char* chunk, uint64_t& written) {
    uint64_t pending = 0;
    if (path == Path::Pulse) {
        int error = 0;
        if (pa_simple_write(pulse, chunk, chunkFrames * 4, &error) < 0) return false;
        written += chunkFrames * 4;
        const pa_usec_t latency = pa_simple_get_latency(pulse, &error);
        if (latency == pa_usec_t(-1)) return true;
        pending = latency * deviceRate / 1000000 * 4;
    } else {
        snd_pcm_sframes_t left = chunkFrames;
        const unsigned char* at = chunk;
        while (left > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm, at, snd_pcm_uframes_t(left));
            if (n < 0) {
                if (snd_pcm_recover(pcm, int(n), 1) < 0) return false;
                continue;
            }
            at += n * 4;
            left -= n;
        }
        written += chunkFrames * 4;
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0) return true;
        pending = delay > 0 ? uint64_t(delay) * 4 : 0;
    }
    std::lock_guard<std::mutex> guard(answerLock);
    answerWritten = written;
    answerPending = pending < written ? pending : written;
    answerTicks = SDL_GetPerformanceCounter();
    answered = true;
    return true;
}

void writeLoop() {
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    unsigned char chunk[chunkFrames * 4];
    uint64_t written = 0;
    while (writing.load(std::memory_order_relaxed)) {
        copyFromRing(chunk, sizeof chunk);
        if (!writeChunk(chunk, written)) break; // the position stays where the sound stopped
    }
}

uint64_t streamPlayed() {
    std::lock_guard<std::mutex> guard(answerLock);
    if (!answered) return 0;
    uint64_t played = answerWritten - answerPending + framesSince(answerTicks) * 4;
    if (played > answerWritten) played = answerWritten;
    return played;
}

void stopWriter() {
    writing.store(false);
    if (writer.joinable()) writer.join();
}

// --- The device ---------------------------------------------------------------

bool openDevice(int rate) {
    QuietStderr quiet;
    const char* wanted = std::getenv("SDL_AUDIODRIVER");
    const std::string driver = wanted ? wanted : "";
    // The first failure is the one told, unless a driver was named.
    std::string firstFailure;
    if (driver.empty() || driver == "pulseaudio" || driver == "pulse" || driver == "pipewire") {
        if (openPulse(rate)) return (path = Path::Pulse), true;
        firstFailure = failureDetail();
    }
    if (driver.empty() || driver == "alsa") {
        if (openAlsa(rate)) return (path = Path::Alsa), true;
        if (firstFailure.empty()) firstFailure = failureDetail();
    }
    if (openSdl(rate)) return (path = Path::Sdl), true;
    if (!firstFailure.empty()) sdl::noteFailure(firstFailure.c_str(), false);
    return false;
}

void playLoop(const void* buffer, uint32_t bytes) {
    if (path == Path::Sdl) SDL_LockAudioDevice(device);
    ring = static_cast<const unsigned char*>(buffer);
    ringBytes = bytes;
    bytesCopied.store(0, std::memory_order_relaxed);
    lastCallbackBytes.store(0, std::memory_order_relaxed);
    lastReported.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> guard(answerLock);
        answered = false;
    }
    if (path == Path::Sdl) {
        SDL_UnlockAudioDevice(device);
        SDL_PauseAudioDevice(device, 0);
    } else if (path != Path::None) {
        writing.store(true);
        writer = std::thread(writeLoop);
    }
}

uint32_t bytesPlayed() {
    switch (path) {
    case Path::Sdl: return reportForward(sdlPlayed());
    case Path::Pulse:
    case Path::Alsa: return reportForward(streamPlayed());
    case Path::None: break;
    }
    return 0;
}

void resetDevice() {
    if (path == Path::Sdl) {
        SDL_PauseAudioDevice(device, 1);
        SDL_LockAudioDevice(device);
    }
    stopWriter();
    if (path == Path::Pulse) pa_simple_flush(pulse, nullptr);
    if (path == Path::Alsa) snd_pcm_drop(pcm);
    ring = nullptr;
    ringBytes = 0;
    if (path == Path::Sdl) SDL_UnlockAudioDevice(device);
}

void closeDevice() {
    stopWriter();
    switch (path) {
    case Path::Sdl:
        SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        break;
    case Path::Pulse:
        pa_simple_free(pulse);
        pulse = nullptr;
        break;
    case Path::Alsa:
        snd_pcm_close(pcm);
        pcm = nullptr;
        break;
    case Path::None: break;
    }
    path = Path::None;
}

const AudioDevice sdlDevice = {openDevice, playLoop, bytesPlayed, resetDevice, closeDevice};
} // namespace

const AudioDevice& audioDevice() { return sdlDevice; }

} // namespace platform
