// The song check's reading of cells: clashes on beats and where parts rest, on
// small modules from the XM writer.
#include <gtest/gtest.h>

#include "tools/songcheck/songcheck.h"

namespace {

// The channel numbers of the test modules; the last name is their count, 3, so a new channel goes
// before it.
enum { Tune, Pad, Bass, Channels };

// The defaults let a case name only row, channel and pitch. An instrument of 0 becomes the looping
// instrument 1 in fixture, except on a key-off, which carries none.
struct Note {
    int row, channel, midi;  // midi -1: key-off
    int instrument = 0;
    int effect = 0, param = 0;
};

// Instrument 1 loops (a held tone), instrument 2 is a short one-shot.
XmModule fixture(const std::vector<Note>& notes, int rows = 32) {
    XmModule module = makeModule(Channels);
    module.speed = 3;
    module.bpm = 149;
    addPattern(module, rows);
    std::vector<int16_t> cycle;
    for (int i = 0; i < 64; i++) cycle.push_back(static_cast<int16_t>(i < 32 ? 8000 : -8000));
    // Both instruments play the same 64-frame square wave. Looped it holds until something ends
    // it; unlooped it is over after one pass.
    addInstrument(module, makeSample16(cycle, XmLoop::Forward, 0, 64));
    addInstrument(module, makeSample16(cycle));
    for (const Note& n : notes) {
        XmCell& c = cell(module, 0, n.row, n.channel);
        // XM counts notes from 1, and MIDI 60 is note 49, hence the 11; G4 goes from 67 to 56. 97
        // is the key-off.
        c.note = static_cast<uint8_t>(n.midi < 0 ? 97 : n.midi - 11);
        c.instrument = static_cast<uint8_t>(n.midi < 0 ? 0 : n.instrument ? n.instrument : 1);
        c.effect = static_cast<uint8_t>(n.effect);
        c.effectParam = static_cast<uint8_t>(n.param);
    }
    return module;
}

// Builds one entry per pattern in the melody, passing and kind lists. The same passing rows apply
// to each pattern, so they must be below the row count of the shortest one.
ScoreMarks marksFor(const XmModule& module, std::vector<int> passingRows = {}) {
    ScoreMarks marks;
    marks.melodyChannel.assign(module.patterns.size(), Tune);
    for (const XmPattern& p : module.patterns) {
        std::vector<uint8_t> passing(p.rows, 0);
        for (int r : passingRows) passing[r] = 1;
        marks.passing.push_back(passing);
        marks.kind.push_back(SectionKind::Band);
    }
    marks.accompaniment = {Pad, Bass};
    marks.bassChannel = Bass;
    marks.rowsPerBeat = 8;
    return marks;
}

// Notes go into a single 32-row pattern, where beats fall on rows 0, 8, 16 and 24. An empty
// clashRows means that no clash may be found.
struct ClashCase {
    const char* name;
    std::vector<Note> notes;
    std::vector<int> passingRows;
    std::vector<int> clashRows;
};

const int G4 = 67, FSharp4 = 66, C3 = 48, C4 = 60, GSharp4 = 68, E5 = 76;

// Intervals count across octaves: 67 against 54 is 13 semitones and still clashes. A tritone
// clashes against the bass channel but not against the pad. The arpeggio 0x47 on C4 adds 64 and
// 67, and 67 lies a semitone below the tune's 68. In the passing case row 0 is excused, and from
// row 8 the tune's 76 is 10 away from 66. The off-beat pad sounds from row 4 to its key-off at row
// 7, between two beats.
const ClashCase clashCases[] = {
    {"SemitoneOnBeat", {{0, Tune, G4}, {0, Pad, FSharp4}}, {}, {0, 8, 16, 24}},
    {"MajorSeventhAcrossOctaves", {{0, Tune, G4}, {0, Pad, FSharp4 - 12}, {16, Pad, -1}}, {}, {0, 8}},
    {"PassingToneMarked", {{0, Tune, G4}, {0, Pad, FSharp4}, {8, Tune, E5}}, {0}, {}},
    {"OffBeatOnly", {{0, Tune, G4}, {4, Pad, FSharp4}, {7, Pad, -1}}, {}, {}},
    {"KeyedOffAccompaniment", {{0, Tune, G4}, {0, Pad, FSharp4}, {4, Pad, -1}}, {}, {0}},
    {"TritoneAgainstBass", {{0, Tune, FSharp4}, {0, Bass, C3}, {8, Bass, -1}}, {}, {0}},
    {"TritoneInsideTheChord", {{0, Tune, FSharp4}, {0, Pad, C4}, {8, Pad, -1}}, {}, {}},
    {"ArpeggioTones", {{0, Tune, GSharp4}, {0, Pad, C4, 1, 0x00, 0x47}, {8, Pad, -1}}, {}, {0}},
    {"OneShotDiesAway", {{0, Tune, G4}, {0, Pad, FSharp4, 2}}, {}, {0}},
    {"TuneNotYetStarted", {{0, Pad, FSharp4}, {16, Tune, E5}}, {}, {}},
};

class ClashTest : public ::testing::TestWithParam<ClashCase> {};

TEST_P(ClashTest, FindsClashesOnBeats) {
    const ClashCase& c = GetParam();
    XmModule module = fixture(c.notes);
    std::vector<int> rows;
    // The rows are compared as a list, so a clash reported twice or out of order fails too.
    for (const Clash& clash : findClashes(module, marksFor(module, c.passingRows))) rows.push_back(clash.row);
    EXPECT_EQ(rows, c.clashRows);
}

// The case name becomes part of the test's name, so it must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Score, ClashTest, ::testing::ValuesIn(clashCases),
                         [](const ::testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.name); });

