// SDL back-end: the sound stream (see sound_stream.h).
//
// Latency: the intro asks for 8,192 frames (186 ms) of the server: with two
// busy threads per core a thread of ordinary priority that sleeps 5 ms
// wakes up to 116 ms late (1 in 1000 wake-ups over 100 ms late), and with
// 1024 frames (23 ms) the server ran dry for 46 to 93 ms at a time. (Through
// the sound server, 2,048 and 4,096 frames played the title section without
// a gap under 13 busy loops on 15 cores.) The stream's thread runs at SDL's
// time-critical priority and writes 1,024 frames at a time.
#include "platform/sdl/sound_stream.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace sdl {
namespace soundStream {

namespace {
constexpr int chunkFrames = 1024; // what the stream's thread writes at a time

enum class Path { None, Sdl, Pulse, Alsa };
Path path = Path::None;
uint32_t deviceRate = 44100;

Fill fillFunction = nullptr;
void* fillContext = nullptr;
std::atomic<uint64_t> bytesPulled{0};
std::atomic<uint64_t> lastReported{0}; // bytesHeard's last answer

// Standard error goes to /dev/null while a device is looked for: the
// system's sound libraries print their own lines on each driver they try
// and fail (eight of ALSA's without a card), which would bury the one line
// the program writes about it (or a terminal's screen). The failure's text
// is kept all the same.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0) dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

void pull(unsigned char* out, uint32_t bytes) {
    if (fillFunction)
        fillFunction(fillContext, out, bytes);
    else
        std::memset(out, 0, bytes);
    bytesPulled.store(bytesPulled.load(std::memory_order_relaxed) + bytes, std::memory_order_release);
}

// Never back: the values are read apart from the writers' updates.
uint64_t reportForward(uint64_t played) {
    const uint64_t before = lastReported.load(std::memory_order_relaxed);
    if (played < before) played = before;
    lastReported.store(played, std::memory_order_relaxed);
    return played;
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

void fillFromSdl(void*, Uint8* stream, int length) {
    pull(stream, uint32_t(length));
    lastCallbackBytes.store(uint32_t(length), std::memory_order_relaxed);
    lastCallbackTicks.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
}

bool openSdl(int rate, int frames, std::string& failure) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = std::string("SDL audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = Uint16(frames);
    want.callback = fillFromSdl;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        failure = std::string("SDL audio: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    queuedBytes = uint32_t(have.samples) * 4;
    deviceRate = have.freq > 0 ? uint32_t(have.freq) : uint32_t(rate);
    return true;
}

uint64_t sdlPlayed() {
    const uint64_t pulled = bytesPulled.load(std::memory_order_acquire);
    const uint64_t ticks = lastCallbackTicks.load(std::memory_order_relaxed);
    const uint64_t chunk = lastCallbackBytes.load(std::memory_order_relaxed);
    if (pulled < queuedBytes + chunk) return 0;
    // Frames since the last callback, at most the buffer then started.
    uint64_t since = framesSince(ticks) * 4;
    if (since > chunk) since = chunk;
    return pulled - queuedBytes - chunk + since;
}

// --- A stream of our own: the sound server or ALSA -------------------------

pa_simple* pulse = nullptr;
snd_pcm_t* pcm = nullptr;
std::thread writer;
std::atomic<bool> writing{false};
std::atomic<bool> writeFailed{false};
std::mutex fillLock; // held while the fill function runs
std::mutex pauseLock;
std::condition_variable pauseChanged;
bool pausedWriting = false;
// What the stream last said, taken together: the bytes written to it, the
// bytes of those still to be heard, and the counter then.
std::mutex answerLock;
uint64_t answerWritten = 0, answerPending = 0, answerTicks = 0;
uint64_t answerAhead = 0; // what is still to be heard beyond what was written, when the device plays
bool answered = false, answerRunning = false;
std::condition_variable firstAnswer; // the device has answered, playing

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool openPulse(int rate, int frames, std::string& failure) {
    const pa_sample_spec spec = {PA_SAMPLE_S16LE, uint32_t(rate), 2};
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(frames * 4);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(chunkFrames * 4);
    attributes.fragsize = uint32_t(-1);
    int error = 0;
    pulse = pa_simple_new(nullptr, "escapement", PA_STREAM_PLAYBACK, nullptr, "the song", &spec, nullptr, &attributes,
                          &error);
    if (!pulse) {
        failure = std::string("sound server: ") + pa_strerror(error);
        return false;
    }
    deviceRate = uint32_t(rate);
    return true;
}

bool openAlsa(int rate, int frames, std::string& failure) {
    snd_lib_error_set_handler(quietAlsa);
    const char* name = std::getenv("AUDIODEV");
    if (!name || !*name) name = "default";
    int error = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, 0);
    if (error == 0)
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, unsigned(rate), 1,
                                   unsigned(int64_t(frames) * 1000000 / rate));
    if (error < 0) {
        failure = std::string("ALSA ") + name + ": " + snd_strerror(error);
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
    bool running = false;
    if (path == Path::Pulse) {
        int error = 0;
        if (pa_simple_write(pulse, chunk, chunkFrames * 4, &error) < 0) return false;
        written += chunkFrames * 4;
        const pa_usec_t latency = pa_simple_get_latency(pulse, &error);
        if (latency == pa_usec_t(-1)) return true;
        pending = latency * deviceRate / 1000000 * 4;
        running = true; // (the server starts the stream as soon as its buffer is filled)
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
        running = snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING; // before, the delay is only what it holds
    }
    std::lock_guard<std::mutex> guard(answerLock);
    answerWritten = written;
    answerPending = pending < written ? pending : written;
    answerAhead = pending > written ? pending - written : 0;
    answerRunning = running;
    answerTicks = SDL_GetPerformanceCounter();
    answered = true;
    if (running) firstAnswer.notify_all();
    return true;
}

// While paused nothing is written: the device plays out what it holds, and
// the position reaches what was written as the clock moves on.
void waitWhilePaused() {
    std::unique_lock<std::mutex> guard(pauseLock);
    pauseChanged.wait(guard, [] { return !pausedWriting || !writing.load(std::memory_order_relaxed); });
}

void writeLoop() {
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    unsigned char chunk[chunkFrames * 4];
    uint64_t written = 0;
    while (writing.load(std::memory_order_relaxed)) {
        waitWhilePaused();
        if (!writing.load(std::memory_order_relaxed)) break;
        {
            std::lock_guard<std::mutex> guard(fillLock);
            pull(chunk, sizeof chunk);
        }
        if (!writeChunk(chunk, written)) { // the position stays where the sound stopped
            writeFailed.store(true);
            break;
        }
    }
}

int32_t streamFramesBeforeHeard() {
    std::lock_guard<std::mutex> guard(answerLock);
    if (!answered || !answerRunning) return -1;
    if (answerWritten > answerPending) return 0;
    const uint64_t since = framesSince(answerTicks);
    const uint64_t ahead = answerAhead / 4;
    return since >= ahead ? 0 : int32_t(ahead - since);
}

// Before the first byte is heard the device's latency goes past what was
// written (the sink's own): the clock first has to move through that. A
// device that has not started moves not at all.
uint64_t streamPlayed() {
    std::lock_guard<std::mutex> guard(answerLock);
    if (!answered) return 0;
    const uint64_t since = framesSince(answerTicks) * 4;
    if (!answerRunning || since <= answerAhead) return answerWritten - answerPending;
    uint64_t played = answerWritten - answerPending + since - answerAhead;
    if (played > answerWritten) played = answerWritten;
    return played;
}

void stopWriter() {
    {
        std::lock_guard<std::mutex> guard(pauseLock);
        writing.store(false);
    }
    pauseChanged.notify_all();
    if (writer.joinable()) writer.join();
}
} // namespace

// --- The stream -------------------------------------------------------------

bool open(int rate, int frames, std::string& failure) {
    QuietStderr quiet;
    const char* wanted = std::getenv("SDL_AUDIODRIVER");
    const std::string driver = wanted ? wanted : "";
    // The first failure is the one told, unless a driver was named.
    std::string firstFailure;
    failure.clear();
    if (driver.empty() || driver == "pulseaudio" || driver == "pulse" || driver == "pipewire") {
        if (openPulse(rate, frames, firstFailure)) return (path = Path::Pulse), true;
    }
    if (driver.empty() || driver == "alsa") {
        if (openAlsa(rate, frames, firstFailure.empty() ? firstFailure : failure)) return (path = Path::Alsa), true;
    }
    if (openSdl(rate, frames, firstFailure.empty() ? firstFailure : failure)) return (path = Path::Sdl), true;
    failure = firstFailure;
    return false;
}

void start(Fill fill, void* context) {
    if (path == Path::Sdl) SDL_LockAudioDevice(device);
    fillFunction = fill;
    fillContext = context;
    bytesPulled.store(0, std::memory_order_relaxed);
    lastCallbackBytes.store(0, std::memory_order_relaxed);
    lastReported.store(0, std::memory_order_relaxed);
    writeFailed.store(false);
    {
        std::lock_guard<std::mutex> guard(answerLock);
        answered = false;
        answerRunning = false;
    }
    {
        std::lock_guard<std::mutex> guard(pauseLock);
        pausedWriting = false;
    }
    if (path == Path::Sdl) {
        SDL_UnlockAudioDevice(device);
        SDL_PauseAudioDevice(device, 0);
    } else if (path != Path::None) {
        writing.store(true);
        writer = std::thread(writeLoop);
        // Until the device has told how far off its first frame is (a
        // chunk written, its latency asked: a millisecond or two), so that
        // the caller can count on it at once; never long.
        std::unique_lock<std::mutex> guard(answerLock);
        firstAnswer.wait_for(guard, std::chrono::milliseconds(50), [] { return answerRunning || writeFailed.load(); });
    }
}

void pause(bool paused) {
    if (path == Path::Sdl) {
        SDL_PauseAudioDevice(device, paused ? 1 : 0);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(pauseLock);
        pausedWriting = paused;
    }
    pauseChanged.notify_all();
}

void lock() {
    if (path == Path::Sdl) SDL_LockAudioDevice(device);
    else fillLock.lock();
}

void unlock() {
    if (path == Path::Sdl) SDL_UnlockAudioDevice(device);
    else fillLock.unlock();
}

uint64_t bytesHeard() {
    switch (path) {
    case Path::Sdl: return reportForward(sdlPlayed());
    case Path::Pulse:
    case Path::Alsa: return reportForward(streamPlayed());
    case Path::None: break;
    }
    return 0;
}

int32_t framesBeforeHeard() {
    if (path == Path::Pulse || path == Path::Alsa) return streamFramesBeforeHeard();
    return -1;
}

bool failed() {
    if (path == Path::Sdl) return device && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
    return writeFailed.load();
}

void stop() {
    if (path == Path::Sdl) {
        SDL_PauseAudioDevice(device, 1);
        SDL_LockAudioDevice(device);
    }
    stopWriter();
    if (path == Path::Pulse) pa_simple_flush(pulse, nullptr);
    if (path == Path::Alsa) snd_pcm_drop(pcm);
    fillFunction = nullptr;
    fillContext = nullptr;
    if (path == Path::Sdl) SDL_UnlockAudioDevice(device);
}

void close() {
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

uint32_t rate() { return deviceRate; }

} // namespace soundStream
} // namespace sdl
} // namespace platform
