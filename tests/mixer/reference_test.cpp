// The mixer against a plain reference: the same segments, ramps and loop rules,
// but every frame computed one by one with the position advanced frame by frame
// and every voice mixed whatever its gains. Random voices and stretches must give
// the same float bits and the same voice states, so the shortcuts of the mixer
// (four frames per pass, positions in closed form, silent voices that only move
// on, no division for a far boundary) change nothing.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "player/common.h"
#include "player/output/mixer_internal.h"
#include "player/output/output.h"
#include "samples.h"

namespace {

// What the reference met on voices whose gains were all 0, to show that the
// random cases reach the ends of samples with such voices.
struct Coverage {
    int silentWraps, silentReflections, silentStops, rampRuns, steadyRuns;
};

Coverage coverage;

int isSilentVoice(const Voice& v) {
    return !v.leftVolume && !v.rightVolume && !v.currentLeft && !v.currentRight && !v.rampFramesLeft;
}

// Frames i and i + 1 at a position; a position below frame 0 (a ping-pong loop
// starting at 0, overshot by less than a frame) reads frame 0 twice, and one
// beyond the end of the played part reads the last frames.
void framesAt(const Sample& s, uint64_t position, int32_t& first, int32_t& second) {
    int64_t index = static_cast<int64_t>(position) >> 32;
    if (index > static_cast<int64_t>(s.loopStart + s.loopLength)) index = s.loopStart + s.loopLength;
    first = index < 0 ? s.data[0] : s.data[index];
    second = index < 0 ? s.data[0] : s.data[index + 1];
}

float sampleValue(const Sample& s, uint64_t position) {
    int32_t first, second;
    framesAt(s, position, first, second);
    const float t = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(position) >> 1)) * 0x1p-31f;
    return static_cast<float>(first) + t * static_cast<float>(second - first);
}

void referenceLoopRule(Voice& v, const Sample& s, uint64_t& position, int silent) {
    const uint32_t loopEnd = s.loopStart + s.loopLength;
    if (s.loopType & ForwardLoop) {
        while (static_cast<uint32_t>(position >> 32) >= loopEnd) position -= static_cast<uint64_t>(s.loopLength) << 32;
        coverage.silentWraps += silent;
        return;
    }
    if (s.loopType & PingPongLoop) {
        const uint64_t start = static_cast<uint64_t>(s.loopStart) << 32, end = static_cast<uint64_t>(loopEnd) << 32;
        int atEnd = v.direction == Forward;
        for (;;) {
            if (atEnd) {
                position = (end - position) + (end - 1);
                v.direction = Backward;
                if (static_cast<int32_t>(position >> 32) >= static_cast<int32_t>(s.loopStart)) break;
            } else {
                position = (start - position) + (start - 1);
                v.direction = Forward;
                if (static_cast<int32_t>(position >> 32) < static_cast<int32_t>(loopEnd)) break;
            }
            atEnd = !atEnd;
        }
        coverage.silentReflections += silent;
        return;
    }
    v.sample = nullptr;
    position = 0;
    coverage.silentStops += silent;
}

// Segment step 1: the run to the boundary, at most `left` frames.
int32_t referenceRun(const Voice& v, const Sample& s, uint64_t position, int32_t left, int& ahead) {
    const uint32_t loopEnd = s.loopStart + s.loopLength;
    const uint64_t distance = v.direction == Forward ? (static_cast<uint64_t>(loopEnd) << 32) - position
                                                     : position - (static_cast<uint64_t>(s.loopStart) << 32);
    // A position already past the boundary (the run computation in units of
    // 2^-24 can overshoot it by a fraction of a frame at the end of a stretch)
    // goes through the loop rule at once.
    ahead = 1;
    if (static_cast<int64_t>(distance) < 0) return 0;
    ahead = 0;
    if ((distance >> 32) >= (uint64_t(1) << 24)) return left;
    const uint64_t step24 = (static_cast<uint64_t>(v.step & 0xFF) << 24) | (v.stepFraction >> 8);
    uint64_t frames = ((distance >> 8) + step24 - 1) / step24;
    if (frames == 0 && distance != 0 && (s.loopType & ForwardLoop)) frames = 1;  // the crossing frame
    if (frames > static_cast<uint64_t>(left)) return left;
    ahead = 1;
    return static_cast<int32_t>(frames);
}

