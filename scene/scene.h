// Scene initialisation: the fixed GL state and fog, the textures, the display
// lists, the swarm table (scene/swarm.h), the first rim text and, last, the show's clock
// (base/clock.h).
#pragma once

bool initScene(); // always true
