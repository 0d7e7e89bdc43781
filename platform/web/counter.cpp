// Web back-end: the performance counter, in microseconds of the page's clock.
// Kept apart so that the capture page can run the show on a simulated clock.
#include "platform/platform.h"

#include <emscripten.h>

namespace platform {

int64_t performanceCounter() { return int64_t(emscripten_get_now() * 1000.0); }
int64_t performanceFrequency() { return 1000000; }

} // namespace platform
