// The clockwork of the page section: seven gears from lists 1 to 7 under a
// swaying camera, two see-through stars in front of the big backdrop wheel,
// and, for the ring of letters (scene/rim_text.h), the sway, offset and
// centre of the 30-tooth gear.
#pragma once

// Perspective view, depth test and fog on, texturing and blending off.
void drawClockwork();
