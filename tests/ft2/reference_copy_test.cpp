// The reference copy as openmpt123 plays it: a module that names FastTracker
// v2.00, has the full header and a NUL-padded song name (as the XM writer and
// many trackers write it) must be played by openmpt123's FT2 rules once
// copied, so that it agrees with the FT2 profile. The fixture sounds one sine
// on two channels at finetunes -85 and -88, one sixteenth of a semitone by
// FT2's rule (its upper five bits), so the two play at one pitch and add up;
// a player keeping the finetune in full beats them against each other, 1.4
// times a second, down to silence.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "assets/xmwriter/xmwriter.h"
#include "tools/wavcompare/spectral.h"

namespace {

namespace fs = std::filesystem;

int installed(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

XmModule beatingSines() {
    XmModule module = makeModule(2);
    module.name = "two sines";  // padded with NUL bytes
    int pattern = addPattern(module, 32);
    std::vector<int16_t> cycle;
    for (int i = 0; i < 16; i++) cycle.push_back(static_cast<int16_t>(std::lround(100 * std::sin(i * M_PI / 8))));
    for (int8_t finetune : {int8_t(-85), int8_t(-88)}) {
        XmSample sample = makeSample8(cycle, XmLoop::Forward, 0, 16);
        sample.finetune = finetune;
        int instrument = addInstrument(module, sample);
        XmCell& c = cell(module, pattern, 0, instrument - 1);
        c.note = 61;  // C-5
        c.instrument = static_cast<uint8_t>(instrument);
    }
    return module;
}

TEST(ReferenceCopy, OpenMptPlaysTheCopyByItsFt2Rules) {
    if (!installed("openmpt123")) GTEST_SKIP() << "openmpt123 not installed";
    fs::path dir = fs::temp_directory_path() / ("frostlumen-reference-copy-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string module = (dir / "case.xm").string(), copy = (dir / "copy.xm").string();
    std::string ref = (dir / "ref.wav").string(), ours = (dir / "ours.wav").string();
    ASSERT_TRUE(saveFile(module, writeXm(beatingSines())));
    ASSERT_EQ(std::system((std::string(REFERENCE_COPY) + " " + module + " " + copy).c_str()), 0);
    ASSERT_EQ(std::system(("openmpt123 --batch --quiet --filter 2 --samplerate 44100 --no-float --dither 0 "
                           "--repeat 0 --force -o " +
                           ref + " " + copy + " >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(
                  (std::string(FROSTLUMEN_RENDER) + " --profile ft2 --force -o " + ours + " " + module + " 2>/dev/null")
                      .c_str()),
              0);
    StereoWave a, b;
    std::string error;
    ASSERT_TRUE(readWave(ref, &a, &error)) << error;
    ASSERT_TRUE(readWave(ours, &b, &error)) << error;
    fs::remove_all(dir);
    // The level the FT2 case comparison expects of our render over openmpt123's
    // FT2 rules, and its tolerance (tests/ft2/ft2_cases.sh).
    Comparison c = compareRenders(a, b, Measure::PerChannel, 4.09);
    ASSERT_GT(c.distances.size(), 60u);
    int above = 0;
    for (double d : c.distances) above += d > 0.17;
    EXPECT_EQ(above, 0);
    EXPECT_NEAR(c.levelDb, 4.09, 3.0);
}

}  // namespace
