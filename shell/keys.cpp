/*
 * Keeps two flags per key, one for held and one for pressed, and maps four keys to their actions.
 * Window messages set the flags through the latch functions; the main loop then walks toggleKeys,
 * takes each press and passes it to toggleKey.
 */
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

namespace {
// The mask equals a modulo only because keyCodes is a power of two; it keeps any int inside the
// arrays, for example 321 becomes 65.
int keySlot(int key) { return key & (keyCodes - 1); }
} // namespace

void latchKeyDown(int key) { shell.keyDown[keySlot(key)] = shell.keyPressed[keySlot(key)] = true; }

void latchKeyUp(int key) { shell.keyDown[keySlot(key)] = false; }

bool keyPressedSinceFrame(int key) { return shell.keyDown[keySlot(key)] || shell.keyPressed[keySlot(key)]; }

bool takeKeyPress(int key) {
    const bool pressed = keyPressedSinceFrame(key);
    // Clearing the held flag too stops a key that stays down from acting again on the next frame;
    // only another key-down event sets it.
    shell.keyDown[keySlot(key)] = shell.keyPressed[keySlot(key)] = false;
    return pressed;
}
