// The show's random sequence from its initial state, and the swarm table
// drawn from it.
#include "base/screen.h"
#include "scene/random.h"
#include "scene/scene.h"
#include "scene/state.h"
#include "scene/swarm.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace {

TEST(Random, SequenceFromTheInitialState) {
    const uint32_t initial = 0xD000D49Du;
    scene.randomState = initial;
    EXPECT_EQ(nextRandom(1), 908958328);
    EXPECT_EQ(nextRandom(0), 1297871421);
    EXPECT_EQ(nextRandom(0), -646881570);
    scene.randomState = initial;
    EXPECT_EQ(nextRandom(0), 1575852664);
    EXPECT_EQ(scene.randomState, 1575852664u);
}

} // namespace

namespace {

// The swarm's table at 800 x 500 from the initial state: block 0 comes from
// the four draws above (radius 17.8, angle 354.21 degrees, depth 5); every
// block lies on the stretched ring, and negative draws reach below the
// middle of each range.
TEST(Random, SwarmTableFromTheInitialState) {
    setScreenMetrics(800, 500);
    scene.randomState = 0xD000D49Du;
    fillSwarmTable();
    // (17.8 cos 354.21 degrees x 800 / 650, 17.8 sin 354.21 degrees x 500 / 650)
    EXPECT_NEAR(scene.swarmBlocks[0].x, 21.795927, 1e-4);
    EXPECT_NEAR(scene.swarmBlocks[0].y, -1.381316, 1e-4);
    EXPECT_NEAR(scene.swarmBlocks[0].z, 5.0, 1e-5);

    double smallestRadius = 100, smallestColour = 1;
    for (const SwarmBlock& b : scene.swarmBlocks) {
        const double radius = std::hypot(b.x * 650.0 / 800, b.y * 650.0 / 500);
        EXPECT_GE(radius, 10.1 - 1e-4);
        EXPECT_LE(radius, 19.9 + 1e-4);
        smallestRadius = std::min(smallestRadius, radius);
        EXPECT_GE(b.z, -23.9f - 1e-4f);
        EXPECT_LE(b.z, 7.9f + 1e-4f);
        for (float axis : {b.axisX, b.axisY, b.axisZ}) {
            EXPECT_GE(axis, -2.99f - 1e-5f);
            EXPECT_LE(axis, 0.99f + 1e-5f);
        }
        EXPECT_GE(b.phase, -179.9f - 1e-3f);
        EXPECT_LE(b.phase, 179.9f + 1e-3f);
        for (float c : {b.r, b.g, b.b}) {
            EXPECT_GE(c, 0.21f - 1e-5f);
            EXPECT_LE(c, 0.59f + 1e-5f);
            smallestColour = std::min(smallestColour, double(c));
        }
    }
    EXPECT_LT(smallestRadius, 12);
    EXPECT_LT(smallestColour, 0.25);
}

} // namespace
