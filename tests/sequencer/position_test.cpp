// Song position: row and order advance, restart, position jump, pattern break
// and pattern loop, as the (order, row) that each row tick at speed 1 leaves.
// A pattern loop that jumps back leaves the loop start row minus one.
#include "tests/sequencer/playback.h"

namespace {

// Builds small two-channel modules and compares the (order, row) pairs that jumps, breaks and
// loops produce with a written-out list. positionModule lays out patterns and orders, effect fills
// single cells, and a table entry pairs a builder with the positions it must yield. The test loads
// the built module and collects one position per tick. Where a case must tell order 0 from the
// restart position, the restart position is set to 1.
XmCell effect(uint8_t type, uint8_t parameter) { return {0, 0, 0, type, parameter}; }

// Two channels, speed 1, patterns of the given row counts, played in `orders`.
XmModule positionModule(std::vector<int> rows, std::vector<uint8_t> orders) {
    XmModule module = makeModule(2);
    // Makes each tick a row tick, which is why the test can pass expected.size() as its number of
    // ticks.
    module.speed = 1;
    for (int count : rows) addPattern(module, count);
    module.orders = orders;
    return module;
}

struct PositionCase {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this plain pointer, and a
    // module is built when its test runs, not while the table is set up.
    XmModule (*build)();
    std::vector<Position> expected;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }

const PositionCase positionCases[] = {
    {"last row of the last order continues at the restart position",
     [] {
         XmModule module = positionModule({2, 2}, {0, 1});
         module.restartPosition = 1;
         return module;
     },
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}}},
    {"a jump past the song length goes to order 0, not the restart position",
     [] {
         XmModule module = positionModule({2, 2}, {0, 1});
         module.restartPosition = 1;
         cell(module, 1, 0, 0) = effect(EffectPositionJump, 0x07);
         return module;
     },
     {{0, 0}, {0, 1}, {1, 0}, {0, 0}}},
    {"a jump to exactly the song length goes to order 0, not the restart position",
     [] {
         XmModule module = positionModule({2, 2}, {0, 1});
         module.restartPosition = 1;
         // Two orders are numbered 0 and 1, so 2 is the smallest target past the end.
         cell(module, 1, 0, 0) = effect(EffectPositionJump, 0x02);
         return module;
     },
     {{0, 0}, {0, 1}, {1, 0}, {0, 0}}},
    {"a break to row 64 starts the next pattern at row 0",
     [] {
         XmModule module = positionModule({2, 16}, {0, 1});
         cell(module, 0, 0, 1) = effect(EffectPatternBreak, 0x64);
         return module;
     },
     {{0, 0}, {1, 0}, {1, 1}}},
    {"a break to row 64 wraps to row 0 even where the next pattern has row 64",
     [] {
         // Row 64 exists in this 80-row pattern, so the wrap to 0 comes from a limit on the
         // parameter, not from the pattern's length.
         XmModule module = positionModule({2, 80}, {0, 1});
         cell(module, 0, 0, 1) = effect(EffectPatternBreak, 0x64);
         return module;
     },
     {{0, 0}, {1, 0}, {1, 1}}},
    {"a break to row 63 of a longer pattern goes there",
     [] {
         XmModule module = positionModule({2, 80}, {0, 1});
         cell(module, 0, 0, 1) = effect(EffectPatternBreak, 0x63);
         return module;
     },
     {{0, 0}, {1, 63}, {1, 64}}},
    {"a break's parameter is decimal: 0x12 is row 12",
     [] {
         XmModule module = positionModule({2, 16}, {0, 1});
         // High digit times 10 plus low digit: 1 * 10 + 2 = 12. Read as hex it would be 18, past
         // the 16 rows.
         cell(module, 0, 0, 0) = effect(EffectPatternBreak, 0x12);
         return module;
     },
     {{0, 0}, {1, 12}, {1, 13}}},
    {"a break after a jump on a lower channel keeps the jump's order",
     [] {
         XmModule module = positionModule({2, 2, 8}, {0, 1, 2});
         cell(module, 0, 0, 0) = effect(EffectPositionJump, 0x02);
         // The lower channel acts first: its jump has chosen order 2, and the break then sets row
         // 5 without touching that order.
         cell(module, 0, 0, 1) = effect(EffectPatternBreak, 0x05);
         return module;
     },
     {{0, 0}, {2, 5}, {2, 6}}},
    {"a jump on a higher channel overrides the break's order and row",
     [] {
         XmModule module = positionModule({2, 2, 8}, {0, 1, 2});
         cell(module, 0, 0, 0) = effect(EffectPatternBreak, 0x05);
         // Acting second, the jump sets the row back to 0, so the break's row 5 is lost.
         cell(module, 0, 0, 1) = effect(EffectPositionJump, 0x02);
         return module;
     },
     {{0, 0}, {2, 0}, {2, 1}}},
    {"a break in the last order goes to order 0",
     [] {
         XmModule module = positionModule({2, 2}, {0, 1});
         module.restartPosition = 1;
         cell(module, 1, 0, 0) = effect(EffectPatternBreak, 0x01);
         return module;
     },
     {{0, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}}},
    {"E62 after E60 plays the rows between three times",
     [] {
         XmModule module = positionModule({4}, {0});
         cell(module, 0, 1, 0) = effect(EffectExtended, extendedParameter(ExtendedPatternLoop, 0));
         // Row 2 jumps back twice. A jump leaves row 0, one before the start row 1, and the next
         // tick steps on to row 1, so the third and fifth pairs are {0, 0}.
         cell(module, 0, 2, 0) = effect(EffectExtended, extendedParameter(ExtendedPatternLoop, 2));
         return module;
     },
     {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 0}}},
    {"the loop can run again once it has finished",
     [] {
         XmModule module = positionModule({3}, {0});
         // No cell sets a loop start here, so the loop goes back to row 0, and one less is the -1
         // in the list.
         cell(module, 0, 1, 1) = effect(EffectExtended, extendedParameter(ExtendedPatternLoop, 1));
         return module;
     },
     {{0, 0}, {0, -1}, {0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, -1}, {0, 0}, {0, 1}, {0, 2}}},
    {"a break in the loop's end row wins over the loop",
     [] {
         XmModule module = positionModule({4, 4}, {0, 1});
         cell(module, 0, 1, 0) = effect(EffectExtended, extendedParameter(ExtendedPatternLoop, 0));
         cell(module, 0, 2, 0) = effect(EffectExtended, extendedParameter(ExtendedPatternLoop, 1));
         // The loop still leaves {0, 0} after row 2; the break then decides the next tick's
         // position, {1, 0}.
         cell(module, 0, 2, 1) = effect(EffectPatternBreak, 0x00);
         return module;
     },
     {{0, 0}, {0, 1}, {0, 0}, {1, 0}}},
    {"a break past the next pattern's last row plays that pattern from row 0",
     [] {
         XmModule module = positionModule({2, 4}, {0, 1});
         cell(module, 0, 0, 0) = effect(EffectPatternBreak, 0x10);
         return module;
     },
     {{0, 0}, {1, 0}, {1, 1}}},
    {"a break to the row just past the end of the next pattern plays it from row 0",
     [] {
         XmModule module = positionModule({32, 32}, {0, 1});
         // Decimal 32, the first row outside rows 0 to 31.
         cell(module, 0, 0, 0) = effect(EffectPatternBreak, 0x32);
         return module;
     },
     {{0, 0}, {1, 0}, {1, 1}}},
    {"a loop start remembered in a longer pattern ends the shorter one",
     [] {
         XmModule module = positionModule({8, 4}, {0, 1});
         cell(module, 0, 6, 0) = effect(EffectExtended, extendedParameter(ExtendedPatternLoop, 0));
         cell(module, 0, 7, 0) = effect(EffectPatternBreak, 0x00);
         // The channel still holds start row 6 from the first pattern, so the jump leaves row 5 in
         // a 4-row pattern. The next advance finds no row there and moves on from the last order
         // to {0, 0}.
         cell(module, 1, 1, 0) = effect(EffectExtended, extendedParameter(ExtendedPatternLoop, 1));
         return module;
     },
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 0}, {1, 5}, {0, 0}}},
    {"a jump to its own row repeats it for ever",
     [] {
         XmModule module = positionModule({2}, {0});
         cell(module, 0, 0, 0) = effect(EffectPositionJump, 0x00);
         return module;
     },
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
};

class PositionTest : public SongTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionTest, RowTicksVisit) {
    const PositionCase& c = GetParam();
    start(c.build());
    EXPECT_EQ(rowTickPositions(song, static_cast<int>(c.expected.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Effects, PositionTest, ::testing::ValuesIn(positionCases), caseName<PositionCase>);

}  // namespace
