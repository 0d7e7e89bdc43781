// Program entry and main loop: the display-mode question, the window and the
// scene, the embedded song, then messages and frames until Escape or a close.
#include "shell/intro.h"
#include "base/state.h"
#include "music/music.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "scene/state.h"
#include "shell/audio_output.h"
#include "shell/keys.h"
#include "shell/options.h"
#include "shell/state.h"
#include "shell/window.h"
#include "show/frame.h"
#include "show/song_resource.h"
#include "show/state.h"

#include <cstdio>
#include <string>

namespace {

const char* const windowTitle = "escapement";

} // namespace

namespace {
// A frame shows the song's position as read at its start, but is seen only
// after its swap, and the row that began just after one frame's start is
// first shown by the next: the show reads the position that far ahead (the
// drawing time plus half a frame's interval, plus half the player's refresh
// of the position), so that on average a picture is seen as its sound is
// heard.
void followFrameTiming(int64_t start, int64_t end) {
    const double frequency = double(platform::performanceFrequency());
    if (frequency <= 0) return;
    const double draw = double(end - start) / frequency;
    const double interval = shell.frameStartCounter ? double(start - shell.frameStartCounter) / frequency : draw;
    shell.frameStartCounter = start;
    if (draw < 0 || draw > 0.25 || interval < 0 || interval > 0.25) return; // a stall, not the frames' pace
    const double weight = shell.frameDrawSeconds > 0 ? 1.0 / 16 : 1.0;
    shell.frameDrawSeconds += (draw - shell.frameDrawSeconds) * weight;
    shell.frameIntervalSeconds += (interval - shell.frameIntervalSeconds) * weight;
    const double lead = shell.frameDrawSeconds + shell.frameIntervalSeconds / 2 + refillIntervalMs / 2000.0;
    playbackSetHeardLead(song, int32_t(lead * mixRate));
}
} // namespace

// Messages until the queue is empty, then a frame; Escape or a close ends it.
bool introStep() {
    bool loopEnd = false;
    platform::Event event;
    while (platform::pollEvent(event)) {
        if (event.type == platform::EventType::Quit) return false;
        handleWindowMessage(event);
    }
    const int64_t start = platform::performanceCounter();
    if (shell.windowActive && !renderFrame()) loopEnd = true;
    if (keyPressedSinceFrame(platform::KEY_ESCAPE)) loopEnd = true; // never cleared
    if (!loopEnd) platform::swapBuffers();
    if (!loopEnd && shell.windowActive) followFrameTiming(start, platform::performanceCounter());
    // The toggles, in their order; each acts once per press and clears it.
    for (int key : toggleKeys)
        if (takeKeyPress(key)) toggleKey(key);
    return !loopEnd;
}

void introMixSound() { playbackRefill(song); }

void resetIntroState() {
    resetShellState();
    resetBaseState();
    resetDirectorState();
    resetSceneState();
}

bool introStart(int argc, char** argv, int& status) {
    status = 0;
    StartOptions options;
    std::string error;
    if (!parseStartOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "escapement: %s (see --help)\n", error.c_str());
        status = 2;
        return false;
    }
    if (options.help) {
        std::fputs(introUsage, stdout);
        return false;
    }
    if (options.version) {
        std::printf("escapement %s\n", ESCAPEMENT_VERSION);
        return false;
    }

    resetIntroState();
    shell.unattended = options.mode != StartOptions::Mode::Ask;
    shell.vsyncWanted = options.vsync;
    if (options.mode == StartOptions::Mode::Ask)
        shell.fullscreen = platform::messageBox("fullscreen mode?", windowTitle, platform::Buttons::YesNo,
                                                platform::Icon::Question);
    else
        shell.fullscreen = options.mode == StartOptions::Mode::Fullscreen;
    // Each start-up step that fails has told the user why, in one line on
    // standard error and, unless a mode option was given, in a box.
    if (!createShowWindow(windowTitle)) {
        status = 1;
        return false;
    }
    // The fixed GL state, textures, display lists, the swarm's table, the
    // first rim text and, last, the show's clock.
    if (!initScene(warmLayers)) {
        abandonShowWindow("Initialization Failed.");
        status = 1;
        return false;
    }
    loadSongResource(); // silent until the timeline starts it
    installAudioOutput(song, options.noSound);
    return true;
}

int introFinish() {
    songFree(song);
    destroyShowWindow();
    return 0;
}

int introMain(int argc, char** argv) {
    int status = 0;
    if (!introStart(argc, argv, status)) return status;
    while (introStep()) {
    }
    return introFinish();
}
