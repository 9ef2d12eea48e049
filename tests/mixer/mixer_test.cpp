// Which voices the mixer visits, the steady-gain arithmetic and interpolation.
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include "samples.h"

namespace {

// Each test sets up entries of the shared voices table, lets mixVoices add them into a float
// buffer, and compares the samples and the voice state afterwards. The float comparisons are
// exact, so a change in rounding or in the order of additions fails a test even when it could not
// be heard. addSingle and addDouble stand for the two ways a frame can be added, and interpolated
// gives the value between two frames. Because the table outlives a test, it is reset before each
// one, and again inside tests that loop over cases and need a fresh voice.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { resetVoices(); }
};

// Comparing bytes covers fields later added to Voice without a change here, and tells 0.0f from
// -0.0f, which == would treat as equal.
bool sameVoice(const Voice& a, const Voice& b) { return std::memcmp(&a, &b, sizeof(Voice)) == 0; }

TEST_F(MixerTest, ResetGivesEveryVoiceItsIndexAndUnitStep) {
    Sample any{};
    // Voice 7 is dirtied first so that the reset has something to clear; otherwise an already
    // clean table would pass.
    voices[7].sample = &any;
    voices[7].position = 99;
    resetVoices();
    for (int32_t i = 0; i < VoiceCount; i++) {
        Voice expected{};
        expected.index = i;
        expected.step = 1;
        EXPECT_TRUE(sameVoice(voices[i], expected)) << "voice " << i;
    }
}

TEST_F(MixerTest, CountBelowOneChangesNothing) {
    TestSample test;
    buildSample(test, linearFrames(50, 100));
    steadyVoice(0, &test.sample, 100, 200);
    // INT_MIN can be neither negated nor doubled in an int32_t, which makes it the extreme case
    // for arithmetic on the count.
    for (int32_t count : {0, -1, INT_MIN}) {
        const Voice before = voices[0];
        // A fill other than 0 also catches a buffer that is cleared rather than added to.
        std::vector<float> frames = floatFrames(4, 1.5f);
        mixVoices(frames.data(), count);
        EXPECT_EQ(frames, floatFrames(4, 1.5f)) << count;
        EXPECT_TRUE(sameVoice(voices[0], before)) << count;
    }
}

TEST_F(MixerTest, SilentVoiceIsSkippedAndKeepsItsFields) {
    TestSample test;
    buildSample(test, linearFrames(200, 50, -5000));
    steadyVoice(1, &test.sample, 90, 30);
    // The copy is taken before mixing, which moves the voice on; the second pass must start from
    // the same state to give the same samples.
    const Voice sounding = voices[1];
    std::vector<float> alone = floatFrames(64);
    mixVoices(alone.data(), 64);

    resetVoices();
    voices[1] = sounding;
    // Silent here means a null sample, not zero gains: the volume and the unfinished ramp would
    // both have an effect if the voice were mixed. It sits before the sounding voice, so skipping
    // it must not end the pass.
    Voice& silent = voices[0];
    silent.position = 5;
    silent.positionFraction = 77;
    silent.leftVolume = 200 * 256;
    silent.currentLeft = 3;
    silent.rampFramesLeft = 9;
    const Voice before = silent;
    std::vector<float> frames = floatFrames(64);
    mixVoices(frames.data(), 64);
    EXPECT_TRUE(sameVoice(voices[0], before));
    EXPECT_EQ(frames, alone);
}

TEST_F(MixerTest, VoicesAbove63AreNeverMixed) {
    TestSample test;
    // The loop keeps the sample from running out, so a voice mixed by mistake would sound through
    // all 884 frames.
    buildSample(test, linearFrames(100, 300), ForwardLoop, 10, 50);
    for (int32_t i = MixedVoiceCount; i < VoiceCount; i++) steadyVoice(i, &test.sample, 255, 255);
    voices[200].currentLeft = 0;  // a ramp would be due as well
    Voice before[VoiceCount];
    std::memcpy(before, voices, sizeof before);
    std::vector<float> frames = floatFrames(884);
    mixVoices(frames.data(), 884);
    EXPECT_EQ(frames, floatFrames(884));
    // The whole table is compared, so a voice that only moved on without being heard fails too.
    EXPECT_EQ(std::memcmp(before, voices, sizeof before), 0);
}

