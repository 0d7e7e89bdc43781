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

// Messages until the queue is empty, then a frame; Escape or a close ends it.
bool introStep() {
    bool loopEnd = false;
    platform::Event event;
    while (platform::pollEvent(event)) {
        if (event.type == platform::EventType::Quit) return false;
        handleWindowMessage(event);
    }
    if (shell.windowActive && !renderFrame()) loopEnd = true;
    if (keyPressedSinceFrame(platform::KEY_ESCAPE)) loopEnd = true; // never cleared
    if (!loopEnd) platform::swapBuffers();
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
    if (!initScene()) {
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