// Segment step 2: returns rampLeft and the increments of this run.
int32_t referenceRamp(Voice& v, float& incrementLeft, float& incrementRight) {
    incrementLeft = incrementRight = 0;
    if (v.rampFramesLeft != 0 && v.leftVolume == v.rampTargetLeft && v.rightVolume == v.rampTargetRight) {
        incrementLeft = v.rampStepLeft;
        incrementRight = v.rampStepRight;
        return v.rampFramesLeft;
    }
    int32_t rampLeft = 0;
    v.rampTargetLeft = v.leftVolume;
    v.rampTargetRight = v.rightVolume;
    const int32_t differenceLeft = v.leftVolume - v.currentLeft;
    const int32_t differenceRight = v.rightVolume - v.currentRight;
    const int32_t length = v.rampLength > 0 ? v.rampLength : rampFrames;
    const float scale = v.rampLength > 0 ? static_cast<float>(1.0 / v.rampLength) : rampScale;
    if (differenceLeft != 0) {
        v.rampStepLeft = static_cast<float>(differenceLeft) * (1.0f / 256.0f) * (1.0f / 255.0f) * scale;
        incrementLeft = v.rampStepLeft;
        rampLeft = length;
    }
    if (differenceRight != 0) {
        v.rampStepRight = static_cast<float>(differenceRight) * (1.0f / 256.0f) * (1.0f / 255.0f) * scale;
        incrementRight = v.rampStepRight;
        rampLeft = length;
    }
    if (rampLeft > 0) v.rampFramesLeft = rampLeft;
    return rampLeft;
}

void referenceVoice(Voice& v, float* frames, int32_t count) {
    const Sample& s = *v.sample;
    if (!bouncesBack(s)) v.direction = Forward;
    const int silent = isSilentVoice(v);
    const uint64_t step = (static_cast<uint64_t>(v.step) << 32) | v.stepFraction;
    float* w = frames;
    int32_t left = count;
    for (;;) {
        uint64_t position = (static_cast<uint64_t>(v.position) << 32) | v.positionFraction;
        int ahead;
        int32_t run = referenceRun(v, s, position, left, ahead);
        const int32_t runBeforeRamp = run;
        float incrementLeft, incrementRight;
        const int32_t rampLeft = referenceRamp(v, incrementLeft, incrementRight);
        if (rampLeft > 0 && rampLeft < run) run = rampLeft;
        const float gainLeft = static_cast<float>(v.leftVolume) * (1.0f / 256.0f) * (1.0f / 255.0f);
        const float gainRight = static_cast<float>(v.rightVolume) * (1.0f / 256.0f) * (1.0f / 255.0f);
        double currentLeft = static_cast<float>(v.currentLeft) * (1.0f / 256.0f) * (1.0f / 255.0f);
        double currentRight = static_cast<float>(v.currentRight) * (1.0f / 256.0f) * (1.0f / 255.0f);
        (rampLeft > 0 ? coverage.rampRuns : coverage.steadyRuns)++;
        for (int32_t k = 0; k < run; k++, w += 2) {
            const float value = sampleValue(s, position);
            if (rampLeft > 0 || ((run & 1) && k == run - 1)) {
                w[0] = static_cast<float>(static_cast<double>(w[0]) + static_cast<double>(value) * currentLeft);
                w[1] = static_cast<float>(static_cast<double>(w[1]) + static_cast<double>(value) * currentRight);
            } else {
                w[0] = w[0] + value * gainLeft;
                w[1] = w[1] + value * gainRight;
            }
            if (rampLeft > 0) {
                currentLeft += incrementLeft;
                currentRight += incrementRight;
            }
            position = (position & ~uint64_t(1)) + (v.direction == Forward ? step : 0 - step);
        }
        left -= run;
        if (rampLeft > 0) {
            v.currentLeft = roundToInt(currentLeft * 255 * 256);
            v.currentRight = roundToInt(currentRight * 255 * 256);
            v.rampFramesLeft = rampLeft - run;
            if (v.rampFramesLeft == 0) {
                v.rampStepLeft = v.rampStepRight = 0;
                v.currentLeft = v.leftVolume;
                v.currentRight = v.rightVolume;
                if (run < runBeforeRamp) {
                    v.position = static_cast<uint32_t>(position >> 32);
                    v.positionFraction = static_cast<uint32_t>(position);
                    continue;
                }
            }
        }
        if (ahead) referenceLoopRule(v, s, position, silent);
        v.position = static_cast<uint32_t>(position >> 32);
        v.positionFraction = static_cast<uint32_t>(position);
        if (!v.sample || !ahead || left == 0) return;
    }
}

