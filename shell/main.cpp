// Program entry and main loop: the display-mode question, the window, the
// embedded song, then messages and frames until Escape or a close.
#include "shell/intro.h"
#include "music/music.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "scene/rim_text.h"
#include "shell/audio_output.h"
#include "shell/clock.h"
#include "shell/options.h"
#include "shell/window.h"
#include "show/frame.h"
#include "show/song_resource.h"
#include "show/state.h"

#include <cstdio>
#include <string>

namespace {

const char* const windowTitle = "escapement";

// The toggles, in their order; each acts once per press and clears it.
void applyKeyToggles() {
    if (takeKeyPress(platform::KEY_F1)) debugOverlayOn = !debugOverlayOn;
    if (takeKeyPress(platform::KEY_F2)) {
        hiddenTextOn = !hiddenTextOn;
        selectRimText();
    }
    if (takeKeyPress(platform::KEY_F3)) {
        texturesEnabled = !texturesEnabled;
        glPolygonMode(GL_FRONT, texturesEnabled ? GL_FILL : GL_LINE);
    }
    if (takeKeyPress(platform::KEY_RETURN)) resetStatistics();
}

} // namespace

int introMain(int argc, char** argv) {
    StartOptions options;
    std::string error;
    if (!parseStartOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "escapement: %s\n%s", error.c_str(), introUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(introUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("escapement %s\n", ESCAPEMENT_VERSION);
        return 0;
    }

    bool loopEnd = false;
    if (options.mode == StartOptions::Mode::Ask)
        fullscreen = platform::messageBox("fullscreen mode?", windowTitle, platform::Buttons::YesNo,
                                          platform::Icon::Question);
    else
        fullscreen = options.mode == StartOptions::Mode::Fullscreen;
    // It has told the user why, in a box and in one line on standard error.
    if (!createShowWindow(windowTitle)) return 1;
    installAudioOutput();
    loadSongResource();

    while (!loopEnd) {
        platform::Event event;
        if (platform::pollEvent(event)) {
            if (event.type == platform::EventType::Quit)
                loopEnd = true;
            else
                handleWindowMessage(event);
            continue;
        }
        if (windowActive && !renderFrame()) loopEnd = true;
        if (keyPressedSinceFrame(platform::KEY_ESCAPE)) loopEnd = true; // never cleared
        if (!loopEnd) platform::swapBuffers();
        applyKeyToggles();
    }

    songFree(song);
    destroyShowWindow();
    return 0;
}
