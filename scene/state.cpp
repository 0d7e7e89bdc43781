/*
 * Owns the shared scene record; a reset also rewinds the random sequence.
 */
#include "scene/state.h"

SceneState scene;

void resetSceneState() { scene = SceneState{}; }
