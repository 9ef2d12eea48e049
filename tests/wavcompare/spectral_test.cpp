// The spectral distance of wavcompare: between two renders and between the two
// channels of one render, on tones made here.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>
#include "tools/wavcompare/spectral.h"

namespace {

constexpr int32_t Rate = 44100;
constexpr size_t Frames = Rate / 2;  // ten whole windows and a part

std::vector<float> tone(double hertz, double amplitude) {
    std::vector<float> samples(Frames);
    for (size_t i = 0; i < Frames; i++)
        samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hertz * double(i) / Rate));
    return samples;
}

StereoWave stereo(std::vector<float> left, std::vector<float> right) {
    StereoWave wave;
    wave.rate = Rate;
    wave.left = std::move(left);
    wave.right = std::move(right);
    return wave;
}

double largest(const std::vector<double>& distances) {
    double most = 0;
    for (double d : distances) most = std::max(most, d);
    return most;
}

double smallest(const std::vector<double>& distances) {
    double least = 1e9;
    for (double d : distances) least = std::min(least, d);
    return least;
}

struct SidesCase {
    const char* name;
    double leftHertz, leftAmplitude, rightHertz, rightAmplitude;
    double low, high;  // every window's distance lies within
};

class Sides : public ::testing::TestWithParam<SidesCase> {};

// The right side is fitted to the left by one gain, so a recording at another
// level agrees; another pitch, or one side silent, does not; content below the
// -50 dBFS floor agrees whatever it is.
const SidesCase sidesCases[] = {
    {"SameTone", 440, 0.5, 440, 0.5, 0, 1e-9},
    {"SameToneOtherLevel", 440, 0.5, 440, 0.1, 0, 1e-9},
    {"OtherTone", 440, 0.5, 660, 0.5, 0.9, 1.01},
    {"RightSilent", 440, 0.5, 440, 0, 0.99, 1.0},
    {"BothBelowTheFloor", 440, 0.0003, 660, 0.0003, 0, 0.05},
};

TEST_P(Sides, DistanceOfEachWindow) {
    const SidesCase& c = GetParam();
    StereoWave wave = stereo(tone(c.leftHertz, c.leftAmplitude), tone(c.rightHertz, c.rightAmplitude));
    std::vector<double> distances = sideDistances(wave);
    ASSERT_EQ(distances.size(), 10u);
    EXPECT_GE(smallest(distances), c.low);
    EXPECT_LE(largest(distances), c.high);
}

INSTANTIATE_TEST_SUITE_P(Wavcompare, Sides, ::testing::ValuesIn(sidesCases),
                         [](const ::testing::TestParamInfo<SidesCase>& info) { return std::string(info.param.name); });

// One side against the other is not the stereo comparison of the render with
// itself (always 0): a wave whose sides differ differs from itself side to side.
TEST(Wavcompare, SidesAreComparedWithEachOther) {
    StereoWave wave = stereo(tone(440, 0.5), tone(660, 0.5));
    EXPECT_LE(largest(windowDistances(wave, wave)), 1e-12);
    EXPECT_GE(smallest(sideDistances(wave)), 0.9);
}

// Two renders: their left and their right channels are compared side by side;
// a render with its sides swapped does not agree.
TEST(Wavcompare, TwoRendersSideBySide) {
    StereoWave a = stereo(tone(440, 0.5), tone(660, 0.5));
    StereoWave quieter = stereo(tone(440, 0.2), tone(660, 0.2));
    StereoWave swapped = stereo(tone(660, 0.5), tone(440, 0.5));
    EXPECT_LE(largest(windowDistances(a, quieter)), 1e-9);
    EXPECT_GE(smallest(windowDistances(a, swapped)), 0.9);
}

// Writes a 16-bit stereo WAV of the two sides (equal lengths); 1 when written.
int writeWave(const std::string& path, const std::vector<float>& left, const std::vector<float>& right) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    uint32_t frames = static_cast<uint32_t>(left.size());
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) std::fputc(int(v >> (8 * i)) & 0xFF, file);
    };
    auto put16 = [&](uint32_t v) {
        std::fputc(int(v) & 0xFF, file);
        std::fputc(int(v >> 8) & 0xFF, file);
    };
    auto sample = [](float v) { return static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32768.0f))); };
    std::fputs("RIFF", file);
    put32(36 + frames * 4);
    std::fputs("WAVEfmt ", file);
    put32(16);
    put16(1);
    put16(2);
    put32(Rate);
    put32(Rate * 4);
    put16(4);
    put16(16);
    std::fputs("data", file);
    put32(frames * 4);
    for (uint32_t i = 0; i < frames; i++) {
        put16(sample(left[i]));
        put16(sample(right[i]));
    }
    return std::fclose(file) == 0;
}

