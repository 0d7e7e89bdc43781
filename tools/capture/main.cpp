// escapement-capture: runs the show on a simulated clock with the song
// through the virtual sound device, stepped with the clock, and writes
// chosen frames as PNG.
//
//   escapement-capture --times 1.5,12,40 --out DIR [--size 800x500] [--fps 60]
//                      [--sheet FILE.png] [--wav FILE.wav] [--keys F3@12.5,...]
//                      [--frame-times FILE] [--off LAYER,...]
//
// Times are show seconds (the clock's seconds since start-up). Frame n is
// drawn at n / fps seconds; a time is taken at the nearest frame. Keys are
// applied as the main loop would after the frame before the given time.
// --frame-times writes one line per frame: frame, seconds, order, row,
// milliseconds spent drawing and presenting it, allocations made meanwhile.
// --off holds layer switches off before every frame (the frame of the event
// that turns one on still shows it), so that tests can isolate a layer:
// backdrop, clockwork, emblem, letterbox, noise, scanlines, ticker, pages.
#include "music/music.h"
#include "music/virtual_output.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "scene/rim_text.h"
#include "scene/scene.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "show/frame.h"
#include "show/state.h"
#include "tools/capture/image.h"
#include "tools/capture/sim_clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Allocations counted while frames are drawn: a frame should make none.
namespace {
std::atomic<uint64_t> allocations{0};
}
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Options {
    std::vector<std::string> times;
    std::string out, sheet, wav, frameTimes;
    int width = 800, height = 500, fps = 60;
    struct Key {
        int code;
        double seconds;
    };
    std::vector<Key> keys;
    std::vector<bool*> off;
};

bool* layerSwitch(const std::string& name) {
    static const struct {
        const char* name;
        bool* layer;
    } layers[] = {{"backdrop", &backdropOn}, {"clockwork", &clockworkOn}, {"emblem", &emblemOn},
                  {"letterbox", &letterboxOn}, {"noise", &noiseOn},         {"scanlines", &scanlinesOn},
                  {"ticker", &tickerOn},       {"pages", &pagesOn}};
    for (const auto& l : layers)
        if (name == l.name) return l.layer;
    return nullptr;
}

int usage(const char* message) {
    std::fprintf(stderr, "escapement-capture: %s\n", message);
    std::fprintf(stderr,
                 "usage: escapement-capture --times T1,T2,... --out DIR [--size WxH] [--fps N]\n"
                 "       [--sheet FILE.png] [--wav FILE.wav] [--keys KEY@T,...] [--frame-times FILE]\n"
                 "       [--off LAYER,...]\n"
                 "       KEY is F1, F2, F3 or RETURN\n");
    return 2;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

bool parseSeconds(const std::string& text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return end && *end == 0 && !text.empty() && seconds > 0 && std::isfinite(seconds);
}

bool parseKey(const std::string& text, Options::Key& key) {
    size_t at = text.find('@');
    if (at == std::string::npos) return false;
    std::string name = text.substr(0, at);
    if (name == "F1") key.code = platform::KEY_F1;
    else if (name == "F2") key.code = platform::KEY_F2;
    else if (name == "F3") key.code = platform::KEY_F3;
    else if (name == "RETURN") key.code = platform::KEY_RETURN;
    else return false;
    return parseSeconds(text.substr(at + 1), key.seconds);
}

bool parseOptions(int argc, char** argv, Options& o, const char*& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) {
            error = "every option takes a value";
            return false;
        }
        std::string value = argv[++i];
        if (arg == "--times") o.times = splitList(value);
        else if (arg == "--out") o.out = value;
        else if (arg == "--sheet") o.sheet = value;
        else if (arg == "--wav") o.wav = value;
        else if (arg == "--frame-times") o.frameTimes = value;
        else if (arg == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 2 || o.height < 2 ||
                o.width > 8192 || o.height > 8192) {
                error = "--size wants WIDTHxHEIGHT";
                return false;
            }
        } else if (arg == "--fps") {
            o.fps = std::atoi(value.c_str());
            if (o.fps < 1 || o.fps > 10000) {
                error = "--fps wants a whole number of frames per second";
                return false;
            }
        } else if (arg == "--keys") {
            for (const std::string& k : splitList(value)) {
                Options::Key key{};
                if (!parseKey(k, key)) {
                    error = "--keys wants KEY@SECONDS, KEY one of F1, F2, F3, RETURN";
                    return false;
                }
                o.keys.push_back(key);
            }
        } else if (arg == "--off") {
            for (const std::string& name : splitList(value)) {
                bool* layer = layerSwitch(name);
                if (!layer) {
                    error = "--off wants layer names: backdrop, clockwork, emblem, letterbox, noise, scanlines, ticker, pages";
                    return false;
                }
                o.off.push_back(layer);
            }
        } else {
            error = "unknown option";
            return false;
        }
    }
    if (o.times.empty()) error = "--times is required";
    else if (o.out.empty()) error = "--out is required";
    else return true;
    return false;
}

// Moves the virtual device to `frames` frames played since the song
// started, in steps well inside its two-second ring, keeping what it plays.
void playUpTo(uint64_t frames, std::vector<int16_t>& heard) {
    const uint64_t wanted = frames * 4, stepLimit = 88200;
    while (virtualOutput::position() < wanted) {
        const uint64_t step = std::min<uint64_t>(wanted - virtualOutput::position(), stepLimit);
        virtualOutput::advance(uint32_t(step), &heard);
    }
}

