// SDL back-end: the performance counter. Kept apart so that the frame-capture
// tool can run the show on a simulated clock instead.
#include "platform/platform.h"

#include <SDL.h>

namespace platform {

int64_t performanceCounter() { return int64_t(SDL_GetPerformanceCounter()); }
int64_t performanceFrequency() { return int64_t(SDL_GetPerformanceFrequency()); }

} // namespace platform