// A stereo WAV file read back: the first sample of each frame is the left side.
TEST(Wavcompare, ReadsLeftAndRightOfAFile) {
    std::string path = ::testing::TempDir() + "wavcompare_sides_" + std::to_string(getpid()) + ".wav";
    const uint32_t frames = 4410;
    std::vector<float> left = tone(440, 0.25);
    left.resize(frames);
    ASSERT_TRUE(writeWave(path, left, std::vector<float>(frames, 0.0f)));
    StereoWave wave;
    std::string error;
    ASSERT_TRUE(readWave(path, &wave, &error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(wave.left.size(), frames);
    EXPECT_NEAR(wave.left[100], left[100], 1 / 32768.0);
    EXPECT_NE(wave.left[100], 0.0f);
    EXPECT_EQ(wave.right[100], 0.0f);
    EXPECT_GE(smallest(sideDistances(wave)), 0.99);
}

}  // namespace

namespace {

// The per-channel measure: a difference on one side only counts about half in
// the stereo distance (both sides' energies in the denominator) and fully in
// the per-channel one, which takes the larger of the two sides' distances;
// each side is fitted by its own gain.
TEST(Wavcompare, PerChannelCountsOneSideFully) {
    StereoWave a = stereo(tone(440, 0.5), tone(550, 0.5));
    StereoWave leftDiffers = stereo(tone(660, 0.5), tone(550, 0.5));
    StereoWave rightDiffers = stereo(tone(440, 0.5), tone(330, 0.5));
    for (const StereoWave* b : {&leftDiffers, &rightDiffers}) {
        std::vector<double> stereoDistances = windowDistances(a, *b);
        std::vector<double> perChannel = perChannelDistances(a, *b);
        ASSERT_EQ(perChannel.size(), stereoDistances.size());
        EXPECT_GE(smallest(stereoDistances), 0.4);
        EXPECT_LE(largest(stereoDistances), 0.6);
        EXPECT_GE(smallest(perChannel), 0.9);
    }
}

TEST(Wavcompare, PerChannelAgreesWhereBothSidesDo) {
    StereoWave a = stereo(tone(440, 0.5), tone(550, 0.5));
    StereoWave otherLevels = stereo(tone(440, 0.2), tone(550, 0.4));
    EXPECT_LE(largest(perChannelDistances(a, a)), 1e-12);
    EXPECT_LE(largest(perChannelDistances(a, otherLevels)), 1e-9);
    // The shorter render decides the windows, as in the stereo form.
    StereoWave shorter = stereo(tone(440, 0.5), tone(550, 0.5));
    shorter.left.resize(Rate / 5);
    shorter.right.resize(Rate / 5);
    EXPECT_EQ(perChannelDistances(a, shorter).size(), 4u);
}

}  // namespace

namespace {

// The command line: two files whose left sides differ, by the stereo and by
// the per-channel summary; --per-channel does not combine with --sides.
struct Summary {
    int status = -1;
    size_t windows = 0, above = 0;
    double largest = 0;
};

Summary summarise(const std::string& arguments, double* levelDb = nullptr, size_t* loudAgainstSilent = nullptr) {
    Summary summary;
    std::string command = std::string(WAVCOMPARE) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return summary;
    double lengthA = 0, lengthB = 0, level = 0;
    size_t flagged = 0;
    if (std::fscanf(pipe, "%zu %zu %lf %lf %lf %lf %zu", &summary.windows, &summary.above, &summary.largest, &lengthA,
                    &lengthB, &level, &flagged) != 7)
        summary.windows = 0;
    if (levelDb) *levelDb = level;
    if (loudAgainstSilent) *loudAgainstSilent = flagged;
    summary.status = pclose(pipe);
    return summary;
}

TEST(Wavcompare, CommandLinePerChannel) {
    const std::string tag = std::to_string(getpid());
    std::string a = ::testing::TempDir() + "wavcompare_a_" + tag + ".wav",
                b = ::testing::TempDir() + "wavcompare_b_" + tag + ".wav";
    ASSERT_TRUE(writeWave(a, tone(440, 0.5), tone(550, 0.5)));
    ASSERT_TRUE(writeWave(b, tone(660, 0.5), tone(550, 0.5)));
    Summary stereoSummary = summarise("--summary 0.7 " + a + " " + b);
    Summary perChannel = summarise("--summary 0.7 --per-channel " + a + " " + b);
    Summary combined = summarise("--summary 0.7 --per-channel --sides " + a);
    std::remove(a.c_str());
    std::remove(b.c_str());
    EXPECT_EQ(stereoSummary.status, 0);
    EXPECT_EQ(stereoSummary.windows, 10u);
    EXPECT_EQ(stereoSummary.above, 0u);
    EXPECT_LT(stereoSummary.largest, 0.6);
    EXPECT_EQ(perChannel.status, 0);
    EXPECT_EQ(perChannel.windows, 10u);
    EXPECT_EQ(perChannel.above, 10u);
    EXPECT_GT(perChannel.largest, 0.9);
    EXPECT_NE(combined.status, 0);
}

}  // namespace

namespace {

// The level of the best fit and the loud-against-silent windows: a render at
// a known level over the other, and one loud where the other is silent (below
// -50 dBFS), which the fit alone would scale down to agree.
struct LevelCase {
    const char* name;
    double amplitudeA, amplitudeB, expectedDb;
    double levelLow, levelHigh;  // the reported level lies within
    size_t loudAgainstSilent;    // windows
};

class Levels : public ::testing::TestWithParam<LevelCase> {};

const LevelCase levelCases[] = {
    {"LouderByTheExpectedLevel", 0.3, 0.3 * 1.3459, 2.58, 2.57, 2.59, 0},
    {"QuieterBy20Db", 0.5, 0.05, 0, -20.01, -19.99, 0},
    {"SecondNearSilent", 0.5, 0.0004, 0, -99, -55, 10},
    {"FirstNearSilent", 0.0004, 0.5, 0, 55, 99, 10},
    {"BothNearSilent", 0.0003, 0.0003, 4.09, 4.09, 4.09, 0},
    {"QuietButNotSilent", 0.5, 0.02, 0, -28.1, -27.8, 0},
    // At an expected level of 30 dB the second render's 0.5 counts as -39
    // dBFS, not loud, against the first one's 0.002 (-57 dBFS, silent).
    {"LoudnessTakenAtTheExpectedLevel", 0.002, 0.5, 30, 99, 99, 0},
};

TEST_P(Levels, FitAndLoudAgainstSilent) {
    const LevelCase& c = GetParam();
    StereoWave a = stereo(tone(440, c.amplitudeA), tone(440, c.amplitudeA));
    StereoWave b = stereo(tone(440, c.amplitudeB), tone(440, c.amplitudeB));
    for (Measure measure : {Measure::Stereo, Measure::PerChannel}) {
        Comparison comparison = compareRenders(a, b, measure, c.expectedDb);
        ASSERT_EQ(comparison.loudAgainstSilent.size(), 10u);
        size_t flagged = 0;
        for (uint8_t f : comparison.loudAgainstSilent) flagged += f;
        EXPECT_EQ(flagged, c.loudAgainstSilent);
        EXPECT_GE(comparison.levelDb, c.levelLow);
        EXPECT_LE(comparison.levelDb, c.levelHigh);
    }
}

INSTANTIATE_TEST_SUITE_P(Wavcompare, Levels, ::testing::ValuesIn(levelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// Per channel, the level reported is the channel's whose fit lies farthest
// from the expected level, and one silent channel against a loud one flags
// every window.
TEST(Wavcompare, PerChannelLevelIsTheFarthestChannel) {
    StereoWave a = stereo(tone(440, 0.5), tone(550, 0.5));
    StereoWave b = stereo(tone(440, 0.5 * 1.4125), tone(550, 0.5 * 2.0));  // +3 dB, +6.02 dB
    Comparison comparison = compareRenders(a, b, Measure::PerChannel, 4.0);
    EXPECT_NEAR(comparison.levelDb, 6.02, 0.01);
    comparison = compareRenders(a, b, Measure::PerChannel, 5.0);
    EXPECT_NEAR(comparison.levelDb, 3.0, 0.01);
    StereoWave rightSilent = stereo(tone(440, 0.5), std::vector<float>(Frames, 0.0f));
    comparison = compareRenders(a, rightSilent, Measure::PerChannel, 0);
    EXPECT_EQ(comparison.levelDb, -double(FitBoundDb));
    for (uint8_t f : comparison.loudAgainstSilent) EXPECT_EQ(f, 1);
}

// The command line: the level and the loud-against-silent windows, which
// count as above the tolerance whatever their distance.
TEST(Wavcompare, CommandLineLevelAndSilence) {
    const std::string tag = std::to_string(getpid());
    std::string a = ::testing::TempDir() + "wavcompare_loud_" + tag + ".wav",
                b = ::testing::TempDir() + "wavcompare_silent_" + tag + ".wav";
    ASSERT_TRUE(writeWave(a, tone(440, 0.5), tone(440, 0.5)));
    ASSERT_TRUE(writeWave(b, tone(440, 0.0004), tone(440, 0.0004)));
    double level = 0, levelItself = 1;
    size_t flagged = 0, flaggedItself = 1;
    Summary loudAgainstSilent = summarise("--summary 0.7 --gain 4.09 --per-channel " + a + " " + b, &level, &flagged);
    Summary itself = summarise("--summary 0.17 --gain 0 " + a + " " + a, &levelItself, &flaggedItself);
    Summary badGain = summarise("--summary 0.17 --gain x " + a + " " + a);
    std::remove(a.c_str());
    std::remove(b.c_str());
    EXPECT_EQ(loudAgainstSilent.status, 0);
    EXPECT_LT(loudAgainstSilent.largest, 0.7);  // the fit alone agrees
    EXPECT_EQ(loudAgainstSilent.above, 10u);
    EXPECT_EQ(flagged, 10u);
    EXPECT_LT(level, -55);
    EXPECT_EQ(itself.above, 0u);
    EXPECT_EQ(flaggedItself, 0u);
    EXPECT_NEAR(levelItself, 0, 0.01);
    EXPECT_NE(badGain.status, 0);
}

}  // namespace
