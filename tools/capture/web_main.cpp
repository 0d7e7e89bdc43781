// The capture tool in a browser: the same show on the same simulated clock,
// with the song through the virtual sound device moved on with that clock,
// refilled without a thread. At each chosen time it hands the frame (RGB,
// top row first), the song position the show has sampled and the clock's
// seconds to the page (Module.onShot), and tells it when it is done
// (Module.onCaptureEnd).
// usage (from the page): --times 3,12.5 [--size 800x500] [--fps 60] [--keys F3@20,F1@31]
#include "base/clock.h"
#include "base/screen.h"
#include "base/state.h"
#include "music/music.h"
#include "tools/common/virtual_output.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "shell/intro.h"
#include "shell/keys.h"
#include "shell/window.h"
#include "show/frame.h"
#include "show/song_resource.h"
#include "show/state.h"
#include "tools/capture/show_window.h"
#include "tools/capture/key_option.h"
#include "tools/capture/sim_clock.h"
#include "tools/capture/sound_clock.h"

#include <emscripten.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

EM_JS(void, handShot, (const char* name, double seconds, int order, int row, const void* rgb, int width, int height), {
    Module.onShot(UTF8ToString(name), seconds, order, row, HEAPU8.slice(rgb, rgb + width * height * 3), width, height);
});
EM_JS(void, handEnd, (int status), { Module.onCaptureEnd(status); });

namespace {

// The virtual device without its thread: each move is followed by one refill pass.
OutputDevice threadless;

bool openShow(int width, int height) {
    std::string error;
    if (openCaptureShow(width, height, error)) return true;
    if (!error.empty()) std::fprintf(stderr, "escapement-capture: %s\n", error.c_str());
    return false;
}

// A key pressed as the main loop would, after the frame before `seconds`.
struct KeyPress {
    int code;
    double seconds;
    bool done;
};

int run(int argc, char** argv) {
    std::vector<std::string> names;
    std::vector<KeyPress> keys;
    int width = 800, height = 500, fps = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--times") {
            names = splitList(value);
        } else if (option == "--keys") {
            for (const std::string& k : splitList(value)) {
                KeyPress key{};
                if (!parseKeyPress(k, key.code, key.seconds)) return 2;
                keys.push_back(key);
            }
        } else if (option == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &width, &height) != 2 || width < 16 || height < 16) return 2;
        } else if (option == "--fps") {
            fps = std::atoi(value.c_str());
            if (fps < 1 || fps > 1000) return 2;
        } else {
            return 2;
        }
    }
    struct Shot {
        std::string name;
        int64_t frame;
    };
    std::vector<Shot> shots;
    int64_t lastShot = 0;
    for (const std::string& name : names) {
        char* end = nullptr;
        const double seconds = std::strtod(name.c_str(), &end);
        if (name.empty() || *end || !(seconds >= 0)) return 2;
        shots.push_back({name, frameAt(seconds, fps)});
        lastShot = std::max(lastShot, shots.back().frame);
    }

    resetIntroState();
    setSimulatedFrameRate(fps);
    if (!openShow(width, height)) return 1;
    loadSongResource();
    threadless = *virtualOutput::device();
    threadless.startThread = nullptr;
    setOutputDevice(song, &threadless);

    int64_t songStartFrame = -1;
    std::vector<uint8_t> rows(size_t(width) * height * 4), rgb(size_t(width) * height * 3);
    for (int64_t n = 1; n <= lastShot; ++n) {
        for (KeyPress& key : keys)
            if (!key.done && frameAt(key.seconds, fps) <= n) {
                toggleKey(key.code);
                key.done = true;
            }
        advanceSimulatedFrame();
        if (songStartFrame >= 0 && virtualOutput::ring())
            playUpTo(uint64_t(soundFramesAt(n - songStartFrame, fps, showRate)), nullptr, song);
        renderFrame();
        glFinish();
        if (songStartFrame < 0 && show.musicStarted) songStartFrame = n;
        for (const Shot& shot : shots) {
            if (shot.frame != n) continue;
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    std::memcpy(&rgb[(size_t(y) * width + x) * 3], &rows[(size_t(height - 1 - y) * width + x) * 4], 3);
            handShot(shot.name.c_str(), double(frameClock.secondsNow), show.musicOrder, show.musicRow, rgb.data(), width,
                     height);
        }
    }
    songFree(song);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    handEnd(status);
    return status;
}
