// The sound the shell hands to the player: with --no-sound a silent device
// whose play position is the counter's time since the ring was handed over;
// without it the platform's device, in whose absence the silent one plays
// and one line says so.
#include "music/playback.h"
#include "shell/audio_output.h"
#include "shell/state.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        resetShellState();
    }
};

TEST_F(AudioOutputTest, TheSilentDevicePlaysAtTheRateOfTheCounter) {
    const OutputDevice& silent = audioOutput(true);
    fake::frequency = 1000000000; // nanoseconds, as SDL's counter on Linux
    fake::counter = 5000000000;
    ASSERT_TRUE(silent.open(44100));
    fake::counter += 123456789; // while the ring is pre-filled
    silent.playLoop(nullptr, 353600);
    EXPECT_EQ(silent.bytesPlayed(), 0u);
    struct Step {
        int64_t nanoseconds; // since playLoop
        uint32_t bytes;
    } steps[] = {
        {20000000, 882 * 4},              // one tick at 125 BPM
        {22675, 0},                       // just short of the first frame
        {22676, 4},                       // 1/44100 s is 22675.7 ns
        {1500000000, 66150 * 4},          // 1.5 s
        {360000000000000, 3374457856u},   // 100 hours on: no overflow on the way (wraps as a byte count)
    };
    const int64_t start = fake::counter;
    for (const Step& s : steps) {
        fake::counter = start + s.nanoseconds;
        EXPECT_EQ(silent.bytesPlayed(), s.bytes) << s.nanoseconds << " ns";
    }
    silent.reset();
    EXPECT_EQ(silent.bytesPlayed(), 0u);
    silent.close();
    fake::counter += 1000000000;
    EXPECT_EQ(silent.bytesPlayed(), 0u) << "a closed device plays nothing";
}

TEST_F(AudioOutputTest, WithoutADeviceTheSilentClockPlaysAndOneLineSaysSo) {
    const OutputDevice& device = audioOutput(false);
    fake::detail = "SDL audio: no such driver";
    fake::frequency = 1000000;
    fake::counter = 7000000;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(device.open(44100)); // the fake platform has no sound device
    device.playLoop(nullptr, 353600);
    fake::counter += 1000000;
    EXPECT_EQ(device.bytesPlayed(), 44100u * 4) << "the song moves on the counter's clock";
    device.reset();
    device.close();
    EXPECT_EQ(device.bytesPlayed(), 0u) << "a closed device plays nothing";
    EXPECT_TRUE(device.open(44100)); // a second start says nothing more
    device.close();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "escapement: no sound device (SDL audio: no such driver); the show runs silently on its own "
                   "clock\n");
}

} // namespace
