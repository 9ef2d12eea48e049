// Runs up to the loop boundary and the loop rule: forward wrap, ping-pong
// reflection, the end of an unlooped sample, and far boundaries.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "player/output/mixer_internal.h"
#include "samples.h"

namespace {

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override { resetVoices(); }
};

// Frames 100 x k; loop 10 .. 29 and its loop frame at 30.
void loopSample(TestSample& test, uint8_t loopType) { buildSample(test, linearFrames(40, 100), loopType, 10, 20); }

TEST_F(LoopTest, ForwardLoopWrapsAfterOneFrameRun) {
    TestSample test;
    loopSample(test, ForwardLoop);
    Voice& voice = steadyVoice(0, &test.sample, 255, 255);
    placeVoice(voice, 29, 0xC0000000, 0, 0x80000000);  // 29.75, step 0.5
    std::vector<float> frames = floatFrames(2);
    mixVoices(frames.data(), 1);
    EXPECT_EQ(voice.position, 10u);
    EXPECT_EQ(voice.positionFraction, 0x40000000u);
    EXPECT_EQ(voice.direction, Forward);
    EXPECT_EQ(voice.sample, &test.sample);
    mixVoices(frames.data() + 2, 1);
    const double gain = steadyGain(255);
    EXPECT_EQ(frames[0], addDouble(0, 1475.0f, gain));  // 2900 + 0.75 x (1000 - 2900): the loop frame
    EXPECT_EQ(frames[2], addDouble(0, 1025.0f, gain));  // 10.25
}

struct ReflectionCase {
    const char* name;
    uint32_t position, fraction, step, stepFraction;
    int32_t direction;
    uint32_t loopStart, loopLength;
    uint32_t endPosition, endFraction;
    int32_t endDirection;
};

// Each case mixes exactly one frame, which reaches the boundary.
TEST_F(LoopTest, PingPongReflectsAtBothEnds) {
    const ReflectionCase cases[] = {
        {"end", 29, 0x80000000, 1, 0, Forward, 10, 20, 29, 0x7FFFFFFF, Backward},
        {"start", 10, 0x80000000, 1, 0, Backward, 10, 20, 10, 0x7FFFFFFF, Forward},
        {"start at frame 0", 0, 0x40000000, 0, 0x80000000, Backward, 0, 20, 0, 0x3FFFFFFF, Forward},
        // 12.5 reflects at the end to 9.5 - 2^-32, below the start, and back to 10.5
        {"end then start", 10, 0, 2, 0x80000000, Forward, 10, 1, 10, 0x80000000, Forward},
        {"exactly at the end", 30, 0, 1, 0, Forward, 10, 20, 28, 0xFFFFFFFE, Backward},
    };
    for (const ReflectionCase& c : cases) {
        TestSample test;
        buildSample(test, linearFrames(40, 100), PingPongLoop, c.loopStart, c.loopLength);
        resetVoices();
        Voice& voice = steadyVoice(0, &test.sample, 100, 100);
        placeVoice(voice, c.position, c.fraction, c.step, c.stepFraction, c.direction);
        std::vector<float> frames = floatFrames(1);
        mixVoices(frames.data(), 1);
        EXPECT_EQ(voice.position, c.endPosition) << c.name;
        EXPECT_EQ(voice.positionFraction, c.endFraction) << c.name;
        EXPECT_EQ(voice.direction, c.endDirection) << c.name;
    }
}

// After the reflection at the end the voice plays backward. 29.5 reads frame 29
// and the loop frame (a copy of 29); 29.5 - 2^-32 reads the same pair half way
// (t rounds to 0.5); then 28.5 - 2 x 2^-32.
// The loop rule reflection by reflection, with the cap after which a voice
// holding odd values goes back to the loop start.
void stepwiseReflection(Voice& voice, const Sample& sample, uint64_t& position) {
    const int32_t loopStart = static_cast<int32_t>(sample.loopStart);
    const int32_t loopEnd = static_cast<int32_t>(sample.loopStart + sample.loopLength);
    const uint64_t start = static_cast<uint64_t>(sample.loopStart) << 32;
    const uint64_t end = static_cast<uint64_t>(sample.loopStart + sample.loopLength) << 32;
    int atEnd = voice.direction == Forward;
    for (int i = 0; i < 1024; i++) {
        position = atEnd ? (end - position) + (end - 1) : (start - position) + (start - 1);
        voice.direction = atEnd ? Backward : Forward;
        if (atEnd ? static_cast<int32_t>(position >> 32) >= loopStart : static_cast<int32_t>(position >> 32) < loopEnd)
            return;
        atEnd = !atEnd;
    }
    position = start;
    voice.direction = Forward;
}

