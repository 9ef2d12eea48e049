// The song check's measures of balance and movement on signals whose figures are known.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tools/songcheck/songcheck.h"

namespace {

const double pi = 3.14159265358979323846;
const double rate = CheckRate;

// Stereo values, the same on both sides, from a function of the time in seconds (full scale 1).
std::vector<int16_t> signal(double seconds, const std::function<double(double)>& at) {
    std::vector<int16_t> values;
    int64_t frames = static_cast<int64_t>(seconds * rate);
    for (int64_t i = 0; i < frames; i++) {
        int16_t v = static_cast<int16_t>(std::lround(at(double(i) / rate) * 32767));
        values.push_back(v);
        values.push_back(v);
    }
    return values;
}

int64_t framesOf(const std::vector<int16_t>& v) { return static_cast<int64_t>(v.size() / 2); }

int bandOf(double hz) {
    for (int b = 0; b < BandCount; b++)
        if (BandCentres[b] == hz) return b;
    return -1;
}

// A tone lands in its own band; two of equal level share the power half and half.
TEST(OctaveBands, ToneInItsBand) {
    std::vector<int16_t> one = signal(2, [](double t) { return 0.3 * std::sin(2 * pi * 1000 * t); });
    Bands bands = octaveBands(one, {{0, framesOf(one)}});
    EXPECT_NEAR(bands.db[bandOf(1000)], 0, 0.1);
    EXPECT_LT(bands.db[bandOf(500)], -30);
    EXPECT_LT(bands.db[bandOf(2000)], -30);
    std::vector<int16_t> two =
        signal(2, [](double t) { return 0.2 * std::sin(2 * pi * 125 * t) + 0.2 * std::sin(2 * pi * 4000 * t); });
    bands = octaveBands(two, {{0, framesOf(two)}});
    EXPECT_NEAR(bands.db[bandOf(125)], -3, 0.2);
    EXPECT_NEAR(bands.db[bandOf(4000)], -3, 0.2);
    // Only the ranges count: the second second alone holds the high tone.
    std::vector<int16_t> split = signal(2, [](double t) { return 0.3 * std::sin(2 * pi * (t < 1 ? 125 : 4000) * t); });
    bands = octaveBands(split, {{CheckRate, 2 * CheckRate}});
    EXPECT_NEAR(bands.db[bandOf(4000)], 0, 0.2);
}

// A tone that steps 6 dB every second moves by about 6 LU; a steady one does not move.
TEST(MomentaryRange, FollowsTheSteps) {
    std::vector<int16_t> steps =
        signal(6, [](double t) { return (int(t) % 2 ? 0.05 : 0.1) * std::sin(2 * pi * 997 * t); });
    EXPECT_NEAR(momentaryRange(weightedEnergy(steps), {0, framesOf(steps)}), 6.0, 0.3);
    std::vector<int16_t> steady = signal(6, [](double t) { return 0.1 * std::sin(2 * pi * 997 * t); });
    EXPECT_LT(momentaryRange(weightedEnergy(steady), {0, framesOf(steady)}), 0.05);
}

// Short decaying bursts of a tone counted at their rate, whatever the rate; a steady tone has none.
TEST(Onsets, CountsHits) {
    for (double perSecond : {3.0, 6.0, 10.0}) {
        std::vector<int16_t> hits = signal(6, [perSecond](double t) {
            double since = std::fmod(t, 1 / perSecond);
            return 0.5 * std::exp(-since / 0.02) * std::sin(2 * pi * 1500 * t + 40 * since);
        });
        EXPECT_NEAR(onsetsPerSecond(hits, {0, framesOf(hits)}), perSecond, 0.34) << perSecond;
    }
    std::vector<int16_t> steady = signal(6, [](double t) { return 0.3 * std::sin(2 * pi * 440 * t); });
    EXPECT_LT(onsetsPerSecond(steady, {0, framesOf(steady)}), 0.5);
}

// Amplitude modulation read as its depth inside the band of rates, not outside it.
TEST(Tremble, ReadsModulationDepthInItsBand) {
    struct Case {
        double depth, rateHz, low, high;
    };
    for (Case c :
         {Case{0.10, 8, 0.10, 0.0}, Case{0.20, 17, 0.20, 0.0}, Case{0.30, 2, 0.0, 0.01}, Case{0.30, 40, 0.0, 0.01}}) {
        std::vector<int16_t> v = signal(3, [c](double t) {
            return 0.3 * (1 + c.depth * std::sin(2 * pi * c.rateHz * t)) * std::sin(2 * pi * 220 * t);
        });
        double m = tremble(v, {CheckRate / 2, 5 * CheckRate / 2}, 220, 4, 25);
        if (c.low > 0)
            EXPECT_NEAR(m, c.low, 0.1 * c.low) << c.rateHz << " Hz";
        else
            EXPECT_LT(m, c.high) << c.rateHz << " Hz";
    }
    // A slow fade is no tremble.
    std::vector<int16_t> fade = signal(3, [](double t) { return 0.3 * (1 - 0.2 * t) * std::sin(2 * pi * 220 * t); });
    EXPECT_LT(tremble(fade, {CheckRate / 2, 5 * CheckRate / 2}, 220, 4, 25), 0.01);
}

// Noise repeated every 0.1 s matches itself; fresh noise and a repeat beyond the window do not.
TEST(RepeatCorrelation, FindsALoopInsideTheWindow) {
    std::vector<double> noise(CheckRate);
    uint32_t state = 12345;
    for (double& x : noise) {
        state = state * 1664525 + 1013904223;
        x = (state >> 8) / 8388608.0 - 1;
    }
    // Whole frames: t * rate is the frame index.
    auto looped = [&noise](double length) {
        int64_t frames = static_cast<int64_t>(length * rate);
        return [&noise, frames](double t) { return 0.4 * noise[std::llround(t * rate) % frames]; };
    };
    std::vector<int16_t> short_ = signal(1, looped(0.1)), long_ = signal(1, looped(0.45)),
                         fresh = signal(1, looped(0.99));
    EXPECT_GT(repeatCorrelation(short_, {0, CheckRate * 6 / 10}, 0.02, 0.3), 0.95);
    EXPECT_LT(repeatCorrelation(long_, {0, CheckRate * 6 / 10}, 0.02, 0.3), 0.2);
    EXPECT_LT(repeatCorrelation(fresh, {0, CheckRate * 6 / 10}, 0.02, 0.3), 0.2);
    // A decay does not hide the repeat: the correlation is normalised by both stretches.
    std::vector<int16_t> dying = signal(
        1, [&noise](double t) { return 0.8 * std::exp(-t / 0.1) * noise[std::llround(t * rate) % (CheckRate / 10)]; });
    EXPECT_GT(repeatCorrelation(dying, {0, CheckRate * 6 / 10}, 0.02, 0.3), 0.9);
}

}  // namespace
