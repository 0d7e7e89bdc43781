// A known stimulus for the live sync test's recording: a GL window like the
// intro's (SDL, double-buffered, 800x500 centred) that turns white now and
// then, and a sound server stream that plays a click now and then, each
// logged on the wall clock (the clock the recording stamps with): the
// picture when its swap returned, the click when the server says it plays.
// The recording's offsets from these times are its own lag, picture and
// sound, which the test takes away from the show's.
//
// usage: sync_probe LOG [FLASHES [PERIOD_MS]]
// Log lines: "picture SECONDS" and "sound SECONDS", one per flash and click.
#include <SDL.h>
#include <SDL_opengl.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr int rate = 44100;
constexpr int chunkFrames = 256;
constexpr int clickFrames = 441; // 10 ms

double wallClock() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::mutex logLock;
FILE* logFile = nullptr;

void note(const char* kind, double seconds) {
    std::lock_guard<std::mutex> guard(logLock);
    std::fprintf(logFile, "%s %.6f\n", kind, seconds);
    std::fflush(logFile);
}

// Silence with a click every `period` frames from `first` on; each click's
// play time is the server's: the frames written less those it still holds,
// at the moment of its answer.
void playClicks(pa_simple* stream, int flashes, int64_t first, int64_t period, std::atomic<bool>& done) {
    std::vector<int16_t> chunk(size_t(chunkFrames) * 2);
    int64_t written = 0;
    int clicks = 0;
    int64_t pendingClick = -1;
    while (!done.load()) {
        for (int i = 0; i < chunkFrames; i++) {
            const int64_t frame = written + i;
            int16_t value = 0;
            if (frame >= first && clicks < flashes) {
                const int64_t into = (frame - first) % period;
                if (into < clickFrames) value = (into / 20) % 2 ? -20000 : 20000;
                if (into == 0) pendingClick = frame;
            }
            chunk[size_t(i) * 2] = chunk[size_t(i) * 2 + 1] = value;
        }
        int error = 0;
        if (pa_simple_write(stream, chunk.data(), chunk.size() * 2, &error) < 0) break;
        written += chunkFrames;
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        const double now = wallClock();
        if (pendingClick >= 0 && latency != pa_usec_t(-1)) {
            const double playing = double(written) - double(latency) * rate / 1e6;
            note("sound", now + (double(pendingClick) - playing) / rate);
            pendingClick = -1;
            clicks++;
        }
    }
    pa_simple_drain(stream, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sync_probe LOG [FLASHES [PERIOD_MS]]\n");
        return 2;
    }
    const int flashes = argc > 2 ? std::atoi(argv[2]) : 16;
    const int periodMs = argc > 3 ? std::atoi(argv[3]) : 412;
    logFile = std::fopen(argv[1], "w");
    if (!logFile) return 1;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sync_probe: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window = SDL_CreateWindow("sync probe", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 500,
                                          SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "sync_probe: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);

    const pa_sample_spec spec = {PA_SAMPLE_S16LE, rate, 2};
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = 2048 * 4;
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = chunkFrames * 4;
    attributes.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, "sync probe", PA_STREAM_PLAYBACK, nullptr, "clicks", &spec, nullptr, &attributes, &error);
    if (!stream) {
        std::fprintf(stderr, "sync_probe: sound server: %s\n", pa_strerror(error));
        return 1;
    }

    // Both start a second in, the flashes between the clicks (each is
    // measured against its own log, not the other).
    std::atomic<bool> done{false};
    std::thread sound(playClicks, stream, flashes, int64_t(rate), int64_t(periodMs) * rate / 1000, std::ref(done));
    const double start = wallClock() + 1.0;
    int shown = 0;
    bool white = false;
    while (shown < flashes || white) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        const double now = wallClock();
        const double phase = now - start - (periodMs / 2) / 1000.0 - shown * periodMs / 1000.0;
        const bool wantWhite = shown < flashes && phase >= 0;
        const bool backToBlack = white && now - start - ((shown - 1) * periodMs + periodMs / 2) / 1000.0 > 0.1;
        if (wantWhite) white = true;
        if (backToBlack) white = false;
        const float level = white ? 1.0f : 0.0f;
        glClearColor(level, level, level, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        if (wantWhite) {
            note("picture", wallClock());
            shown++;
        }
        SDL_Delay(2);
    }
    SDL_Delay(300);
    done.store(true);
    sound.join();
    pa_simple_free(stream);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::fclose(logFile);
    return 0;
}
