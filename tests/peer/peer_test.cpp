// Peer comparison with libxmp: the (order, row) of every row tick, and the tick
// on which it falls, over the first three minutes of song time, for every module
// of the corpus and for small modules that exercise the position effects.
// Where this player's rules differ from libxmp's, the table below names the
// module, the first row tick that differs and the rule; everything before that
// row tick must still agree.
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <string>
#include "tests/peer/peer_modules.h"
#include "tools/xmptrace/rowtrace.h"

namespace {

struct KnownDifference {
    const char* module;
    int64_t firstDifference;
    const char* rule;
};

// Row ticks are counted from 0; each entry was checked against this player's rules.
const KnownDifference knownDifferences[] = {
    {"pattern_loop", 5,
     "E62 on row 5 sets row to the loop start minus one on its own row tick, so that tick reports "
     "(0, 1) where libxmp reports the row played, (0, 5); the rows played next agree"},
    {"loops_on_two_channels", 3,
     "E61 on row 3 reports the loop start minus one, (0, 0), on its row tick; libxmp reports (0, 3)"},
    {"loop_with_break", 5,
     "E62 with D00 in the same row: the row tick reports the loop start minus one, (0, 1); the break "
     "wins and both continue at (1, 0), after which libxmp also jumps to the loop start row 2 of the "
     "next pattern while this player plays on at row 1"},
    {"loop_with_pattern_delay", 4,
     "E61 with EE1 in the same row: the row tick reports the loop start minus one, (0, 1); both play the "
     "row for 6 ticks and continue at row 2"},
    {"jump_beyond_song_length", 36,
     "B07 beyond the song length of 3 goes to order 0; libxmp goes to the restart position, order 1"},
    {"speed_zero", 5, "F00 sets speed 0, which makes every tick a row tick; libxmp ignores F00 and keeps speed 3"},
};

const KnownDifference* knownDifference(const std::string& module) {
    for (const KnownDifference& d : knownDifferences)
        if (module == d.module) return &d;
    return nullptr;
}

std::string testName(const std::string& name) {
    std::string out;
    for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

std::string around(const RowTrace& trace, int64_t at) {
    std::ostringstream text;
    for (int64_t i = std::max<int64_t>(0, at - 4); i < at + 4 && i < static_cast<int64_t>(trace.rows.size()); i++)
        text << ' ' << trace.rows[i].order << ':' << trace.rows[i].row << '@' << trace.ticks[i];
    return text.str();
}

void comparePeer(const PeerModule& module) {
    std::vector<uint8_t> xm = module.bytes();
    ASSERT_FALSE(xm.empty());
    RowTrace ours = playerTrace(xm, ThreeMinutes);
    ASSERT_TRUE(ours.loaded) << "the player refused " << module.name;
    ASSERT_FALSE(ours.rows.empty());
    RowTrace theirs = libxmpTrace(xm, ours.rows.size(), 4 * ThreeMinutes);
    ASSERT_TRUE(theirs.loaded) << "libxmp refused " << module.name;
    int64_t at = firstDifference(ours, theirs);
    const KnownDifference* known = knownDifference(module.name);
    int64_t expected = known ? known->firstDifference : -1;
    if (at < 0)
        std::cout << module.name << ": identical for " << ours.rows.size() << " rows\n";
    else
        std::cout << module.name << ": first difference at row tick " << at << " of " << ours.rows.size()
                  << (known ? std::string(" (") + known->rule + ")" : std::string()) << "\n";
    EXPECT_EQ(at, expected) << module.name << (known ? std::string(": ") + known->rule : std::string())
                            << "\n ours:  " << around(ours, at < 0 ? 0 : at)
                            << "\n libxmp:" << around(theirs, at < 0 ? 0 : at);
}

class CorpusPeer : public ::testing::TestWithParam<PeerModule> {};

TEST_P(CorpusPeer, RowSequenceMatchesLibxmp) { comparePeer(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Peer, CorpusPeer, ::testing::ValuesIn(corpusModules()),
                         [](const auto& info) { return testName(info.param.name); });

class PositionPeer : public ::testing::TestWithParam<PeerModule> {};

TEST_P(PositionPeer, RowSequenceMatchesLibxmp) { comparePeer(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Peer, PositionPeer, ::testing::ValuesIn(positionModules()),
                         [](const auto& info) { return testName(info.param.name); });

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusPeer);

TEST(CorpusPeerSetup, CorpusHasModules) { EXPECT_FALSE(corpusModules().empty()) << CORPUS_DIR; }

}  // namespace