// Positions up to a few hundred loop lengths past either end (one step at the
// top pitch over a one-frame loop), just inside or outside, and far enough to
// need more reflections than the cap, in both directions.
TEST_F(LoopTest, PingPongReflectionInClosedFormMatchesStepByStep) {
    std::mt19937_64 random(13);
    TestSample test;
    buildSample(test, linearFrames(3000, 7), PingPongLoop, 0, 1);
    for (int trial = 0; trial < 200000; trial++) {
        Sample& sample = test.sample;
        sample.loopStart = random() % 4 ? static_cast<uint32_t>(random() % 8) : static_cast<uint32_t>(random() % 1000);
        sample.loopLength =
            1 + (random() % 3 ? static_cast<uint32_t>(random() % 3) : static_cast<uint32_t>(random() % 1500));
        const int64_t start = static_cast<int64_t>(sample.loopStart) << 32;
        const int64_t length = static_cast<int64_t>(sample.loopLength) << 32;
        int64_t offset;
        switch (random() % 4) {
        case 0: offset = static_cast<int64_t>(random() % (uint64_t(256) << 32)); break;    // up to 256 frames
        case 1: offset = static_cast<int64_t>(random() % 1000) - 500; break;               // around an end
        case 2: offset = static_cast<int64_t>(random() % (uint64_t(1) << 46)); break;      // past the cap
        default: offset = static_cast<int64_t>(random() % static_cast<uint64_t>(length));  // inside
        }
        const int forward = random() & 1;
        const int64_t base = random() & 1 ? start + length : start;  // from beyond either end
        const int64_t signedPosition = forward == (base == start) ? base + offset : base - offset;
        Voice closed{}, stepwise{};
        closed.direction = stepwise.direction = forward ? Forward : Backward;
        uint64_t closedPosition = static_cast<uint64_t>(signedPosition), stepwisePosition = closedPosition;
        ASSERT_EQ(applyLoopRule(closed, sample, closedPosition), 1);
        stepwiseReflection(stepwise, sample, stepwisePosition);
        ASSERT_EQ(closedPosition, stepwisePosition) << trial << " from " << signedPosition;
        ASSERT_EQ(closed.direction, stepwise.direction) << trial << " from " << signedPosition;
    }
}

TEST_F(LoopTest, PingPongPlaysBackwardAfterReflection) {
    TestSample test;
    loopSample(test, PingPongLoop);
    Voice& voice = steadyVoice(0, &test.sample, 255, 255);
    placeVoice(voice, 29, 0x80000000, 1, 0);
    std::vector<float> frames = floatFrames(3);
    mixVoices(frames.data(), 3);
    const float gain = steadyGain(255);
    EXPECT_EQ(frames[0], addDouble(0, 2900.0f, gain));
    EXPECT_EQ(frames[2], addSingle(0, 2900.0f, gain));
    EXPECT_EQ(frames[4], addSingle(0, 2850.0f, gain));
    EXPECT_EQ(voice.position, 27u);
    EXPECT_EQ(voice.positionFraction, 0x7FFFFFFEu);
    EXPECT_EQ(voice.direction, Backward);
}

TEST_F(LoopTest, PingPongStaysInsideItsLoopOverManyCycles) {
    TestSample test;
    loopSample(test, PingPongLoop);
    Voice& voice = steadyVoice(0, &test.sample, 100, 100);
    placeVoice(voice, 0, 0, 3, 0x9E3779B9);
    std::vector<float> frames = floatFrames(884);
    int32_t turns = 0, direction = voice.direction;
    for (int block = 0; block < 200; block++) {
        for (int32_t count : {300, 584}) {
            mixVoices(frames.data(), count);
            ASSERT_GE(voice.position, 10u);
            ASSERT_LT(voice.position, 30u);
            turns += voice.direction != direction;
            direction = voice.direction;
        }
    }
    EXPECT_GT(turns, 100);
}

// A run ends at the boundary when it needs no more frames than the stretch holds.
TEST_F(LoopTest, UnloopedSampleEndsWithinTheStretchThatReachesItsEnd) {
    TestSample test;
    buildSample(test, linearFrames(100, 10));
    for (int32_t count : {99, 100}) {
        resetVoices();
        Voice& voice = steadyVoice(0, &test.sample, 100, 100);
        std::vector<float> frames = floatFrames(count);
        mixVoices(frames.data(), count);
        EXPECT_EQ(voice.sample == nullptr, count == 100) << count;
        EXPECT_EQ(voice.position, count == 100 ? 0u : 99u) << count;
    }
}

// The end of a ramp cuts the run short; the next segment finds the loop boundary
// again and wraps there.
TEST_F(LoopTest, RampEndBeforeBoundaryStartsNewSegment) {
    TestSample test;
    buildSample(test, linearFrames(320, 100), ForwardLoop, 100, 200);
    Voice& voice = steadyVoice(0, &test.sample, 0, 0);
    voice.leftVolume = voice.rightVolume = 255 * 256;
    std::vector<float> frames = floatFrames(884);
    mixVoices(frames.data(), 884);
    EXPECT_EQ(voice.position, 284u);  // 300 frames to the end, then 584 = 2 x 200 + 184
    const float gain = steadyGain(255);
    auto position = [](int32_t k) { return k < 300 ? k : 100 + (k - 300) % 200; };
    for (int32_t k = 128; k < 884; k++) ASSERT_EQ(frames[2 * k], addSingle(0, test.frames[position(k)], gain)) << k;
}

// The run computation handles distances below 2^24 frames only; a farther
// boundary is not one in that segment, and the voice simply plays on.
TEST_F(LoopTest, DistanceOf2To24FramesOrMoreIsNoBoundary) {
    TestSample test;
    buildSample(test, linearFrames(200, 10));
    test.sample.loopLength = (1u << 24) + 16;  // only the first frames are ever reached here
    struct {
        uint32_t step, stepFraction, endPosition;
    } cases[] = {{1, 0, 64}, {0, 0x80000000, 32}, {2, 0, 128}};
    for (const auto& c : cases) {
        resetVoices();
        Voice& voice = steadyVoice(0, &test.sample, 100, 100);
        placeVoice(voice, 0, 0, c.step, c.stepFraction);
        std::vector<float> frames = floatFrames(64);
        mixVoices(frames.data(), 64);
        EXPECT_EQ(voice.sample, &test.sample) << c.endPosition;
        EXPECT_EQ(voice.position, c.endPosition);
    }
}

}  // namespace
