// Gain ramps: fresh set-up, continuation across calls, the end of a ramp, and a
// change of target while a ramp runs.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "player/output/output.h"
#include "samples.h"

namespace {

class RampTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetVoices();
        buildSample(constant, std::vector<int16_t>(4000, value));
    }
    // A voice at `from` on both sides whose targets have just become `to`.
    Voice& noteWithTargets(int32_t fromLeft, int32_t fromRight, int32_t toLeft, int32_t toRight) {
        Voice& voice = steadyVoice(0, &constant.sample, fromLeft, fromRight);
        voice.leftVolume = toLeft * 256;
        voice.rightVolume = toRight * 256;
        return voice;
    }
    static constexpr int16_t value = 10000;
    TestSample constant;
};

double rampGain(int32_t from, int32_t to, int32_t frame) {
    if (frame >= 128) return to / 255.0;
    return (from + (to - from) * frame / 128.0) / 255.0;
}

struct RampCase {
    int32_t fromLeft, fromRight, toLeft, toRight;
    std::vector<int32_t> calls;  // frames per mixVoices call, in order
};

// Frame k of the ramp gets the gain from + k x (to - from) / 128 (in 1/255); from
// frame 128 on the gains are the targets, exactly as steady frames add them. The
// ramp carries across calls however they cut it.
TEST_F(RampTest, RampsLinearlyOver128FramesAcrossCalls) {
    const RampCase cases[] = {
        {0, 0, 64, 64, {884}},          {0, 0, 64, 64, {40, 844}}, {0, 0, 64, 64, {127, 1, 756}},
        {0, 0, 64, 64, {1, 1, 3, 879}}, {64, 64, 0, 0, {884}},     {255, 30, 128, 230, {100, 784}},
        {0, 100, 64, 100, {60, 824}},  // only the left side ramps
    };
    for (const RampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromLeft << "->" << c.toLeft << " first call " << c.calls[0]);
        resetVoices();
        Voice& voice = noteWithTargets(c.fromLeft, c.fromRight, c.toLeft, c.toRight);
        std::vector<float> frames = floatFrames(884);
        int32_t done = 0;
        for (int32_t count : c.calls) {
            mixVoices(frames.data() + 2 * done, count);
            done += count;
            if (done < 128) {
                EXPECT_EQ(voice.rampFramesLeft, 128 - done);
            }
        }
        for (int32_t k = 0; k < 884; k++) {
            ASSERT_NEAR(frames[2 * k], value * rampGain(c.fromLeft, c.toLeft, k), 0.1) << k;
            ASSERT_NEAR(frames[2 * k + 1], value * rampGain(c.fromRight, c.toRight, k), 0.1) << k;
        }
        for (int32_t k = 128; k < 884; k++) {
            ASSERT_EQ(frames[2 * k], value * steadyGain(c.toLeft)) << k;
            ASSERT_EQ(frames[2 * k + 1], value * steadyGain(c.toRight)) << k;
        }
        EXPECT_EQ(voice.currentLeft, c.toLeft * 256);
        EXPECT_EQ(voice.currentRight, c.toRight * 256);
        EXPECT_EQ(voice.rampFramesLeft, 0);
        EXPECT_EQ(voice.rampStepLeft, 0.0f);
        EXPECT_EQ(voice.rampStepRight, 0.0f);
    }
}

