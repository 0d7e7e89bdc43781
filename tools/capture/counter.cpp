// Replaces the SDL back-end's counter in the capture tool.
#include "platform/platform.h"
#include "tools/capture/sim_clock.h"

namespace {
int64_t frequency = 60;
int64_t frame = 0;
} // namespace

void setSimulatedFrameRate(int64_t framesPerSecond) { frequency = framesPerSecond; }
void advanceSimulatedFrame() { ++frame; }

namespace platform {
int64_t performanceCounter() { return frame; }
int64_t performanceFrequency() { return frequency; }
} // namespace platform
