// One complete frame into the back buffer: the clock, the timeline and the
// layers in their fixed order.
#pragma once

bool renderFrame(); // always true

// Draws every layer once into the back buffer and clears it again, leaving
// the show's state, the scene's, the director's, the frame clock and the GL
// state the frames rely on as they were: a renderer that builds its code for
// a layer's state on first use (the software one: the first title's frame
// took 40 ms where the next took 11) has done so before the song starts.
// Swaps nothing. The live shell does it; the capture tool does not, as the
// software renderer's pixels depend a little on what it drew before (with
// it, letters of 6 frames in the show's 6,496 came out up to 63 levels
// apart in some 700 pixels).
void warmLayers();
