// The mixer against exact expectations: ramps, loops, ping-pong, sample end.
#include "music/mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Owns the values and a Sample whose data pointer leads into them. A plain copy would still point
// at the first object's buffer, and a voice keeps the address of the sample, so the object must
// stay where it is and outlive the voice.
struct TestSample {
    std::vector<int16_t> data;
    Sample sample{};
    TestSample(std::vector<int16_t> values, uint8_t loopMode, uint32_t loopStart, uint32_t loopLength) : data(values) {
        // Eight zeros follow the values as guard room for interpolation; without a loop they stay
        // zero. The resize may move the buffer, so the data pointer is taken after it, and the
        // length counts only the values passed in.
        data.resize(values.size() + 8, 0);
        sample.data = data.data();
        sample.length = uint32_t(values.size());
        sample.loopMode = loopMode;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        // The guard at the loop's end holds what is heard next: the value at the loop start, or
        // for ping-pong the last value again. With ramp(100) and loop 10+50, data[60] becomes
        // data[59] = 590.
        const uint32_t end = loopStart + loopLength;
        if (loopMode == LOOP_FORWARD) data[end] = data[loopStart];
        if (loopMode == LOOP_PINGPONG) data[end] = data[end - 1];
    }
};

// The voice starts at position 0 and moves by stepWhole + stepFraction / 2^32 values per frame.
// When not settled, its current volumes are 0 and the first mix fades in from silence.
Voice startedVoice(const Sample* sample, uint32_t stepWhole, uint32_t stepFraction, int left, int right, bool settled) {
    Voice v{};
    v.sample = sample;
    v.direction = DIRECTION_FORWARD;
    v.stepWhole = stepWhole;
    v.stepFraction = stepFraction;
    v.volumeLeft = left;
    v.volumeRight = right;
    if (settled) { // as after a finished ramp
        // Current volumes carry 8 fraction bits, so 255 is held as 65280. With the ramp targets
        // equal to the volumes too, no ramp begins and the first frame has full gain.
        v.currentLeft = left * 256;
        v.currentRight = right * 256;
        v.rampTargetLeft = left;
        v.rampTargetRight = right;
    }
    return v;
}

// Each value is ten times its index, so an expected output tells which position was read. int16_t
// holds this up to index 3276.
std::vector<int16_t> ramp(int n) {
    std::vector<int16_t> v(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++) v[size_t(i)] = int16_t(i * 10);
    return v;
}
} // namespace