void referenceMix(Voice* table, float* frames, int32_t count) {
    for (int32_t i = 0; i < MixedVoiceCount; i++)
        if (table[i].sample) referenceVoice(table[i], frames, count);
}

void expectSameVoice(const Voice& a, const Voice& b, int trial) {
    EXPECT_EQ(a.sample, b.sample) << "trial " << trial;
    EXPECT_EQ(a.position, b.position) << "trial " << trial;
    EXPECT_EQ(a.positionFraction, b.positionFraction) << "trial " << trial;
    EXPECT_EQ(a.direction, b.direction) << "trial " << trial;
    EXPECT_EQ(a.rampTargetLeft, b.rampTargetLeft) << "trial " << trial;
    EXPECT_EQ(a.rampTargetRight, b.rampTargetRight) << "trial " << trial;
    EXPECT_EQ(a.currentLeft, b.currentLeft) << "trial " << trial;
    EXPECT_EQ(a.currentRight, b.currentRight) << "trial " << trial;
    EXPECT_EQ(a.rampFramesLeft, b.rampFramesLeft) << "trial " << trial;
    EXPECT_EQ(std::memcmp(&a.rampStepLeft, &b.rampStepLeft, sizeof(float)), 0) << "trial " << trial;
    EXPECT_EQ(std::memcmp(&a.rampStepRight, &b.rampStepRight, sizeof(float)), 0) << "trial " << trial;
}

class ReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRampFrames = rampFrames;
        savedRampScale = rampScale;
        rampFrames = 128;
        rampScale = 1.0f / 128;
        resetVoices();
        coverage = Coverage{};
    }
    void TearDown() override {
        rampFrames = savedRampFrames;
        rampScale = savedRampScale;
        resetVoices();
    }
    int32_t savedRampFrames;
    float savedRampScale;
};

uint32_t below(std::mt19937& random, uint32_t limit) { return limit ? random() % limit : 0; }

// A sample of 1 to 3000 frames (short ones often, to reach the ends), with a
// random loop.
void randomSample(std::mt19937& random, TestSample& test) {
    const uint32_t length = 1 + (random() % 4 ? below(random, 3000) : below(random, 12));
    std::vector<int16_t> data(length);
    for (int16_t& frame : data) frame = static_cast<int16_t>(random());
    const uint8_t types[] = {NoLoop, ForwardLoop, PingPongLoop};
    const uint8_t type = types[below(random, 3)];
    const uint32_t loopStart = below(random, length);
    const uint32_t loopLength = 1 + below(random, length - loopStart);
    buildSample(test, data, type, loopStart, loopLength);
}

// A step of 2^-24 to below 256 frames per output frame, mostly around 1.
uint64_t randomStep(std::mt19937& random) {
    const uint64_t fraction = random();
    switch (below(random, 6)) {
    case 0: return (uint64_t(1) << 8) + below(random, 1 << 16);                   // tiny
    case 1: return (static_cast<uint64_t>(below(random, 256)) << 32) | fraction;  // up to 256
    case 2: return (uint64_t(1) << 32) | (fraction & ~uint64_t(1));               // even
    default: return (static_cast<uint64_t>(below(random, 3)) << 32) | fraction | (fraction ? 0 : 1);
    }
}

// A target gain (x 256): 0, a whole gain, or one between whole gains (the FT2
// profile's finer targets), up to a gain of 255.
int32_t randomTarget(std::mt19937& random) {
    switch (below(random, 4)) {
    case 0: return 0;
    case 1: return static_cast<int32_t>(below(random, 256)) * 256;
    case 2: return static_cast<int32_t>(below(random, 512));  // quiet: below two whole gains
    default: return static_cast<int32_t>(below(random, 65281));
    }
}