TEST_F(MixerTest, UnloopedSampleStopsAfterItsLastFrame) {
    TestSample test;
    std::vector<int16_t> data(100);
    for (int k = 0; k < 100; k++) data[k] = static_cast<int16_t>((k * 7919) % 65536 - 32768);
    buildSample(test, data);
    steadyVoice(0, &test.sample, 201, 54);
    std::vector<float> frames = floatFrames(884, 3.0f);
    mixVoices(frames.data(), 884);
    const float left = steadyGain(201), right = steadyGain(54);
    // The run to the end is 100 frames, an even count, so no frame is left over for the addition
    // in double.
    for (int k = 0; k < 100; k++) {
        ASSERT_EQ(frames[2 * k], addSingle(3.0f, data[k], left)) << k;
        ASSERT_EQ(frames[2 * k + 1], addSingle(3.0f, data[k], right)) << k;
    }
    for (int k = 200; k < 2 * 884; k++) ASSERT_EQ(frames[k], 3.0f) << k;
    // With the sample pointer null, later calls skip the voice.
    EXPECT_EQ(voices[0].sample, nullptr);
    EXPECT_EQ(voices[0].position, 0u);
    EXPECT_EQ(voices[0].positionFraction, 0u);
}

// The pairs add the single-precision product in single precision; an odd last
// frame is added as a ramp frame, in double. The fill is chosen so that the two
// ways give different bits.
TEST_F(MixerTest, OddLastFrameOfSteadyRunAddsInDouble) {
    // The sample holds this one value throughout, so interpolation returns it at any position and
    // only the addition can differ.
    const int16_t value = 12345;
    const float gain = steadyGain(77);
    const double current = static_cast<double>(static_cast<float>(77 * 256) * (1.0f / 256) * (1.0f / 255));
    float fill = 0;
    for (int i = 1; i < 10000 && fill == 0; i++) {
        const float candidate = 1000.0f + static_cast<float>(i) * 0.37f;
        if (addSingle(candidate, value, gain) != addDouble(candidate, value, current)) fill = candidate;
    }
    // If the search finds nothing, fill stays 0 and the checks below could not tell the two
    // additions apart.
    ASSERT_NE(fill, 0.0f);
    TestSample test;
    buildSample(test, std::vector<int16_t>(20, value));
    steadyVoice(0, &test.sample, 77, 77);
    std::vector<float> frames = floatFrames(3, fill);
    mixVoices(frames.data(), 3);
    // Floats 0 to 3 are frames 0 and 1, the pair; floats 4 and 5 are frame 2, the odd one.
    for (int k = 0; k < 4; k++) EXPECT_EQ(frames[k], addSingle(fill, value, gain)) << k;
    EXPECT_EQ(frames[4], addDouble(fill, value, current));
    EXPECT_EQ(frames[5], addDouble(fill, value, current));
}

// The voices are added in voice order, which decides the rounding of the sums.
TEST_F(MixerTest, VoicesAreAddedInVoiceOrder) {
    TestSample loud, soft;
    buildSample(loud, std::vector<int16_t>(40, 32767));
    buildSample(soft, std::vector<int16_t>(40, 3));
    const float big = static_cast<float>(32767) * steadyGain(255);
    const float small = static_cast<float>(3) * steadyGain(100);
    float fill = 0;
    for (int i = 1; i < 100000 && fill == 0; i++) {
        const float candidate = static_cast<float>(i) * 1.25f;
        // Float addition is not associative, so some fills give a different sum when the loud
        // voice goes first. Only such a fill makes the order visible.
        if ((candidate + small) + big != (candidate + big) + small) fill = candidate;
    }
    ASSERT_NE(fill, 0.0f);
    steadyVoice(0, &soft.sample, 100, 100);
    steadyVoice(1, &loud.sample, 255, 255);
    // Two frames form a pair; a single frame would be added in double and need not match these
    // single-precision sums.
    std::vector<float> frames = floatFrames(2, fill);
    mixVoices(frames.data(), 2);
    EXPECT_EQ(frames[0], (fill + small) + big);
}