// A held note released by key-off must die away: with no fade-out it rings on
// through the rest; with a fast one the rest is silent half a second in.
TEST(Rests, KeyOffReleasesOrRingsOn) {
    // At speed 3 and tempo 149 a row lasts about 50 ms, so the 112 rows from the key-off on give a
    // rest of over 5 seconds, well past the half second skipped below.
    for (int fadeout : {0, 4095}) {
        XmModule module = fixture({{0, Tune, G4}, {16, Tune, -1}}, 128);
        XmInstrument& held = module.instruments[0];
        // The envelope stays at 64 and is held at its second point until the key-off. It does not
        // lower the level itself, so the fade-out alone decides whether the note dies.
        setEnvelope(held.volumeEnvelope, {{0, 64}, {10, 64}});
        held.volumeEnvelope.sustainPoint = 1;
        held.volumeEnvelope.type |= 2;
        held.fadeout = static_cast<uint16_t>(fadeout);
        Rendering rendering;
        ASSERT_TRUE(renderModule(module, 0, &rendering));
        std::vector<Rest> rests = findRests(module, rendering, Tune);
        // An ASSERT, because the lines below index the first rest.
        ASSERT_EQ(rests.size(), 1u);
        EXPECT_EQ(rests[0].row, 16);
        EXPECT_EQ(rests[0].frames.begin, rendering.played[0].rowFrames[16]);
        double level = loudestWindow(rendering.values, {rests[0].frames.begin + CheckRate / 2, rests[0].frames.end});
        if (fadeout) {
            EXPECT_LT(level, -60) << "fade-out " << fadeout;
        } else {
            EXPECT_GT(level, -30) << "fade-out " << fadeout;
        }
    }
}

// An order whose pattern gives the channel nothing is a rest from its first row;
// a note ringing on from the previous order is heard there.
TEST(Rests, PatternWithoutNotesIsARest) {
    XmModule module = fixture({{0, Tune, G4}});
    addPattern(module, 32);
    module.orders = {0, 1};
    Rendering rendering;
    ASSERT_TRUE(renderModule(module, 0, &rendering));
    ASSERT_EQ(rendering.played.size(), 2u);
    std::vector<Rest> rests = findRests(module, rendering, Tune);
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(rests[0].order, 1);
    EXPECT_EQ(rests[0].frames.begin, rendering.played[1].rowFrames[0]);
    // The values are interleaved stereo, so half their number is the frame count; the last rest
    // runs to the end of the rendering.
    EXPECT_EQ(rests[0].frames.end, static_cast<int64_t>(rendering.values.size() / 2));
    EXPECT_GT(loudestWindow(rendering.values, {rests[0].frames.begin + CheckRate / 2, rests[0].frames.end}), -30);
    // The pad has no notes in either order, and the two empty orders join into one rest that
    // starts at the first.
    EXPECT_TRUE(findRests(module, rendering, Pad).size() == 1 && findRests(module, rendering, Pad)[0].order == 0);
}

