// The swarm's drift and its breathing field of view.
#include "base/state.h"
#include "scene/state.h"
#include "scene/swarm.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(Swarm, FieldOfViewBreathesBetweenFortyAndAHundred) {
    show.logoStart = 10;
    struct Case {
        float elapsed, fieldOfView, drift;
    } cases[] = {
        {0, 70, -3.5f},
        {2 * 3.1415927f, 100, -3.5f * std::cos(0.4f * 3.1415927f)},
        {6 * 3.1415927f, 40, -3.5f * std::cos(1.2f * 3.1415927f)},
        {5 * 3.1415927f, 70 + 30 * std::sin(1.25f * 3.1415927f), 3.5f},
    };
    for (const Case& c : cases) {
        frameClock.showTime = show.logoStart + c.elapsed;
        updateSwarmMotion();
        EXPECT_NEAR(show.fieldOfView, c.fieldOfView, 1e-3) << c.elapsed;
        EXPECT_NEAR(scene.swarmDrift, c.drift, 1e-4) << c.elapsed;
    }
}

} // namespace
