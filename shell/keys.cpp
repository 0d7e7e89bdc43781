#include "shell/keys.h"
#include "base/clock.h"
#include "base/state.h"
#include "platform/platform.h"
#include "scene/rim_text.h"
#include "scene/textures.h"
#include "shell/state.h"

const int toggleKeys[4] = {platform::KEY_F1, platform::KEY_F2, platform::KEY_F3, platform::KEY_RETURN};

void toggleKey(int key) {
    switch (key) {
    case platform::KEY_F1: toggleDebugOverlay(); break;
    case platform::KEY_F2: toggleHiddenText(); break;
    case platform::KEY_F3: toggleTextures(); break;
    case platform::KEY_RETURN: resetStatistics(); break;
    default: break;
    }
}

void latchKeyDown(int key) { shell.keyDown[key & 255] = shell.keyPressed[key & 255] = true; }

void latchKeyUp(int key) { shell.keyDown[key & 255] = false; }

bool keyPressedSinceFrame(int key) { return shell.keyDown[key & 255] || shell.keyPressed[key & 255]; }

bool takeKeyPress(int key) {
    const bool pressed = keyPressedSinceFrame(key);
    shell.keyDown[key & 255] = shell.keyPressed[key & 255] = false;
    return pressed;
}