// A sounding voice inside its sample: steady, silent (all gains 0), due for a
// ramp, or in the middle of one.
void randomVoice(std::mt19937& random, Voice& v, Sample* sample) {
    const Sample& s = *sample;
    v.sample = sample;
    const uint64_t step = randomStep(random);
    v.step = static_cast<uint32_t>(step >> 32);
    v.stepFraction = static_cast<uint32_t>(step);
    v.direction = bouncesBack(s) && below(random, 2) ? Backward : Forward;
    const uint32_t loopEnd = s.loopStart + s.loopLength;
    const uint32_t lowest = v.direction == Backward ? s.loopStart : 0;
    v.position = lowest + below(random, loopEnd - lowest);
    v.positionFraction = random();
    v.leftVolume = randomTarget(random);
    v.rightVolume = randomTarget(random);
    v.rampTargetLeft = v.leftVolume;
    v.rampTargetRight = v.rightVolume;
    switch (below(random, 4)) {
    case 0:  // silent, or with a remainder below one whole gain, which ramps out
        v.leftVolume = v.rightVolume = v.rampTargetLeft = v.rampTargetRight = 0;
        v.currentLeft = below(random, 4) ? 0 : below(random, 256);
        v.currentRight = below(random, 4) ? 0 : below(random, 256);
        break;
    case 1:  // a ramp is due, from a whole gain or from a finer one, over the short ramp or a length of the voice's own
        v.currentLeft = below(random, 2) ? below(random, 256) * 256 : randomTarget(random);
        v.currentRight = below(random, 2) ? below(random, 256) * 256 : randomTarget(random);
        v.rampLength = below(random, 2) ? 0 : 1 + below(random, 2000);
        break;
    case 2:  // in the middle of a ramp
        v.currentLeft = below(random, 65281);
        v.currentRight = below(random, 65281);
        v.rampFramesLeft = 1 + below(random, 128);
        v.rampStepLeft = static_cast<float>(static_cast<int32_t>(below(random, 511)) - 255) / 32640.0f;
        v.rampStepRight = static_cast<float>(static_cast<int32_t>(below(random, 511)) - 255) / 32640.0f;
        break;
    default:  // steady
        v.currentLeft = v.leftVolume;
        v.currentRight = v.rightVolume;
    }
}

