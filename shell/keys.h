// What the keys do between two frames, for the main loop and the capture
// tool alike: F1 the debug overlay, F2 the hidden rim text, F3 textures and
// wireframe, Return the frame statistics. Escape is the main loop's own.
#pragma once

// The keys that toggleKey acts on, in the order the main loop takes them.
extern const int toggleKeys[4];

// Acts on one press of `key`; other keys do nothing.
void toggleKey(int key);
