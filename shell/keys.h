// The keys: their states as the window messages latch them, and what they
// do between two frames, for the main loop and the capture tool alike: F1
// the debug overlay, F2 the hidden rim text, F3 textures and wireframe,
// Return the frame statistics. Escape is the main loop's own.
#pragma once

// The keys that toggleKey acts on, in the order the main loop takes them.
extern const int toggleKeys[4];

// Acts on one press of `key`; other keys do nothing.
void toggleKey(int key);

// The window messages' key events (handleWindowMessage): a key going down
// is held and latched; going up, it is no longer held, but the latched
// press stays until the main loop takes it.
void latchKeyDown(int key);
void latchKeyUp(int key);
// Held now, or pressed since the last take.
bool keyPressedSinceFrame(int key);
// The same, and clears both states of the key, so that a press acts once.
bool takeKeyPress(int key);
