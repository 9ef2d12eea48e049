// Inputs saved from fuzzing runs (fuzz/regressions): each is refused or plays
// four seconds within the playback rules, with no sanitizer report.
#include <gtest/gtest.h>

#include "tests/hostile/files.h"
#include "tests/hostile/playcheck.h"

namespace {

class FuzzRegression : public testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, RefusedOrPlaysWithinBounds) {
    std::vector<uint8_t> xm = readFileBytes(GetParam());
    ASSERT_FALSE(xm.empty()) << GetParam();
    PlayCheck check = playXm(xm.data(), xm.size(), 1);
    if (!check.loaded) return;
    EXPECT_TRUE(check.started);
    EXPECT_EQ(check.faults, 0) << check.firstFault;
}

std::string baseName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(info.param.find_last_of('/') + 1);
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegression, testing::ValuesIn(filesIn(REGRESSIONS_DIR, ".xm")), baseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

}  // namespace
