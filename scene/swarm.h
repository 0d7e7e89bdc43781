// The block swarm of the logo section: 256 spinning cubes on a ring stretched
// to the screen's shape, drawn additively as near and far faces.
#pragma once
#include <cstdint>

// The swarm's random table, for the current screen size, drawn from the
// show's random sequence where it stands; initScene fills it once, after
// the display lists and before the first rim text.
void fillSwarmTable();
// The drift along z (period 10 pi of showTime from logoStart) and the
// breathing field of view, 40 to 100 degrees.
void updateSwarmMotion();
// Perspective view with fog, untextured, blend (source colour, one).
void drawSwarm();
