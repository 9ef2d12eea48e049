// Every real module of the corpus loads and plays its first 60 seconds
// (30 output buffers) within the playback rules; in the ASan build this also
// means no sanitizer report.
#include <gtest/gtest.h>

#include "tests/corpus/corpus.h"
#include "tests/hostile/files.h"
#include "tests/hostile/playcheck.h"

namespace {

class CorpusModule : public testing::TestWithParam<std::string> {};

TEST_P(CorpusModule, PlaysSixtySecondsWithinBounds) {
    std::vector<uint8_t> xm = readFileBytes(GetParam());
    ASSERT_FALSE(xm.empty()) << GetParam();
    PlayCheck check = playXm(xm.data(), xm.size(), 29);
    ASSERT_TRUE(check.loaded);
    ASSERT_TRUE(check.started);
    EXPECT_EQ(check.buffers, 30);
    EXPECT_EQ(check.faults, 0) << check.firstFault;
    EXPECT_GT(check.distinctRows, 1);
    EXPECT_GT(check.loudest, 1000.0f) << "the module played silence";
}

std::string baseName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(info.param.find_last_of('/') + 1);
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shared, CorpusModule, testing::ValuesIn(corpusPaths()), baseName);

}  // namespace