// A voice that names its own ramp length (a whole tick) ramps linearly over
// that many frames instead of 128, across calls however they cut it, with the
// increment d x (1/255) x (1/length) in single precision.
TEST_F(RampTest, VoiceRampLengthReplacesTheShortRamp) {
    struct LengthCase {
        int32_t length, from, to;
        std::vector<int32_t> calls;
    };
    const LengthCase cases[] = {
        {300, 0, 64, {1200}},
        {300, 200, 20, {100, 1100}},
        {882, 64, 255, {441, 441, 318}},
        {1, 100, 10, {1200}},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", " << c.from << "->" << c.to);
        resetVoices();
        Voice& voice = noteWithTargets(c.from, c.from, c.to, c.to);
        voice.rampLength = c.length;
        std::vector<float> frames = floatFrames(1200);
        int32_t done = 0;
        for (int32_t count : c.calls) {
            mixVoices(frames.data() + 2 * done, count);
            done += count;
            if (done < c.length) {
                EXPECT_EQ(voice.rampFramesLeft, c.length - done);
                EXPECT_EQ(voice.rampStepLeft,
                          static_cast<float>(c.to - c.from) * (1.0f / 255.0f) * static_cast<float>(1.0 / c.length));
            }
        }
        for (int32_t k = 0; k < 1200; k++) {
            const double gain =
                k >= c.length ? c.to / 255.0 : (c.from + (c.to - c.from) * k / double(c.length)) / 255.0;
            ASSERT_NEAR(frames[2 * k], value * gain, 0.2) << k;
        }
        for (int32_t k = c.length; k < 1200; k++) ASSERT_EQ(frames[2 * k + 1], value * steadyGain(c.to)) << k;
        EXPECT_EQ(voice.rampFramesLeft, 0);
        EXPECT_EQ(voice.currentLeft, c.to * 256);
    }
}

TEST_F(RampTest, FadeInEndsAtTargetTimes256) {
    Voice& voice = noteWithTargets(0, 0, 64, 64);
    std::vector<float> frames = floatFrames(128);
    mixVoices(frames.data(), 128);
    EXPECT_EQ(voice.currentLeft, 16384);
    EXPECT_EQ(voice.currentRight, 16384);
    EXPECT_EQ(voice.rampFramesLeft, 0);
    EXPECT_EQ(frames[0], 0.0f);  // frame 0 is mixed at the gain the ramp starts from
}

// The increment is d x (1/255) x rampScale in single precision; ramp frames add
// s x c in double with c carried in double from the current gain.
TEST_F(RampTest, RampFramesFollowTheDoubleRecurrence) {
    const float increment = static_cast<float>(-200) * (1.0f / 255.0f) * rampScale;
    const double start = static_cast<float>(200 * 256) * (1.0f / 256) * (1.0f / 255);
    float fill = 0;
    for (int i = 1; i < 10000 && fill == 0; i++) {
        const float candidate = 777.0f + static_cast<float>(i) * 0.13f;
        if (addSingle(candidate, value, static_cast<float>(start)) != addDouble(candidate, value, start))
            fill = candidate;
    }
    ASSERT_NE(fill, 0.0f);
    Voice& voice = noteWithTargets(200, 200, 0, 200);
    std::vector<float> frames = floatFrames(4, fill);
    mixVoices(frames.data(), 4);
    EXPECT_EQ(voice.rampStepLeft, increment);
    double gain = start;
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(frames[2 * k], addDouble(fill, value, gain)) << k;
        EXPECT_EQ(frames[2 * k + 1], addDouble(fill, value, start)) << k;
        gain += increment;
    }
    EXPECT_EQ(voice.currentLeft, static_cast<int32_t>(std::nearbyint(gain * 255 * 256)));
    EXPECT_EQ(voice.currentRight, 200 * 256);
    EXPECT_EQ(voice.rampFramesLeft, 124);
}

// A new target during a ramp evaluates it again from the gain reached: the count
// restarts at 128 and the gain goes on from where it was.
TEST_F(RampTest, TargetChangeDuringRampRestartsFromCurrentGain) {
    Voice& voice = noteWithTargets(0, 0, 64, 64);
    std::vector<float> frames = floatFrames(300);
    mixVoices(frames.data(), 50);
    const int32_t reached = voice.currentLeft;
    EXPECT_NEAR(reached, 64 * 256 * 50 / 128.0, 1.0);
    voice.leftVolume = 128 * 256;
    mixVoices(frames.data() + 100, 250);
    EXPECT_EQ(voice.rampTargetLeft, 128 * 256);
    EXPECT_EQ(voice.rampFramesLeft, 0);
    EXPECT_EQ(voice.currentLeft, 128 * 256);
    EXPECT_EQ(voice.currentRight, 64 * 256);
    EXPECT_NEAR(frames[100], value * reached / 65280.0, 0.01);
    for (int32_t k = 0; k < 128; k++) {
        const double gain = (reached / 256.0 + (128 - reached / 256.0) * k / 128.0) / 255.0;
        ASSERT_NEAR(frames[100 + 2 * k], value * gain, 0.1) << k;
    }
    EXPECT_EQ(frames[100 + 2 * 128], value * steadyGain(128));
}