void mixRandomVoicesAgainstTheReference() {
    std::mt19937 random(20240601);
    const int trials = 1500;
    for (int trial = 0; trial < trials; trial++) {
        const int sampleCount = 1 + below(random, 3);
        std::vector<TestSample> samples(sampleCount);
        for (TestSample& test : samples) randomSample(random, test);
        resetVoices();
        const int voiceCount = 1 + below(random, 6);
        for (int i = 0; i < voiceCount; i++)
            randomVoice(random, voices[below(random, MixedVoiceCount)], &samples[below(random, sampleCount)].sample);
        std::vector<Voice> reference(voices, voices + VoiceCount);
        for (int call = 0; call < 6; call++) {
            const int32_t count = 1 + below(random, 884);
            // The frames start at any float of the buffer: 16-byte aligned or not.
            const int32_t offset = below(random, 4);
            std::vector<float> mixed(2 * count + offset);
            for (float& value : mixed)
                value = static_cast<float>(static_cast<int32_t>(random() % 20001) - 10000) * 0.37f;
            std::vector<float> expected = mixed;
            mixVoices(mixed.data() + offset, count);
            referenceMix(reference.data(), expected.data() + offset, count);
            ASSERT_EQ(std::memcmp(mixed.data(), expected.data(), mixed.size() * sizeof(float)), 0)
                << "trial " << trial << " call " << call;
            for (int32_t i = 0; i < MixedVoiceCount; i++) expectSameVoice(voices[i], reference[i], trial);
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The cases reached the ends of samples with silent voices, and both loops.
    EXPECT_GT(coverage.silentWraps, 0);
    EXPECT_GT(coverage.silentReflections, 0);
    EXPECT_GT(coverage.silentStops, 0);
    EXPECT_GT(coverage.rampRuns, 0);
    EXPECT_GT(coverage.steadyRuns, 0);
}

// Both forms of the inner loops: the wide one where the processor has it, and
// the SSE2 one that the 32-bit build runs.
TEST_F(ReferenceTest, RandomVoicesMixAsTheFrameByFrameReference) { mixRandomVoicesAgainstTheReference(); }

TEST_F(ReferenceTest, RandomVoicesMixAsTheFrameByFrameReferenceInTheSse2Loops) {
    const int saved = wideRuns;
    wideRuns = 0;
    mixRandomVoicesAgainstTheReference();
    wideRuns = saved;
}

// Loops of a few frames at high steps, where every frame is a run of its own
// and the state after a frame often comes back after a few frames (a whole
// step over a one-frame loop), over whole blocks: steady, silent, ramping,
// forward and backward.
void mixShortLoopsAgainstTheReference() {
    const uint64_t steps[] = {uint64_t(255) << 32,
                              uint64_t(254) << 32,
                              (uint64_t(255) << 32) - 2,
                              uint64_t(1) << 32,
                              (uint64_t(3) << 32) | 0x80000000,
                              (uint64_t(200) << 32) | 0x12345679,
                              uint64_t(2) << 32,
                              (uint64_t(1) << 32) | 0x100};
    const uint8_t types[] = {PingPongLoop, ForwardLoop};
    std::mt19937 random(5);
    std::vector<int16_t> data(12);
    for (int16_t& frame : data) frame = static_cast<int16_t>(random());
    for (uint8_t type : types) {
        for (uint32_t loopLength = 1; loopLength <= 3; loopLength++) {
            TestSample test;
            buildSample(test, data, type, 2, loopLength);
            for (uint64_t step : steps) {
                for (int gains = 0; gains < 3 + 6; gains++) {  // 2 and above: ramps
                    resetVoices();
                    Voice& voice = steadyVoice(3, &test.sample, gains == 1 ? 0 : 200, gains == 1 ? 0 : 70);
                    placeVoice(voice, below(random, 6), random(), static_cast<uint32_t>(step >> 32),
                               static_cast<uint32_t>(step),
                               type == PingPongLoop && (random() & 1) ? Backward : Forward);
                    if (gains >= 2) {  // a ramp is due, between random gains
                        voice.leftVolume = voice.rampTargetLeft = randomTarget(random);
                        voice.rightVolume = voice.rampTargetRight = randomTarget(random);
                        voice.currentLeft = gains & 1 ? below(random, 256) * 256 : randomTarget(random);
                        voice.currentRight = gains & 1 ? below(random, 256) * 256 : randomTarget(random);
                    }
                    std::vector<Voice> reference(voices, voices + VoiceCount);
                    for (int call = 0; call < 3; call++) {
                        std::vector<float> mixed = floatFrames(884, 0.5f), expected = mixed;
                        mixVoices(mixed.data(), 884);
                        referenceMix(reference.data(), expected.data(), 884);
                        ASSERT_EQ(std::memcmp(mixed.data(), expected.data(), mixed.size() * sizeof(float)), 0)
                            << int(type) << " " << loopLength << " " << step << " " << gains << " " << call;
                        expectSameVoice(voice, reference[3], call);
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
}

TEST_F(ReferenceTest, ShortLoopsAtHighStepsMixAsTheReference) { mixShortLoopsAgainstTheReference(); }

TEST_F(ReferenceTest, ShortLoopsAtHighStepsMixAsTheReferenceInTheSse2Loops) {
    const int saved = wideRuns;
    wideRuns = 0;
    mixShortLoopsAgainstTheReference();
    wideRuns = saved;
}

// On a processor with AVX-512F the steady and ramp loops and the short loops'
// repeated adds and even ramps take their 512-bit form; the AVX2 form is then
// run here as well.
TEST_F(ReferenceTest, ShortLoopsAtHighStepsMixAsTheReferenceInTheAvx2Loops) {
    if (wideRuns != 2) GTEST_SKIP() << "the processor's own form is the AVX2 one or none";
    wideRuns = 1;
    mixShortLoopsAgainstTheReference();
    mixRandomVoicesAgainstTheReference();
    wideRuns = 2;
}

// A boundary reached exactly at the last frame of the stretch is dealt with in
// that call: the loop rule applies before the call returns.
TEST_F(ReferenceTest, BoundaryAtTheLastFrameOfTheStretchIsTakenInThatCall) {
    struct Case {
        uint8_t loopType;
        uint32_t position;  // 12 frames (16 steps of 0.75) before the end
        uint32_t positionAfter;
        Sample* sampleAfter;
    };
    TestSample forward, pingPong, unlooped;
    buildSample(forward, linearFrames(64, 5), ForwardLoop, 10, 30);
    buildSample(pingPong, linearFrames(64, 5), PingPongLoop, 10, 30);
    buildSample(unlooped, linearFrames(64, 5));
    const Case cases[] = {
        {ForwardLoop, 28, 10, &forward.sample}, {PingPongLoop, 28, 39, &pingPong.sample}, {NoLoop, 52, 0, nullptr}};
    TestSample* tests[] = {&forward, &pingPong, &unlooped};
    for (int i = 0; i < 3; i++) {
        for (int silent = 0; silent < 2; silent++) {
            resetVoices();
            Voice& voice = steadyVoice(0, &tests[i]->sample, silent ? 0 : 90, silent ? 0 : 30);
            placeVoice(voice, cases[i].position, 0, 0, 0xC0000000);
            std::vector<Voice> reference(voices, voices + VoiceCount);
            std::vector<float> mixed = floatFrames(16, 1.5f), expected = mixed;
            mixVoices(mixed.data(), 16);
            referenceMix(reference.data(), expected.data(), 16);
            EXPECT_EQ(voice.sample, cases[i].sampleAfter) << i;
            EXPECT_EQ(voice.position, cases[i].positionAfter) << i;
            expectSameVoice(voice, reference[0], i);
            EXPECT_EQ(std::memcmp(mixed.data(), expected.data(), mixed.size() * sizeof(float)), 0) << i;
        }
    }
}

// Forward loops of 2 to 131 frames at steady gains, at steps that take a loop
// in one to a hundred frames, so that one call crosses many laps, each lap
// ending in any number of frames after the last whole sixteen and an odd or
// even count; the calls are of odd lengths and start anywhere in a lap. Every
// inner-loop form the processor has.
TEST_F(ReferenceTest, SteadyVoicesOverManyLapsOfAForwardLoopMixAsTheReference) {
    std::mt19937 random(31);
    std::vector<int16_t> data(200);
    for (int16_t& frame : data) frame = static_cast<int16_t>(random());
    const uint32_t loopLengths[] = {2, 3, 5, 17, 40, 131};
    const uint64_t steps[] = {0x5EB851ECull, uint64_t(1) << 32, 0x1A0000001ull, 0x2FFFFFFFFull, 0x74CCCCCCDull};
    const int32_t calls[] = {884, 1, 17, 300, 2, 883};
    const int saved = wideRuns;
    for (int form = saved; form >= 0; form--) {
        wideRuns = form;
        for (uint32_t loopLength : loopLengths) {
            TestSample test;
            buildSample(test, data, ForwardLoop, 7, loopLength);
            for (uint64_t step : steps) {
                resetVoices();
                Voice& voice = steadyVoice(5, &test.sample, 41000, 9000);
                placeVoice(voice, below(random, 7 + loopLength), random(), static_cast<uint32_t>(step >> 32),
                           static_cast<uint32_t>(step));
                std::vector<Voice> reference(voices, voices + VoiceCount);
                for (int32_t count : calls) {
                    std::vector<float> mixed = floatFrames(count + 1, 0.25f), expected = mixed;
                    mixVoices(mixed.data() + 1, count);
                    referenceMix(reference.data(), expected.data() + 1, count);
                    ASSERT_EQ(std::memcmp(mixed.data(), expected.data(), mixed.size() * sizeof(float)), 0)
                        << form << " " << loopLength << " " << step << " " << count;
                    expectSameVoice(voice, reference[5], count);
                    if (::testing::Test::HasFailure()) {
                        wideRuns = saved;
                        return;
                    }
                }
            }
        }
    }
    wideRuns = saved;
}

// Silent voices on a forward loop move on to where the runs take them, over
// calls of many laps. A run's boundary is found in units of 2^-24, so a tiny
// step can carry a voice a little past the loop's end at the end of a call,
// to be wrapped by the next one: that too must match.
TEST_F(ReferenceTest, SilentVoicesOnAForwardLoopEndWhereTheRunsLeaveThem) {
    struct Case {
        uint32_t position, fraction;
        uint64_t step;
        int32_t count;  // frames per call
    };
    const Case cases[] = {
        {29, 0xFFFFFC18, 0x1FF, 2},               // 2 frames cross the end, the run to it counts 3
        {29, 0xFFFFFC18, 0x1FF, 3},               // the run ends at the boundary frame
        {12, 0x80000000, 0x15EB851EC, 884},       // many laps a call
        {3, 0, 0x15EB851EC, 37},                  // from before the loop
        {45, 0x1234, 0x80000000, 10},             // from past the end (the sample changed)
        {20, 7, uint64_t(300) << 32 | 5, 100},    // a step of more than 256 frames
        {25, 0x40000000, uint64_t(30) << 32, 4},  // a whole number of laps per frame
    };
    TestSample test;
    buildSample(test, linearFrames(64, 3), ForwardLoop, 10, 20);
    for (const Case& c : cases) {
        resetVoices();
        Voice& voice = steadyVoice(2, &test.sample, 0, 0);
        placeVoice(voice, c.position, c.fraction, static_cast<uint32_t>(c.step >> 32), static_cast<uint32_t>(c.step));
        std::vector<Voice> reference(voices, voices + VoiceCount);
        for (int call = 0; call < 5; call++) {
            std::vector<float> mixed = floatFrames(c.count, 0.5f), expected = mixed;
            mixVoices(mixed.data(), c.count);
            referenceMix(reference.data(), expected.data(), c.count);
            expectSameVoice(voice, reference[2], call);
            EXPECT_EQ(mixed, expected);
        }
    }
    EXPECT_GT(coverage.silentWraps, 0);
}

// A ramp run against the frame-by-frame recurrence of its gains, for gains
// whose running sums are exact (those of this system) and for gains whose sums
// round, for which only the order of the additions gives the same values.
TEST(RampRunTest, GainsFollowTheRunningSumWhetherItRoundsOrNot) {
    std::mt19937 random(99);
    std::vector<int16_t> data(600);
    for (int16_t& frame : data) frame = static_cast<int16_t>(random());
    TestSample test;
    buildSample(test, data);
    struct {
        double start, increment;
    } gains[] = {{0.25, 64 / 255.0f / 128},
                 {0, -1 / 255.0f / 128},
                 {0.1, 1.0 / 3},
                 {1e-17, 0.1},
                 {0.7, -0.0123456789},
                 {-0.0, 0.0},
                 {-0.0, 1 / 255.0f / 128},
                 {0.5, -0.0}};
    for (const auto& left : gains) {
        for (const auto& right : gains) {
            for (int32_t count = 1; count <= 40; count++) {
                std::vector<float> mixed(2 * count, 3.0f), expected = mixed;
                const uint64_t step = 0x13579BDFull;
                MixRun run = {mixed.data(), count, uint64_t(7) << 32 | 0x89ABCDEF, step, test.sample.data, 600, 0};
                double currentLeft = left.start, currentRight = right.start;
                const uint64_t end = mixRampRun(run, currentLeft, currentRight, left.increment, right.increment);
                double l = left.start, r = right.start;
                uint64_t position = run.position;
                for (int32_t k = 0; k < count; k++) {
                    const float value = sampleValue(test.sample, position);
                    expected[2 * k] = addDouble(expected[2 * k], value, l);
                    expected[2 * k + 1] = addDouble(expected[2 * k + 1], value, r);
                    l += left.increment;
                    r += right.increment;
                    position = (position & ~uint64_t(1)) + step;
                }
                ASSERT_EQ(std::memcmp(mixed.data(), expected.data(), mixed.size() * sizeof(float)), 0) << count;
                ASSERT_EQ(std::memcmp(&currentLeft, &l, sizeof l), 0) << count;
                ASSERT_EQ(std::memcmp(&currentRight, &r, sizeof r), 0) << count;
                ASSERT_EQ(end, position) << count;
            }
        }
    }
}

// The closed form of the advance against the frame loop, in both directions.
TEST(PositionAfterTest, MatchesTheFrameByFrameAdvance) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 20000; trial++) {
        const uint64_t start = (static_cast<uint64_t>(random()) << 32) | random();
        uint64_t step = randomStep(random);
        if (random() & 1) step = 0 - step;
        const uint32_t count = below(random, 2000);
        uint64_t position = start;
        for (uint32_t k = 0; k < count; k++) position = (position & ~uint64_t(1)) + step;
        ASSERT_EQ(positionAfter(start, step, count), position) << start << " " << step << " " << count;
    }
}

}  // namespace
