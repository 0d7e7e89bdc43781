// The capture tool's clock: the performance counter counts frames, so the
// show's seconds are frames / fps exactly.
#pragma once
#include <cstdint>

void setSimulatedFrameRate(int64_t framesPerSecond);
void advanceSimulatedFrame(); // one frame later
