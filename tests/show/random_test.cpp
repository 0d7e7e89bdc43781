// The show's random sequence from its initial state.
#include "scene/random.h"

#include <gtest/gtest.h>

namespace {

TEST(Random, SequenceFromTheInitialState) {
    const uint32_t initial = 0xD000D49Du;
    randomState = initial;
    EXPECT_EQ(nextRandom(1), 908958328);
    EXPECT_EQ(nextRandom(0), 1297871421);
    EXPECT_EQ(nextRandom(0), -646881570);
    randomState = initial;
    EXPECT_EQ(nextRandom(0), 1575852664);
    EXPECT_EQ(randomState, 1575852664u);
}

} // namespace