// On a fresh evaluation each side's step comes from the gain it has reached
// (here between whole gains) and its target, both x 256.
TEST_F(RampTest, ReevaluatedRampStepsComeFromReachedGain) {
    Voice& voice = noteWithTargets(0, 0, 64, 64);
    std::vector<float> frames = floatFrames(60);
    mixVoices(frames.data(), 45);
    const int32_t left = voice.currentLeft, right = voice.currentRight;
    ASSERT_EQ(right, 5760);  // 22.5 whole gains
    voice.rightVolume = 10 * 256;
    mixVoices(frames.data() + 100, 1);
    EXPECT_EQ(voice.rampFramesLeft, 127);
    EXPECT_EQ(voice.rampTargetRight, 10 * 256);
    EXPECT_EQ(voice.rampStepLeft, static_cast<float>(64 * 256 - left) * (1.0f / 256) * (1.0f / 255.0f) * rampScale);
    EXPECT_EQ(voice.rampStepRight, static_cast<float>(10 * 256 - right) * (1.0f / 256) * (1.0f / 255.0f) * rampScale);
}

// Targets between whole gains, as the FT2 profile sets them: a ramp of any
// size runs its 128 frames and ends on the target exactly, a target equal to
// the current gain starts none, and the frames after the ramp add the sample at
// target x (1/256) x (1/255), as steady frames of a whole target do.
TEST_F(RampTest, FineTargetsAreReachedAndHeldExactly) {
    struct Case {
        int32_t fromLeft, fromRight, toLeft, toRight;  // gain x 256
        int32_t rampFrames;                            // 0: no ramp
    } cases[] = {
        {0, 0, 77, 300, 128},  // quiet notes, the left below one whole gain
        {100 * 256, 64 * 256, 99 * 256 + 10, 64 * 256 + 200, 128},
        {5, 0, 4, 0, 128},  // 1/256 of a gain down still ramps
        {513, 77, 513, 77, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromLeft << "->" << c.toLeft << ", " << c.fromRight << "->" << c.toRight);
        resetVoices();
        Voice& voice = steadyVoice(0, &constant.sample, 0, 0);
        voice.currentLeft = voice.rampTargetLeft = c.fromLeft;
        voice.currentRight = voice.rampTargetRight = c.fromRight;
        voice.leftVolume = c.toLeft;
        voice.rightVolume = c.toRight;
        std::vector<float> frames = floatFrames(400);
        mixVoices(frames.data(), 1);
        EXPECT_EQ(voice.rampFramesLeft, c.rampFrames > 0 ? c.rampFrames - 1 : 0);
        mixVoices(frames.data() + 2, 399);
        EXPECT_EQ(voice.currentLeft, c.toLeft);
        EXPECT_EQ(voice.currentRight, c.toRight);
        const float left = static_cast<float>(c.toLeft) * (1.0f / 256) * (1.0f / 255.0f);
        const float right = static_cast<float>(c.toRight) * (1.0f / 256) * (1.0f / 255.0f);
        for (int32_t k = 128; k < 400; k++) {
            ASSERT_EQ(frames[2 * k], addSingle(0, value, left)) << k;
            ASSERT_EQ(frames[2 * k + 1], addSingle(0, value, right)) << k;
        }
        if (c.toLeft != 0) {
            EXPECT_GT(frames[2 * 399], 0.0f);
        }
    }
}

}  // namespace
