// The song check's meters on signals whose figures are known.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/songcheck/songcheck.h"

namespace {

const double pi = 3.14159265358979323846;

// Stereo values: a sine of the given frequency and amplitude (full scale 1) on each side.
std::vector<int16_t> tone(double seconds, double frequency, double left, double right) {
    std::vector<int16_t> values;
    int64_t frames = static_cast<int64_t>(seconds * double(CheckRate));
    for (int64_t i = 0; i < frames; i++) {
        double s = std::sin(2 * pi * frequency * double(i) / double(CheckRate));
        values.push_back(static_cast<int16_t>(std::lround(s * left * 32767)));
        values.push_back(static_cast<int16_t>(std::lround(s * right * 32767)));
    }
    return values;
}

int64_t framesOf(const std::vector<int16_t>& v) { return static_cast<int64_t>(v.size() / 2); }

// A 1 kHz sine at -20 dBFS on both sides reads -20 LUFS; on one side, 3 dB less.
TEST(Loudness, SineReadsItsLevel) {
    std::vector<int16_t> both = tone(3, 997, 0.1, 0.1), one = tone(3, 997, 0.1, 0);
    EXPECT_NEAR(integratedLoudness(weightedEnergy(both), {{0, framesOf(both)}}), -20.0, 0.1);
    EXPECT_NEAR(integratedLoudness(weightedEnergy(one), {{0, framesOf(one)}}), -23.0, 0.1);
}

// K-weighting: a 40 Hz tone reads far lower than a 1 kHz one of the same level, a 4 kHz one higher.
TEST(Loudness, WeightingFavoursPresenceOverBass) {
    std::vector<int16_t> low = tone(3, 40, 0.1, 0.1), high = tone(3, 4000, 0.1, 0.1);
    double lowLoudness = integratedLoudness(weightedEnergy(low), {{0, framesOf(low)}});
    double highLoudness = integratedLoudness(weightedEnergy(high), {{0, framesOf(high)}});
    EXPECT_LT(lowLoudness, -22.0);
    EXPECT_GT(highLoudness, -17.5);
    EXPECT_LT(highLoudness, -15.0);
}

// Silence and a part 30 dB down are gated out; the integrated figure is the
// tone's (within the blocks that straddle the tone's end, which pass the gates).
TEST(Loudness, GatesLeaveOutSilenceAndQuietParts) {
    std::vector<int16_t> values = tone(3, 997, 0.1, 0.1);
    values.insert(values.end(), 2 * 3 * CheckRate, 0);
    std::vector<int16_t> quiet = tone(3, 997, 0.003, 0.003);
    values.insert(values.end(), quiet.begin(), quiet.end());
    EXPECT_NEAR(integratedLoudness(weightedEnergy(values), {{0, framesOf(values)}}), -20.0, 0.3);
    // Only the silent stretch: nothing passes the absolute gate.
    EXPECT_EQ(integratedLoudness(weightedEnergy(values), {{4 * CheckRate, 5 * CheckRate}}), SilentLoudness);
    // Ranges outside the signal are cut to it.
    EXPECT_NEAR(integratedLoudness(weightedEnergy(values), {{-100, CheckRate}}), -20.0, 0.1);
}

TEST(Stereo, SideToMid) {
    std::vector<int16_t> centre = tone(1, 440, 0.3, 0.3), left = tone(1, 440, 0.3, 0), apart = tone(1, 440, 0.3, 0.1);
    EXPECT_LT(sideToMid(centre, {0, framesOf(centre)}), -100);
    EXPECT_NEAR(sideToMid(left, {0, framesOf(left)}), 0.0, 0.01);
    EXPECT_NEAR(sideToMid(apart, {0, framesOf(apart)}), 20 * std::log10(0.2 / 0.4), 0.05);
}

TEST(Signal, OffsetSaturationAndWindowLevel) {
    std::vector<int16_t> values = tone(1, 440, 0.5, 0.5);
    for (int16_t& v : values) v = static_cast<int16_t>(v + 328);  // +0.01 of full scale
    EXPECT_NEAR(dcOffset(values, {0, framesOf(values)}), 0.01, 0.0002);
    EXPECT_EQ(saturatedValues(values), 0);
    values[10] = 32767, values[11] = -32768;
    EXPECT_EQ(saturatedValues(values), 2);
    std::vector<int16_t> quiet = tone(1, 440, 0.001, 0.001);  // -60 dBFS peak, -63 dBFS RMS
    EXPECT_NEAR(loudestWindow(quiet, {0, framesOf(quiet)}), -63.0, 0.3);
    std::vector<int16_t> silence(2 * CheckRate, 0);
    EXPECT_EQ(loudestWindow(silence, {0, CheckRate}), -120.0);
    // The window never reaches past the range: a loud frame just after it is not heard.
    silence[2 * 1000] = 30000;
    EXPECT_EQ(loudestWindow(silence, {0, 1000}), -120.0);
}

}  // namespace
