// Scene initialisation: the fixed GL state and fog, the textures, the display
// lists, the swarm table, the first rim text and, last, the show's clock
// (base/clock.h).
#pragma once

bool initScene(); // always true

// Step 6 of initScene: the swarm's random table, for the current screen
// size, drawn from the show's random sequence where it stands.
void fillSwarmTable();