struct InterpolationCase {
    int16_t first, second;
    uint32_t fraction;
    float expected;
};

TEST_F(MixerTest, InterpolatesBetweenNeighbouringFrames) {
    const InterpolationCase cases[] =
        {
            {1000, 2000, 0, 1000.0f},
            {1000, 2000, 0x40000000, 1250.0f},
            {1000, 2000, 0x80000000, 1500.0f},
            {1000, 2000, 0xC0000001, 1750.0f},  // the lowest fraction bit is not part of t
            {-32768, 32767, 0x80000000, -0.5f},
            {-32768, 32767, 0xFFFFFFFF, 32767.0f},  // t rounds to 1.0 in single precision
            {500, -500, 0x20000000, 375.0f},
        };
    for (const InterpolationCase& c : cases) {
        // The helper is checked against literal values first, as the pair loop test takes its
        // expected values from it. For 500, -500 and 0x20000000, t is 0.125 and the result 500 -
        // 125 = 375.
        ASSERT_EQ(interpolated(c.first, c.second, c.fraction), c.expected);
        TestSample test;
        buildSample(test, {0, 0, 0, c.first, c.second, 0, 0});
        resetVoices();
        Voice& voice = steadyVoice(0, &test.sample, 255, 0);
        // The case's two values are frames 3 and 4, hence position 3. The step is tiny but not 0:
        // 0x100 is one unit of 2^-24 frames, the unit in which runs to the boundary are counted.
        placeVoice(voice, 3, c.fraction, 0, 0x100);
        std::vector<float> frames = floatFrames(1);
        mixVoices(frames.data(), 1);
        EXPECT_EQ(frames[0], addDouble(0.0f, c.expected, static_cast<double>(steadyGain(255))))
            << c.first << " " << c.second << " " << c.fraction;
    }
}

// Before each advance the lowest fraction bit is cleared: from fraction 1, two
// steps of 0.5 + 2^-32 end at 1 + 2^-32 (not 1 + 3 x 2^-32).
TEST_F(MixerTest, ClearsLowestFractionBitBeforeEachAdvance) {
    TestSample test;
    buildSample(test, linearFrames(50, 10));
    Voice& voice = steadyVoice(0, &test.sample, 100, 100);
    // Fraction 1 is cleared to 0 and becomes 0x80000001; that is cleared to 0x80000000, and the
    // second step carries into position 1 and leaves fraction 1.
    placeVoice(voice, 0, 1, 0, 0x80000001);
    std::vector<float> frames = floatFrames(2);
    mixVoices(frames.data(), 2);
    EXPECT_EQ(voice.position, 1u);
    EXPECT_EQ(voice.positionFraction, 1u);
}

