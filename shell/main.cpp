// Program entry and main loop: the display-mode question, the window, the
// embedded song, then messages and frames until Escape or a close.
#include "shell/intro.h"
#include "music/music.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "scene/rim_text.h"
#include "shell/audio_output.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "show/frame.h"
#include "show/state.h"

namespace {

const char* const windowTitle = "escapement";

// The toggles, in their order; each clears its key state after acting.
void applyKeyToggles() {
    if (keyDown[platform::KEY_F1]) {
        debugOverlayOn = !debugOverlayOn;
        keyDown[platform::KEY_F1] = false;
    }
    if (keyDown[platform::KEY_F2]) {
        hiddenTextOn = !hiddenTextOn;
        selectRimText();
        keyDown[platform::KEY_F2] = false;
    }
    if (keyDown[platform::KEY_F3]) {
        texturesEnabled = !texturesEnabled;
        glPolygonMode(GL_FRONT, texturesEnabled ? GL_FILL : GL_LINE);
        keyDown[platform::KEY_F3] = false;
    }
    if (keyDown[platform::KEY_RETURN]) {
        resetStatistics();
        keyDown[platform::KEY_RETURN] = false;
    }
}

} // namespace

int introMain() {
    bool loopEnd = false;
    fullscreen = platform::messageBox("fullscreen mode?", windowTitle, platform::Buttons::YesNo,
                                      platform::Icon::Question);
    if (!createShowWindow(windowTitle)) return 0;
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
        if (keyDown[platform::KEY_ESCAPE]) loopEnd = true; // never cleared
        if (!loopEnd) platform::swapBuffers();
        applyKeyToggles();
    }

    songFree(song);
    destroyShowWindow();
    return 0;
}
