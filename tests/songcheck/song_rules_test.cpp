// The rules that the composer's song must meet, measured by the song check on
// renders through the intro's output path.
#include <gtest/gtest.h>

#include "assets/compose/arrangement.h"
#include "assets/compose/instruments.h"
#include "tools/songcheck/songcheck.h"

namespace {

const Report& songReport() {
    static Report report;
    static int made = 0;
    if (!made) {
        XmModule module = makeModule(18);
        arrangeSong(module);
        addInstruments(module);
        made = checkSong(module, songMarks(module), leadChannel(), echoChannel(), &report) ? 1 : -1;
    }
    EXPECT_EQ(made, 1) << "the song cannot be rendered";
    return report;
}

const char* const ruleNames[] = {"no clash on a beat",
                                 "rests are silent",
                                 "stereo width",
                                 "tune on top",
                                 "dynamics",
                                 "loudness",
                                 "no saturation",
                                 "no DC offset",
                                 "file size",
                                 "band balance",
                                 "climax",
                                 "phrasing",
                                 "build",
                                 "onsets",
                                 "drum figures",
                                 "fills",
                                 "into the bridge",
                                 "sweep heard"};

class SongRule : public ::testing::TestWithParam<int> {};

TEST_P(SongRule, Holds) {
    std::vector<RuleResult> rules = checkRules(songReport());
    ASSERT_EQ(rules.size(), sizeof ruleNames / sizeof *ruleNames);
    const RuleResult& rule = rules[GetParam()];
    EXPECT_EQ(rule.name, ruleNames[GetParam()]);
    EXPECT_TRUE(rule.held) << rule.name << ": " << rule.detail;
}

INSTANTIATE_TEST_SUITE_P(Song, SongRule, ::testing::Range(0, static_cast<int>(sizeof ruleNames / sizeof *ruleNames)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (const char* c = ruleNames[info.param]; *c; c++)
                                 if (*c != ' ')
                                     name += name.empty() || c[-1] == ' ' ? static_cast<char>(std::toupper(*c)) : *c;
                             return name;
                         });

// Every order is measured and the tune channel of each is one that plays there.
TEST(SongReport, CoversEveryOrder) {
    const Report& report = songReport();
    ASSERT_EQ(report.orders, 14);
    for (int o = 0; o < report.orders; o++) {
        EXPECT_GT(report.orderLoudness[o], -40) << "order " << o;
        EXPECT_GT(report.channelLoudness[o][report.melodyOfOrder[o]], SilentLoudness) << "order " << o;
    }
}

const std::vector<InstrumentFigures>& songInstruments() {
    static std::vector<InstrumentFigures> figures;
    if (figures.empty()) {
        XmModule module = makeModule(18);
        arrangeSong(module);
        addInstruments(module);
        figures = instrumentFigures(module);
    }
    return figures;
}

const InstrumentFigures* figuresOf(const char* name) {
    for (const InstrumentFigures& f : songInstruments())
        if (f.name == name) return &f;
    return nullptr;
}

// What plays on carries no offset, and every unlooped sample fades to nothing at its end.
TEST(SongInstruments, NoOffsetsAndNoAbruptEnds) {
    ASSERT_EQ(songInstruments().size(), 26u);
    for (const InstrumentFigures& f : songInstruments()) {
        EXPECT_LT(f.offset, -50) << f.name;
        if (f.endDrop != 0) {
            EXPECT_GT(f.endDrop, 40) << f.name;
        }
    }
}

// The kick reaches small speakers, no held note trembles and no noise loop is heard to repeat.
TEST(SongInstruments, InstrumentRulesHold) {
    std::vector<RuleResult> rules = checkInstrumentRules(songInstruments());
    ASSERT_EQ(rules.size(), 3u);
    for (const RuleResult& rule : rules) EXPECT_TRUE(rule.held) << rule.name << ": " << rule.detail;
}

// The long loops of the sustained sounds drift in shape but hold their level.
TEST(SongInstruments, LongLoopsHoldTheirLevel) {
    for (const char* name : {"warm pad", "strings", "choir", "saw lead"}) {
        const InstrumentFigures* f = figuresOf(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_GT(f->loopWobble, 0) << name << ": no loop of 1024 frames or more";
        EXPECT_LT(f->loopWobble, 6) << name;
    }
}

// The bells are rooted where they play, so they ring rather than click.
TEST(SongInstruments, BellsRingWhereTheyPlay) {
    for (const char* name : {"glockenspiel", "music box"}) {
        const InstrumentFigures* f = figuresOf(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_GT(f->pitch, 76) << name;
        EXPECT_GT(f->ringSeconds, 0.4) << name;
    }
}

}  // namespace
