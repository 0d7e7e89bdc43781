// The swarm's drift and its breathing field of view.
#include "base/state.h"
#include "scene/state.h"
#include "scene/swarm.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(Swarm, FieldOfViewBreathesBetweenFortyAndAHundred) {
    // A nonzero start catches motion timed from showTime alone: at elapsed 0 that would give 70 +
    // 30 sin(10 / 4), about 88, not 70.
    show.logoStart = 10;
    struct Case {
        float elapsed, fieldOfView, drift;
    } cases[] = {
        // elapsed showTime, 70 + 30 sin(elapsed / 4), -3.5 cos(elapsed / 5)
        {0, 70, -3.5f},
        {2 * 3.1415927f, 100, -1.0815595f},
        {6 * 3.1415927f, 40, 2.8315595f},
        {5 * 3.1415927f, 48.786797f, 3.5f},
    };
    for (const Case& c : cases) {
        frameClock.showTime = show.logoStart + c.elapsed;
        updateSwarmMotion();
        // Elapsed 2 pi and 6 pi put the sine at its peak and trough, hence 100 and 40.
        EXPECT_NEAR(show.fieldOfView, c.fieldOfView, 1e-3) << c.elapsed;
        EXPECT_NEAR(scene.swarmDrift, c.drift, 1e-4) << c.elapsed;
    }
}

} // namespace
