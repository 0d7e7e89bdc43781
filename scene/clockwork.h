// The clockwork of the page section: seven gears from lists 1 to 7 under a
// swaying camera, two see-through stars in front of the big backdrop wheel,
// and the ring of letters that turns with the 30-tooth gear.
#pragma once

// Perspective view, depth test and fog on, texturing and blending off.
void drawClockwork();
// Later in the frame: font bound, texturing on, blend (ONE, ONE), no depth
// test, no fog. Uses the sway, offset and centre drawClockwork saved.
void drawRimText();