int64_t frameAt(double seconds, int fps) { return std::max<int64_t>(1, std::llround(seconds * fps)); }

// The toggles of the main loop, one key at a time.
void applyKey(int code) {
    switch (code) {
    case platform::KEY_F1: debugOverlayOn = !debugOverlayOn; break;
    case platform::KEY_F2:
        hiddenTextOn = !hiddenTextOn;
        selectRimText();
        break;
    case platform::KEY_F3:
        texturesEnabled = !texturesEnabled;
        glPolygonMode(GL_FRONT, texturesEnabled ? GL_FILL : GL_LINE);
        break;
    case platform::KEY_RETURN: resetStatistics(); break;
    }
}

// The window and context at the chosen size, hidden, then the scene.
bool openShow(int width, int height) {
    setScreenMetrics(width, height);
    fpsMin = 32768;
    fpsMax = 0;
    platform::WindowSpec spec = {};
    spec.title = "escapement-capture";
    spec.right = width;
    spec.bottom = height;
    spec.colorBits = colorBits;
    spec.depthBits = depthBits;
    const platform::CreateStep steps[] = {
        platform::CreateStep::ClassRegistration,     platform::CreateStep::WindowCreation,
        platform::CreateStep::GetDeviceContext,  platform::CreateStep::ChoosePixelFormat,
        platform::CreateStep::SetPixelFormat,    platform::CreateStep::CreateContext,
        platform::CreateStep::MakeCurrent,
    };
    for (platform::CreateStep step : steps)
        if (!platform::createStep(step, spec)) {
            std::fprintf(stderr, "escapement-capture: no GL window (step %d)\n", int(step));
            return false;
        }
    setPerspectiveView(screenWidth, screenHeight);
    return initScene();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    const char* error = nullptr;
    if (!parseOptions(argc, argv, options, error)) return usage(error);

    struct Shot {
        std::string name;
        int64_t frame;
    };
    std::vector<Shot> shots;
    int64_t lastFrame = 0;
    for (const std::string& t : options.times) {
        double seconds = 0;
        if (!parseSeconds(t, seconds)) return usage("--times wants positive seconds");
        shots.push_back({t, frameAt(seconds, options.fps)});
        lastFrame = std::max(lastFrame, shots.back().frame);
    }

    setSimulatedFrameRate(options.fps);
    if (!openShow(options.width, options.height)) return 1;
    setOutputDevice(virtualOutput::device());
    setResourceLookup(platform::resourceData);
    loadSongResource();

    FILE* timing = options.frameTimes.empty() ? nullptr : std::fopen(options.frameTimes.c_str(), "w");
    std::vector<Image> sheetFrames;
    std::vector<std::string> labels;
    std::vector<bool> keyDone(options.keys.size(), false);
    int64_t songStartFrame = -1;
    std::vector<int16_t> heard; // stereo PCM as the device played it
    int status = 0;
    for (int64_t n = 1; n <= lastFrame; ++n) {
        for (size_t k = 0; k < options.keys.size(); ++k)
            if (!keyDone[k] && frameAt(options.keys[k].seconds, options.fps) <= n) {
                applyKey(options.keys[k].code);
                keyDone[k] = true;
            }
        for (bool* layer : options.off) *layer = false;
        advanceSimulatedFrame();
        // The sound device has played exactly the time since the song started.
        if (songStartFrame >= 0 && virtualOutput::ring())
            playUpTo(uint64_t((n - songStartFrame) * 44100 / options.fps), heard);

        const auto start = std::chrono::steady_clock::now();
        const uint64_t allocationsBefore = allocations.load();
        renderFrame();
        glFinish();
        const uint64_t frameAllocations = allocations.load() - allocationsBefore;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (songStartFrame < 0 && musicStarted) songStartFrame = n;

        for (const Shot& shot : shots) {
            if (shot.frame != n) continue;
            Image image = readBackBuffer(screenWidth, screenHeight);
            std::string path = options.out + "/frame-" + shot.name + ".png";
            if (!writePng(path, image)) {
                std::fprintf(stderr, "escapement-capture: cannot write %s\n", path.c_str());
                status = 1;
            }
            char label[64];
            std::snprintf(label, sizeof label, "%.2fs %02d-%02d", double(secondsNow), musicOrder, musicRow);
            std::printf("%s %s\n", path.c_str(), label);
            if (!options.sheet.empty()) {
                sheetFrames.push_back(std::move(image));
                labels.push_back(label);
            }
        }
        // The read-back and the files are not part of the frame's time.
        const auto swapStart = std::chrono::steady_clock::now();
        platform::swapBuffers();
        glFinish();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - swapStart).count();
        if (timing) {
            std::fprintf(timing, "%lld %.4f %d %d %.3f %llu\n", (long long)n, double(secondsNow), musicOrder, musicRow,
                         ms, (unsigned long long)frameAllocations);
        }
    }
    if (timing) std::fclose(timing);

    songFree(song);
    destroyShowWindow();

    if (!options.sheet.empty() && !writePng(options.sheet, contactSheet(sheetFrames, labels))) {
        std::fprintf(stderr, "escapement-capture: cannot write %s\n", options.sheet.c_str());
        status = 1;
    }
    if (!options.wav.empty() && !writeWav(options.wav, heard, 44100)) {
        std::fprintf(stderr, "escapement-capture: cannot write %s\n", options.wav.c_str());
        status = 1;
    }
    return status;
}
