// The playback rules that the hostile tests and the fuzz target rely on: each
// one reports a broken state and accepts the edge of a good one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player/output/mixer.h"
#include "player/sequencer/sequencer.h"
#include "tests/hostile/playcheck.h"

namespace {

struct PositionCase {
    const char* name;
    int32_t order;
    int32_t row;
    // Nonzero means a loop is running, which makes row -1 acceptable: the same position counts as
    // a fault when this is 0.
    int32_t loopCounter;    // of channel 0
    // The song has two patterns, so 1 is a valid entry and 5 names one past the table.
    uint8_t secondPattern;  // order entry 1
    int32_t firstRows;      // rows of pattern 0
    int faults;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }

const PositionCase positionCases[] = {
    {"LastRowOfFirstPattern", 0, 3, 0, 1, 4, 0},
    {"LastRowOfLastOrder", 1, 7, 0, 1, 4, 0},
    {"OrderAtSongLength", 2, 0, 0, 1, 4, 1},
    {"OrderBelowZero", -1, 0, 0, 1, 4, 1},
    {"RowAtRowCount", 0, 4, 0, 1, 4, 1},
    {"RowBelowZero", 0, -1, 0, 1, 4, 1},
    {"RowBeforeLoopStartWhileLooping", 0, -1, 1, 1, 4, 0},
    {"OrderNamingMissingPattern", 1, 0, 0, 5, 4, 1},
    {"PatternWithoutRows", 0, 0, 0, 1, 0, 1},
};

class PositionRule : public testing::TestWithParam<PositionCase> {};

TEST_P(PositionRule, ReportsPositionsOutsideTheTables) {
    const PositionCase& c = GetParam();
    static Cell cells[8];
    // Order 0 plays pattern 0, since the order table starts zeroed, and order 1 plays
    // secondPattern. Both patterns share the cells: 8 rows of one channel need just 8.
    Pattern patterns[2] = {{c.firstRows, cells}, {8, cells}};
    Song song = {};
    song.patterns = patterns;
    song.patternCount = 2;
    song.songLength = 2;
    song.channelCount = 1;
    song.orderTable[1] = c.secondPattern;
    song.order = c.order;
    song.row = c.row;
    // The channels are global, so channel 0 is cleared here and again at the end to keep a loop
    // counter from reaching another test.
    channels[0] = Channel{};
    channels[0].loopCounter = c.loopCounter;
    PlayCheck check = {};
    checkPosition(&song, &check);
    EXPECT_EQ(check.faults, c.faults) << check.firstFault;
    channels[0] = Channel{};
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PositionRule, testing::ValuesIn(positionCases),
                         [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST(StepRule, ReportsSoundingVoicesOf256FramesPerFrame) {
    resetVoices();
    PlayCheck check = {};
    voices[63].sample = &emptySample;
    voices[63].step = 255;
    voices[64].sample = &emptySample;  // not mixed
    voices[64].step = 1000;
    voices[5].step = 1000;  // silent
    checkVoices(&check);
    EXPECT_EQ(check.faults, 0) << check.firstFault;
    // Faults add up in the same check, so a total of 1 means voice 63 alone was counted, while
    // voices 5 and 64 still hold a step of 1000.
    voices[63].step = 256;
    checkVoices(&check);
    EXPECT_EQ(check.faults, 1);
    resetVoices();
}

TEST(OutputRule, ReportsValuesThatAreNotFiniteOrTooLoud) {
    const float loudest = 64.0f * 32768.0f;
    const float good[] = {0.0f, -loudest, loudest, 12.5f};
    PlayCheck check = {};
    checkValues(good, 4, &check);
    EXPECT_EQ(check.faults, 0) << check.firstFault;
    EXPECT_EQ(check.loudest, loudest);
    // The last value is -2097153, one past the limit of 2097152; floats hold whole numbers exactly
    // up to 2^24, so the difference is not rounded away.
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -loudest - 1.0f}) {
        PlayCheck badCheck = {};
        const float values[] = {1.0f, bad};
        checkValues(values, 2, &badCheck);
        EXPECT_EQ(badCheck.faults, 1) << bad;
    }
}

}  // namespace