// Solo renders keep the other channels' song-wide effects (here a speed change), so the timing stays.
TEST(Solo, KeepsTheOtherChannelsTiming) {
    // The pad's cell doubles the speed value from 3 to 6. If the solo module dropped the effect
    // along with the note, its rows would last half as long and both comparisons would fail.
    XmModule module = fixture({{0, Tune, G4}, {0, Pad, C4, 1, 0x0F, 6}});
    Rendering full, solo;
    ASSERT_TRUE(renderModule(module, 0, &full));
    ASSERT_TRUE(renderModule(soloModule(module, Tune), 0, &solo));
    EXPECT_EQ(full.values.size(), solo.values.size());
    EXPECT_EQ(full.played[0].rowFrames, solo.played[0].rowFrames);
    XmModule alone = soloModule(module, Tune);
    EXPECT_EQ(cell(alone, 0, 0, Pad).note, 0);
    EXPECT_EQ(cell(alone, 0, 0, Pad).effect, 0x0F);
}

// Drum figures bar by bar: two carols each with a groove of its own, the fourth
// bar of a phrase a fill where it leaves the groove; the levels do not make a figure.
TEST(DrumFigures, GroovesAndFills) {
    struct Case {
        const char* name;
        bool secondOwnGroove, fillInFirst;
        int ownFigure, fills, distinctFills;
    };
    for (Case c :
         {Case{"one groove, no fill", false, false, 0, 0, 0}, Case{"two grooves, no fill", true, false, 2, 0, 0},
          Case{"two grooves, one fill", true, true, 2, 1, 1}}) {
        XmModule module = fixture({}, 128);
        addPattern(module, 128);
        // Three orders of four bars make 12 bars and three phrases. The second pattern plays
        // twice, so its groove counts for two phrases.
        module.orders = {0, 1, 1};
        for (int p = 0; p < 2; p++)
            for (int bar = 0; bar < 4; bar++) {
                int b = bar * 32;
                for (int beat = 0; beat < 4; beat++) {
                    // The volume column differs from beat to beat and bar to bar, from 0x10 to
                    // 0x2B, while the hits stay on the same rows. If levels counted, even the
                    // plain case would show several figures.
                    cell(module, p, b + beat * 8, Bass) =
                        XmCell{49, 2, static_cast<uint8_t>(0x10 + 8 * beat + bar), 0, 0};
                    // An extra hit halfway between beats in each bar of the second pattern gives
                    // the second carol its own groove.
                    if (p == 1 && c.secondOwnGroove) cell(module, p, b + beat * 8 + 4, Bass) = XmCell{49, 2, 0, 0, 0};
                }
                // One more hit, on row 28 of the last bar, makes the fill. The first pattern plays
                // once, so one fill is counted.
                if (p == 0 && bar == 3 && c.fillInFirst) cell(module, p, b + 28, Bass) = XmCell{49, 2, 0, 0, 0};
            }
        ScoreMarks marks = marksFor(module);
        marks.drumChannels = {Bass};
        marks.carol = {0, 1};
        marks.rowsPerBar = 32;
        DrumFigures d = drumFigures(module, marks);
        EXPECT_EQ(d.bars, 12) << c.name;
        EXPECT_EQ(d.carols, 2) << c.name;
        EXPECT_EQ(d.ownFigure, c.ownFigure) << c.name;
        EXPECT_EQ(d.phrases, 3) << c.name;
        EXPECT_EQ(d.fills, c.fills) << c.name;
        EXPECT_EQ(d.distinctFills, c.distinctFills) << c.name;
        // The flags add as 0 or 1: the shared groove, the second carol's own and the fill bar make
        // 1, 2 and 3 figures over the three cases.
        EXPECT_EQ(d.distinct, 1 + c.secondOwnGroove + c.fillInFirst) << c.name;
    }
}

}  // namespace
