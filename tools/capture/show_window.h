// The show's window for a capture: the intro's window start-up at the chosen
// size, the window never shown and no display mode switched, then the scene.
#pragma once

#include <string>

// False with `error` set when there is no GL window; false with `error`
// empty when the scene could not be prepared.
bool openCaptureShow(int width, int height, std::string& error);
