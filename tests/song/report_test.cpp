// What the loader reports about a module: the header's values as stored, and
// for patterns, instruments and samples how many the file declares and how
// many it holds whole, for the whole file and cut at each kind of boundary.
#include <gtest/gtest.h>

#include <string>

#include "player/sequencer/sequencer.h"
#include "tests/song/support.h"

namespace {

// Three patterns; instrument 1 with a 16-bit and an 8-bit sample, instrument 2
// without samples, instrument 3 with one sample.
XmModule threeOfEach() {
    XmModule m = makeModule(3);
    m.orders = {0, 1, 2};
    addPattern(m, 4);
    addPattern(m, 2);
    addPattern(m, 3);
    cell(m, 0, 0, 0) = {49, 1, 0, 0, 0};
    cell(m, 1, 1, 2) = {50, 3, 0, 0, 0};
    cell(m, 2, 2, 1) = {51, 1, 0, 0, 0};
    addInstrument(m, {makeSample16({5, 6, 7, 8}, XmLoop::PingPong, 1, 2), makeSample8({1, 2, 3})});
    addInstrument(m);
    addInstrument(m, makeSample8({4, 5, 6, 7}, XmLoop::Forward, 0, 4));
    return m;
}

struct Reported {
    Song* song;
    LoadReport report;
};

Reported loadReporting(const std::vector<uint8_t>& xm, uint8_t profile = IntroProfile) {
    std::vector<uint8_t> blob = wrapBlob(xm);
    Reported r = {};
    r.song = loadSongReporting(blob.data(), sequencerTick, profile, &r.report);
    return r;
}

struct CutCase {
    const char* name;
    size_t cut;
    int64_t headerBytes;
    int32_t wholePatterns, wholeInstruments, samples, wholeSamples;
};

TEST(LoadReport, CountsThePartsTheFileHoldsWhole) {
    XmLayout at;
    std::vector<uint8_t> file = writeXm(threeOfEach(), &at);
    const CutCase cases[] = {
        {"the whole file", file.size(), 336, 3, 3, 3, 3},
        {"the id text alone", 17, 80, 0, 0, 0, 0},
        {"inside the order table", 200, 336, 0, 0, 0, 0},
        {"the header alone", at.patternHeaders[0], 336, 0, 0, 0, 0},
        {"at the second pattern", at.patternHeaders[1], 336, 1, 0, 0, 0},
        {"inside the second pattern's header", at.patternHeaders[1] + 3, 336, 1, 0, 0, 0},
        {"one byte into the last pattern's cells", at.patternHeaders[2] + 10, 336, 2, 0, 0, 0},
        {"at the first instrument", at.instrumentHeaders[0], 336, 3, 0, 0, 0},
        {"inside the first instrument's header", at.instrumentHeaders[0] + 100, 336, 3, 0, 0, 0},
        {"inside its second sample header", at.sampleHeaders[0][1] + 10, 336, 3, 0, 0, 0},
        {"at its first sample's data", at.sampleData[0][0], 336, 3, 1, 2, 0},
        {"inside its first sample's data", at.sampleData[0][0] + 3, 336, 3, 1, 2, 0},
        {"at its second sample's data", at.sampleData[0][1], 336, 3, 1, 2, 1},
        {"at the instrument without samples", at.instrumentHeaders[1], 336, 3, 1, 2, 2},
        {"inside the instrument without samples", at.instrumentHeaders[1] + 28, 336, 3, 1, 2, 2},
        {"at the third instrument", at.instrumentHeaders[2], 336, 3, 2, 2, 2},
        {"one byte short", file.size() - 1, 336, 3, 3, 3, 2},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reported r = loadReporting(std::vector<uint8_t>(file.begin(), file.begin() + c.cut));
        EXPECT_EQ(r.report.fileBytes, c.cut);
        EXPECT_EQ(r.report.headerBytes, c.headerBytes);
        if (c.cut >= 80) {
            EXPECT_EQ(r.report.patterns, 3);
            EXPECT_EQ(r.report.instruments, 3);
        }
        EXPECT_EQ(r.report.wholePatterns, c.wholePatterns);
        EXPECT_EQ(r.report.wholeInstruments, c.wholeInstruments);
        EXPECT_EQ(r.report.samples, c.samples);
        EXPECT_EQ(r.report.wholeSamples, c.wholeSamples);
        // The report changes nothing of what loads: any cut from 17 bytes loads.
        EXPECT_TRUE(r.song);
        releaseSong(r.song);
    }
}

// The header's channel count, speed and tempo as the file stores them, also
// where the loader refuses the module; a negative instrument count is none.
TEST(LoadReport, GivesTheHeaderValuesUnsigned) {
    XmModule m = threeOfEach();
    m.channels = 40;
    m.speed = 0x8000;
    m.bpm = 0xFFFF;
    std::vector<uint8_t> file = writeXm(m);
    patchU16(file, XmInstrumentCountOffset, 0x8001);
    Reported r = loadReporting(file);
    EXPECT_FALSE(r.song);
    EXPECT_EQ(r.report.channels, 40);
    EXPECT_EQ(r.report.speed, 0x8000);
    EXPECT_EQ(r.report.tempo, 0xFFFF);
    EXPECT_EQ(r.report.instruments, 0);
    // A header size past the end of the file puts the header's end there.
    patchU16(file, XmChannelsOffset, 4);
    patchU32(file, XmHeaderSizeOffset, 0xFFFFFFFFu);
    r = loadReporting(file);
    EXPECT_EQ(r.report.headerBytes, 60 + 0xFFFFFFFFll);
    EXPECT_EQ(r.report.wholePatterns, 0);
    releaseSong(r.song);
}

// By the FT2 profile's rule a pattern ends where its packed size says, so one
// whose size reaches past the end of the file is cut; by the intro's rule its
// cells end where the last cell ends, and it is whole.
TEST(LoadReport, APatternEndsWhereTheProfileReadsIt) {
    XmModule m = makeModule(2);
    addPattern(m, 2);
    cell(m, 0, 1, 1) = {49, 0, 0, 0, 0};
    XmLayout at;
    std::vector<uint8_t> file = writeXm(m, &at);
    uint16_t packed = static_cast<uint16_t>(file[at.patternHeaders[0] + 7] | file[at.patternHeaders[0] + 8] << 8);
    patchU16(file, at.patternHeaders[0] + 7, static_cast<uint16_t>(packed + 10));
    for (uint8_t profile : {IntroProfile, Ft2Profile}) {
        Reported r = loadReporting(file, profile);
        ASSERT_TRUE(r.song);
        EXPECT_EQ(r.report.wholePatterns, profile == Ft2Profile ? 0 : 1) << int(profile);
        EXPECT_EQ(r.song->patterns[0].cells[3].note, 49) << int(profile);
        releaseSong(r.song);
    }
}

}  // namespace