// Frame by frame, each frame reads frames i, i + 1 at the position's integer
// part and t from its fraction; then the lowest fraction bit is cleared and the
// step added. The two-frame loop must give exactly these values, for steps whose
// fraction carries, is odd, or is tiny, and from any starting fraction.
TEST_F(MixerTest, PairLoopMatchesFrameByFrameFormula) {
    struct {
        uint32_t step, stepFraction, fraction;
    } cases[] = {
        {1, 0x9E3779B9, 0xFFFFFFFF}, {0, 0x7FFFFFFF, 0x12345677}, {2, 0xFFFFFFFF, 1},
        {0, 0x80000001, 0x80000001}, {0, 0x00000301, 0xFFFFFF00}, {3, 0, 0x55555555},
    };
    // Long enough that no case reaches the end: the largest step, 3, takes 884 frames from
    // position 5 to 2657. Each call is therefore one run, and only its very last frame can be the
    // odd one.
    std::vector<int16_t> data(3000);
    uint32_t seed = 12345;
    for (int16_t& frame : data) frame = static_cast<int16_t>((seed = seed * 1103515245 + 12345) >> 16);
    TestSample test;
    buildSample(test, data);
    for (const auto& c : cases) {
        for (int32_t count : {884, 883}) {
            resetVoices();
            Voice& voice = steadyVoice(0, &test.sample, 173, 38);
            placeVoice(voice, 5, c.fraction, c.step, c.stepFraction);
            std::vector<float> frames(2 * count);
            // The fill repeats every 97 floats, an odd period, so left and right samples both meet
            // varied values and roundings.
            for (int32_t k = 0; k < 2 * count; k++) frames[k] = 0.1f * static_cast<float>(k % 97);
            const std::vector<float> fill = frames;
            mixVoices(frames.data(), count);
            // Position and step are joined into 32.32 fixed point, so a carry out of the fraction
            // reaches the frame number by itself.
            uint64_t position = (uint64_t(5) << 32) | c.fraction;
            const uint64_t step = (uint64_t(c.step) << 32) | c.stepFraction;
            for (int32_t k = 0; k < count; k++) {
                const uint32_t index = static_cast<uint32_t>(position >> 32);
                const float value =
                    interpolated(test.frames[index], test.frames[index + 1], static_cast<uint32_t>(position));
                const bool odd = (count & 1) && k == count - 1;
                const float left = odd ? addDouble(fill[2 * k], value, steadyGain(173))
                                       : addSingle(fill[2 * k], value, steadyGain(173));
                const float right = odd ? addDouble(fill[2 * k + 1], value, steadyGain(38))
                                        : addSingle(fill[2 * k + 1], value, steadyGain(38));
                ASSERT_EQ(frames[2 * k], left) << c.stepFraction << " frame " << k;
                ASSERT_EQ(frames[2 * k + 1], right) << c.stepFraction << " frame " << k;
                // The bit is cleared after the frame has been read and before the step is added,
                // so the final fraction may still be odd.
                position = (position & ~uint64_t(1)) + step;
            }
            EXPECT_EQ(voice.position, static_cast<uint32_t>(position >> 32));
            EXPECT_EQ(voice.positionFraction, static_cast<uint32_t>(position));
        }
    }
}

TEST_F(MixerTest, StepAdvancesPositionWithCarryAcrossCalls) {
    TestSample test;
    buildSample(test, linearFrames(2000, 10));
    Voice& voice = steadyVoice(0, &test.sample, 100, 100);
    // The step is 11/8, so the fraction stays a multiple of 1/8 and clearing its lowest bit
    // changes nothing. Frame k is then exactly at k x 11 / 8: frame 37 at 407 / 8 = 50.875, which
    // is frame 50 with fraction 0xE0000000.
    placeVoice(voice, 0, 0, 1, 0x60000000);  // 1.375 frames per output frame
    std::vector<float> frames = floatFrames(884);
    mixVoices(frames.data(), 500);
    // Float 1000 is frame 500, where the first call stopped; the voice must resume at position
    // 687.5.
    mixVoices(frames.data() + 1000, 384);
    EXPECT_EQ(voice.position, 1215u);  // 884 x 1.375 = 1215.5
    EXPECT_EQ(voice.positionFraction, 0x80000000u);
    // frame k plays position k x 1.375 of a linear sample, so 13.75 x k
    for (int k = 0; k < 884; k += 37)
        EXPECT_EQ(frames[2 * k], interpolated(test.frames[(k * 11) / 8], test.frames[(k * 11) / 8 + 1],
                                              static_cast<uint32_t>(((k * 11) % 8) << 29)) *
                                     steadyGain(100))
            << k;
}

}  // namespace