TEST(Mixer, FadeInReachesFullGainAfter128Frames) {
    TestSample s(std::vector<int16_t>(1000, 1000), LOOP_FORWARD, 0, 1000);
    Voice v = startedVoice(&s.sample, 1, 0, 255, 0, false);
    std::vector<float> out(2 * 200, 0.0f);
    mixVoice(v, out.data(), 200);
    // Output is interleaved, left at even indices. Frame i has gain i / 128: frame 0 is silent,
    // frame 64 gives 500, and frame 128 is the first at full gain, from where equality is exact.
    for (int i = 0; i < 128; i++) EXPECT_FLOAT_EQ(out[size_t(2 * i)], 1000.0f * float(i) / 128.0f) << i;
    for (int i = 128; i < 200; i++) EXPECT_EQ(out[size_t(2 * i)], 1000.0f) << i;
    EXPECT_EQ(v.currentLeft, 65280);
    EXPECT_EQ(v.rampFramesLeft, 0);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(Mixer, VolumeChangeMidRampRestartsFromTheVolumeReached) {
    TestSample s(std::vector<int16_t>(1000, 1000), LOOP_FORWARD, 0, 1000);
    Voice v = startedVoice(&s.sample, 1, 0, 255, 255, false);
    std::vector<float> out(2 * 300, 0.0f);
    // 64 of the ramp's 128 frames bring the volume to 65280 / 2 = 32640, with 64 frames left.
    mixVoice(v, out.data(), 64); // half-way up
    EXPECT_EQ(v.currentLeft, 32640);
    EXPECT_EQ(v.rampFramesLeft, 64);
    v.volumeLeft = 0;
    // Two floats per frame, so offset 128 continues the output at frame 64. The left side now
    // heads for 0 while the right still has its 64 frames to go.
    mixVoice(v, out.data() + 128, 200);
    EXPECT_EQ(v.rampFramesLeft, 0);
    EXPECT_EQ(v.currentLeft, 0);
    EXPECT_EQ(v.currentRight, 65280) << "the right side finishes its own ramp";
    // from the volume reached (32640 >> 8 = 127) down to 0 over 128 frames
    EXPECT_FLOAT_EQ(out[size_t(2 * 64)], 500.0f);
    // Frame 128 is 64 frames into the new ramp. Each frame takes 127 / 32640 off the gain, so
    // about 0.251 remains of 0.5, or 251 of 1000.
    EXPECT_NEAR(out[size_t(2 * 128)], 1000.0 * (0.5 - 64 * 127 / 32640.0), 0.01);
    // 128 frames after the change. The steps of 127 x 256 / 128 = 254 take off 32512 of 32640, so
    // reaching exactly 0 needs the ramp's end to set the target itself.
    EXPECT_EQ(out[size_t(2 * 192)], 0.0f);
}

TEST(Mixer, ForwardLoopWrapsAndInterpolatesIntoTheGuard) {
    TestSample s(ramp(130), LOOP_FORWARD, 2, 122); // loop 2..124, guard at 124 = value at 2
    Voice v = startedVoice(&s.sample, 1, 0, 255, 255, true);
    std::vector<float> out(2 * 124, 0.0f);
    mixVoice(v, out.data(), 124);
    EXPECT_EQ(v.position, 2u) << "after 124 frames back at the loop start";
    EXPECT_EQ(out[2 * 123], 1230.0f);

    Voice half = startedVoice(&s.sample, 1, 0, 255, 255, true);
    // Position 123.5 lies between the value 1230 and the guard's 20, so the frame is 625. The step
    // reaches 124.5, and the loop length 122 off that leaves 2.5: the wrap must keep the fraction.
    half.position = 123;
    half.positionFraction = 0x80000000u;
    float frame[2] = {};
    mixVoice(half, frame, 1);
    EXPECT_EQ(frame[0], (1230.0f + 20.0f) / 2) << "midpoint of 123 and the guard copy of 2";
    EXPECT_EQ(half.position, 2u);
    EXPECT_EQ(half.positionFraction, 0x80000000u);
}

TEST(Mixer, PingPongTurnsAtTheLoopEnd) {
    TestSample s(ramp(100), LOOP_PINGPONG, 10, 50); // E = 60
    Voice v = startedVoice(&s.sample, 1, 0, 255, 255, true);
    v.position = 59;
    v.positionFraction = 0x40000000u; // 59.25
    float frames[2] = {};
    mixVoice(v, frames, 1); // reaches 60.25
    EXPECT_EQ(v.direction, DIRECTION_BACKWARD);
    // 2 x 60 - 60.25 - 2^-32 = 59.75 - 2^-32
    EXPECT_EQ(v.position, 59u);
    // 0.75 is 0xC0000000 in units of 2^-32, and the turn takes one unit more off.
    EXPECT_EQ(v.positionFraction, 0xBFFFFFFFu);
    std::vector<float> out(2 * 60, 0.0f);
    // After 50 frames the voice is at 9.75 - 2^-32, which turns to 10.25; ten more frames forward
    // end near 20.25, well inside the loop.
    mixVoice(v, out.data(), 60); // 49.75 backward to the start, then forward again
    EXPECT_EQ(v.direction, DIRECTION_FORWARD);
    EXPECT_GE(v.position, 10u);
    EXPECT_LT(v.position, 60u);
}

TEST(Mixer, PingPongFromZeroStaysInsideTheSample) {
    TestSample s(ramp(8), LOOP_PINGPONG, 0, 8);
    Voice v = startedVoice(&s.sample, 3, 0, 255, 255, true); // steps of 3 hit position 0 exactly
    // Backward from 6 by 3 gives 3, then 0, which already counts as reaching the start. Mirroring
    // 0 and taking off one unit would go below the sample, so the turn has to stop at 0.
    v.position = 6;
    v.direction = DIRECTION_BACKWARD;
    std::vector<float> out(2 * 50, 0.0f);
    mixVoice(v, out.data(), 50);
    // Compared as unsigned, a position that slipped below 0 would show as a huge one and fail
    // here.
    EXPECT_LT(v.position, 8u);
    EXPECT_NE(v.sample, nullptr);
}

TEST(Mixer, SampleEndSilencesTheVoiceAtTheExactFrame) {
    TestSample s(std::vector<int16_t>(100, 512), LOOP_NONE, 0, 100);
    Voice v = startedVoice(&s.sample, 1, 0, 255, 255, true);
    std::vector<float> out(2 * 150, 0.0f);
    mixVoice(v, out.data(), 150);
    EXPECT_EQ(out[2 * 98], 512.0f);
    // With step 1 the fraction stays 0, so position 99 is heard in full and the zero after it has
    // no weight. Frame 100 is the first silent one, and the voice lets go of its sample there.
    EXPECT_EQ(out[2 * 99], 512.0f) << "the last frame interpolates toward the zero guard at f = 0";
    EXPECT_EQ(out[2 * 100], 0.0f);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(v.position, 0u);
    EXPECT_EQ(v.positionFraction, 0u);
}

TEST(Mixer, EmptySampleIsSilencedWithoutMixing) {
    Voice v = startedVoice(&emptySample, 1, 0, 255, 255, false);
    float out[4] = {};
    mixVoice(v, out, 2);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
}

TEST(Mixer, OddRunEndsOnTheRampPathGains) {
    TestSample s(std::vector<int16_t>(1000, 1000), LOOP_FORWARD, 0, 1000);
    Voice v = startedVoice(&s.sample, 1, 0, 100, 50, true);
    // Three frames, so that a loop taking two at a time would have one left over. That last frame
    // must get the very same gain as the others, hence the exact comparison.
    float out[6] = {};
    mixVoice(v, out, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(out[2 * i], 1000.0f * float(100.0 / 255.0));
        EXPECT_EQ(out[2 * i + 1], 1000.0f * float(50.0 / 255.0));
    }
}

TEST(Mixer, MixesTheVoicesItIsGivenOnly) {
    static Voice voices[voiceCount];
    TestSample s(std::vector<int16_t>(1000, 100), LOOP_FORWARD, 0, 1000);
    voices[0] = startedVoice(&s.sample, 1, 0, 255, 255, true);
    voices[63] = startedVoice(&s.sample, 1, 0, 255, 255, true);
    voices[64] = startedVoice(&s.sample, 1, 0, 255, 255, true);
    float out[8] = {};
    // A count of 64 takes in indices 0 to 63. Two voices of 100 sum to 200; voice 64 is ready to
    // play as well, and would add its 100 and move to position 4 if it were mixed.
    mixVoices(voices, 64, out, 4, mixerPath());
    EXPECT_EQ(out[0], 200.0f);
    EXPECT_EQ(voices[64].position, 0u);
}

TEST(Mixer, ConvertRoundsToEvenAndClamps) {
    const float in[] = {2.5f, 3.5f, -2.5f, 32767.4f, 32767.5f, 40000.0f, -32768.4f, -32769.0f, -1e9f, 0.49f};
    int16_t out[10] = {};
    // The count is in stereo frames, so 5 converts all ten values. Halves go to the even neighbour
    // (2.5 to 2, 3.5 to 4), and 32767.5 would round to 32768, hence the clamp.
    convertToPcm16(out, in, 5);
    const int16_t expected[] = {2, 4, -2, 32767, 32767, 32767, -32768, -32768, -32768, 0};
    for (int i = 0; i < 10; i++) EXPECT_EQ(out[i], expected[i]) << i;
}

namespace {
// Loop turns one loop length at a time, as the mixer did them before they
// were computed in closed form.
uint32_t wrapOneAtATime(uint64_t whole, uint32_t loopStart, uint32_t loopLength) {
    const uint64_t loopEnd = uint64_t(loopStart) + loopLength;
    // Subtracts before it tests, so the position must already be at or past the loop end; a
    // smaller one could wrap below zero. In loop 2+122, 124 becomes 2.
    do whole -= loopLength;
    while (whole >= loopEnd);
    return uint32_t(whole);
}

// Positions are in units of 2^-32 values. Each pass mirrors p at the boundary it went past and
// flips the direction, until p lies in the loop. In loop 5+1, 8.25 forward goes to 3.75, 6.25 and
// 5.75, ignoring single units, and ends backward.
int64_t turnOneAtATime(int64_t p, int32_t& direction, uint32_t loopStart, uint32_t loopLength) {
    const int64_t start = int64_t(loopStart) << 32;
    const int64_t end = (int64_t(loopStart) + int64_t(loopLength)) << 32;
    for (;;) {
        if (direction == DIRECTION_BACKWARD) {
            p = start + (start - p) - 1;
            // For a loop from 0, a voice exactly at the start would mirror to -1 unit; it stays at
            // 0 instead.
            if (p < 0) p = 0;
            direction = DIRECTION_FORWARD;
            if (p < end) return p;
        } else {
            // The one unit less keeps a voice that lands exactly on the end below it, since the
            // loop does not include its end.
            p = end - (p - end) - 1;
            direction = DIRECTION_BACKWARD;
            if (p >= start) return p;
        }
    }
}
} // namespace

TEST(Mixer, LoopTurnsInClosedFormEqualTurningOneLoopAtATime) {
    const uint32_t lengths[] = {1, 2, 3, 7, 64, 1000, 65536};
    const uint32_t starts[] = {0, 1, 5, 100000};
    // Steps in units of 2^-32 values, up to the highest the mixer supports.
    const uint64_t steps[] = {1, 0x80000000ull, 0x100000000ull, 0x140000000ull, 0x300000000ull, 0x114CCCCCCDull,
                              0xFFFFFFFFFFull};
    // A fixed seed, so a failure comes back the same on each run.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (uint32_t length : lengths)
        for (uint32_t start : starts)
            for (uint64_t step : steps) {
                // A run ends at the first frame that reaches or passes the boundary,
                // so the overshoot lies in [0, step).
                std::vector<uint64_t> overshoots = {0, 1, step - 1, step / 2, step / 3};
                for (int i = 0; i < 8; i++) overshoots.push_back((uint64_t(next()) << 32 | next()) % step);
                // Fixed point with 32 fraction bits, in signed 64 bits so that a position below 0
                // can be held for a loop from 0.
                const int64_t loopStart = int64_t(start) << 32, loopEnd = (int64_t(start) + length) << 32;
                for (uint64_t over : overshoots) {
                    SCOPED_TRACE(::testing::Message() << "loop " << start << "+" << length << " step " << step << " over " << over);
                    // Forward to the end, and backward to the start (below 0 for a loop from 0).
                    const int64_t cases[][2] = {{loopEnd + int64_t(over), DIRECTION_FORWARD}, {loopStart - int64_t(over), DIRECTION_BACKWARD}};
                    for (const auto& c : cases) {
                        // Both functions change the direction through a reference, so each gets
                        // its own copy, compared afterwards.
                        int32_t fast = int32_t(c[1]), slow = int32_t(c[1]);
                        ASSERT_EQ(turnPingPongLoop(c[0], fast, start, length), turnOneAtATime(c[0], slow, start, length));
                        ASSERT_EQ(fast, slow);
                    }
                    // The forward wrap works on whole positions, as a loop length has no fraction
                    // to change. This one is at or past the loop end, as wrapOneAtATime requires.
                    const uint64_t whole = uint64_t(loopEnd + int64_t(over)) >> 32;
                    ASSERT_EQ(wrapForwardLoop(whole, start, length), wrapOneAtATime(whole, start, length));
                }
            }
}

// A waiting sample takes over where the playing one reaches its loop end (or
// its end), at the new loop's start plus what the step went past; a waiting
// sample without a loop (or without data) ends the voice there.
TEST(Mixer, AWaitingSampleTakesOverAtTheBoundary) {
    TestSample looped(ramp(100), LOOP_FORWARD, 60, 40), plain(ramp(100), LOOP_NONE, 0, 100);
    TestSample next(std::vector<int16_t>(50, 2000), LOOP_FORWARD, 20, 30), unlooped(std::vector<int16_t>(50, 2000), LOOP_NONE, 0, 50);
    // `then` is the sample the voice must hold after the mix, null for silence; the position is
    // checked only when there is one.
    struct Case { const Sample* playing; const Sample* waiting; uint32_t at; const Sample* then; uint32_t position; const char* what; };
    const Case cases[] = {
        {&looped.sample, &next.sample, 90, &next.sample, 28, "loop end 100"},
        {&plain.sample, &next.sample, 90, &next.sample, 28, "sample end 100"},
        {&looped.sample, &unlooped.sample, 90, nullptr, 0, "no loop: silence"},
        {&looped.sample, &emptySample, 90, nullptr, 0, "the empty sample: silence"},
    };
    for (const Case& c : cases) {
        Voice v = startedVoice(c.playing, 3, 0, 255, 255, true);
        v.position = c.at;
        v.nextSample = c.waiting;
        std::vector<float> out(2 * 6, 0.0f);
        // Four frames play the old sample. The step to 102 goes 2 past 100, so the new one begins
        // at 20 + 2 = 22, and after 22 and 25 the voice stands at 28.
        mixVoice(v, out.data(), 6); // 90, 93, 96, 99; at 102 the boundary: 22 in the new loop; 22, 25
        EXPECT_EQ(v.sample, c.then) << c.what;
        EXPECT_EQ(v.nextSample, nullptr) << c.what;
        if (c.then) {
            EXPECT_EQ(v.position, c.position) << c.what;
        }
    }
}
