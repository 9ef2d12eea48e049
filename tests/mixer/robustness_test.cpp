// Voices holding odd values: the mixer must end every call, and must read no
// frame outside the sample's data. The data sit against an inaccessible page, so
// a read before the first frame or past the last padding frame faults.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include "samples.h"

namespace {

// length + 8 frames placed either right after an inaccessible page or right
// before one.
struct GuardedSample {
    GuardedSample(uint32_t length, uint8_t loopType, uint32_t loopStart, uint32_t loopLength, bool atPageStart) {
        page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        block =
            static_cast<uint8_t*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(block, page, PROT_NONE);
        mprotect(block + 2 * page, page, PROT_NONE);
        const size_t bytes = (length + 8) * sizeof(int16_t);
        int16_t* data = reinterpret_cast<int16_t*>(atPageStart ? block + page : block + 2 * page - bytes);
        TestSample built;
        buildSample(built, linearFrames(length, 7, -1000), loopType, loopStart, loopLength);
        std::memcpy(data, built.frames.data(), bytes);
        sample = built.sample;
        sample.data = data;
    }
    ~GuardedSample() { munmap(block, 3 * page); }
    size_t page;
    uint8_t* block;
    Sample sample;
};

struct OddVoiceCase {
    const char* name;
    uint8_t loopType;
    uint32_t loopStart, loopLength;
    uint32_t position, fraction, step, stepFraction;
    int32_t direction;
    bool soundsAfter;
};

void PrintTo(const OddVoiceCase& c, std::ostream* out) { *out << c.name; }

class RobustnessTest : public ::testing::TestWithParam<OddVoiceCase> {};

const uint32_t length = 200;

// Each case is mixed with its data against either page edge.
TEST_P(RobustnessTest, MixesWithinTheDataAndReturns) {
    const OddVoiceCase& c = GetParam();
    for (bool atPageStart : {true, false}) {
        GuardedSample guarded(length, c.loopType, c.loopStart, c.loopLength, atPageStart);
        resetVoices();
        Voice& voice = steadyVoice(0, &guarded.sample, 100, 100);
        placeVoice(voice, c.position, c.fraction, c.step, c.stepFraction, c.direction);
        std::vector<float> frames = floatFrames(884);
        for (int block = 0; block < 4; block++) mixVoices(frames.data(), 884);
        EXPECT_EQ(voice.sample != nullptr, c.soundsAfter) << c.name;
        if (voice.sample) {
            const int64_t frame = static_cast<int32_t>(voice.position);
            EXPECT_GE(frame, -1) << c.name;
            EXPECT_LE(frame, static_cast<int64_t>(c.loopStart + c.loopLength)) << c.name;
        }
    }
}

const OddVoiceCase oddVoices[] = {
    {"zero step", ForwardLoop, 50, 100, 60, 0, 0, 0, Forward, true},
    {"zero step at the loop end", ForwardLoop, 50, 100, 150, 0, 0, 0, Forward, true},
    {"tiny step", PingPongLoop, 50, 100, 149, 0xFFFFF000, 0, 0x10, Forward, true},
    {"step of 256", ForwardLoop, 50, 100, 0, 0, 256, 0, Forward, true},
    {"step above 256", PingPongLoop, 50, 100, 0, 0, 300, 0x12345678, Forward, true},
    {"huge step", ForwardLoop, 50, 100, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, Forward, true},
    {"huge step, no loop", NoLoop, 0, 0, 0, 0, 0x80000000, 0, Forward, false},
    {"past a forward loop's end", ForwardLoop, 50, 100, 5000, 0, 1, 0, Forward, true},
    {"far past a forward loop's end", ForwardLoop, 50, 100, 0x7FFFFFF0, 0, 1, 0, Forward, true},
    {"past a ping-pong loop's end", PingPongLoop, 50, 100, 5000, 0x1234, 1, 0, Forward, true},
    {"past an unlooped end", NoLoop, 0, 0, 5000, 0, 1, 0, Forward, false},
    {"position looks negative", NoLoop, 0, 0, 0xFFFFFFF0, 0, 1, 0, Forward, false},
    {"backward before a ping-pong loop", PingPongLoop, 50, 100, 3, 0, 1, 0, Backward, true},
    {"backward on a forward loop", ForwardLoop, 50, 100, 60, 0, 1, 0, Backward, true},
    {"backward on an unlooped sample", NoLoop, 0, 0, 60, 0, 1, 0, Backward, false},
    {"unknown direction", PingPongLoop, 50, 100, 60, 0, 1, 0, 0, true},
    {"a hair short of a forward loop's end", ForwardLoop, 50, 100, 149, 0xFFFFFF80, 1, 0, Forward, true},
    {"forward loop of length 0", ForwardLoop, 50, 0, 60, 0, 1, 0, Forward, false},
    {"ping-pong loop of length 0", PingPongLoop, 50, 0, 60, 0, 1, 0, Forward, false},
    // A ping-pong loop from frame 0 can reach frame -1 by a fraction: after a
    // reflection at the start, or when the low step bits carry a long run past it.
    {"just before a ping-pong loop at frame 0", PingPongLoop, 0, 100, 0xFFFFFFFF, 0xFFFFFFF0, 1, 0, Forward, true},
    {"long run past a ping-pong start", PingPongLoop, 0, 100, 0, 884 * 256, 0, 511, Backward, true},
};

std::string caseName(const ::testing::TestParamInfo<OddVoiceCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; c++) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(OddVoices, RobustnessTest, ::testing::ValuesIn(oddVoices), caseName);

TEST(RobustnessTest, SampleWithoutDataStopsTheVoice) {
    resetVoices();
    Sample empty{};
    empty.loopType = NoLoop;
    Voice& voice = steadyVoice(0, &empty, 100, 100);
    voice.position = 17;
    std::vector<float> frames = floatFrames(10);
    mixVoices(frames.data(), 10);
    EXPECT_EQ(voice.sample, nullptr);
    EXPECT_EQ(voice.position, 0u);
    EXPECT_EQ(frames, floatFrames(10));
}

// Frame -1 of a ping-pong loop at frame 0 reads as a mirror of frame 0.
TEST(RobustnessTest, FrameBeforeZeroMirrorsFrameZero) {
    GuardedSample guarded(length, PingPongLoop, 0, 100, true);
    resetVoices();
    Voice& voice = steadyVoice(0, &guarded.sample, 255, 255);
    placeVoice(voice, 0xFFFFFFFF, 0x40000000, 0, 0x1000);
    std::vector<float> frames = floatFrames(1);
    mixVoices(frames.data(), 1);
    EXPECT_EQ(frames[0], addDouble(0, guarded.sample.data[0], steadyGain(255)));
}

}  // namespace
