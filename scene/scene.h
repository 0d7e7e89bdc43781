// Scene initialisation: the fixed GL state and fog, the textures, the display
// lists, the swarm table, the first rim text and the show clock.
#pragma once

bool initScene(); // always true
