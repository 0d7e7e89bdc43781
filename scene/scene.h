// Scene initialisation: the fixed GL state and fog, the textures, the display
// lists, the swarm table (scene/swarm.h), the first rim text and, last, the show's clock
// (base/clock.h). `beforeClock`, when given, runs just before the clock
// starts, with everything else made (the live shell draws every layer once
// there: show/frame.h's warmLayers).
#pragma once

bool initScene(void (*beforeClock)() = nullptr); // always true
