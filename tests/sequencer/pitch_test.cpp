// Pitch effects: arpeggio, portamentos, tone portamento, vibrato, and the
// deterministic sines and powers underneath them.
#include <cmath>

#include "player/sequencer/internal.h"
#include "tests/sequencer/playback.h"

namespace {

// Checks how effects move channel 0's pitch, comparing its period or periodDelta tick by tick with
// written-out lists. The fixture loads a column of cells into a one-channel module, then steps the
// sequencer and reads one Channel field after each step. Derived fixtures add a gtest parameter,
// so a table entry supplies both cells and expected numbers. Ticks run on from call to call, which
// lets a test skip rows with runTicks before it records. The closing tests call the sine, power
// and period functions directly, without a song.
class PitchTest : public SongTest {
protected:
    // One channel, speed 6; row r of pattern 0 gets cells[r].
    void play(std::vector<XmCell> cells, uint16_t flags = LinearFrequencies) {
        XmModule module = simpleModule(1, 8);
        // With LinearFrequencies a semitone is 64 period units; flags of 0 select Amiga periods,
        // where it shrinks as the note rises.
        module.flags = flags;
        for (size_t r = 0; r < cells.size(); r++) cell(module, 0, static_cast<int>(r), 0) = cells[r];
        start(module);
    }
    // Channel 0's field after each of the next `ticks` ticks.
    std::vector<int32_t> trace(int ticks, int32_t Channel::*field) {
        std::vector<int32_t> values;
        for (int i = 0; i < ticks; i++) {
            sequencerTick(song);
            // Read after the tick has run, so in a fresh song element 0 belongs to the row tick
            // and, at speed 6, element 6 to the next row's.
            values.push_back(channels[0].*field);
        }
        return values;
    }
};

TEST_F(PitchTest, ArpeggioPlaysBaseThenBothOffsets) {
    play({{NoteC4, 1, 0, EffectArpeggio, 0x37}});
    // Base, high nibble and low nibble take turns, so six ticks show the cycle twice. At 64 units
    // a semitone, 0x37 gives 3 * 64 = 192 and 7 * 64 = 448.
    EXPECT_EQ(trace(6, &Channel::periodDelta), (std::vector<int32_t>{0, 192, 448, 0, 192, 448}));
    // The arpeggio stays in periodDelta; the period keeps the note's own 7680 - 48 * 64 = 4608.
    EXPECT_EQ(channels[0].period, 4608);
}

TEST_F(PitchTest, AmigaArpeggioRaisesByTheNotesPeriodDifference) {
    play({{NoteC4, 1, 0, EffectArpeggio, 0x37}}, 0);
    std::vector<int32_t> deltas = trace(3, &Channel::periodDelta);
    EXPECT_EQ(channels[0].period, 1712);
    EXPECT_EQ(deltas, (std::vector<int32_t>{0, amigaPeriod(51, 0) - 1712, amigaPeriod(55, 0) - 1712}));
    // Pins the sign separately from the lookup above: a higher note has a smaller Amiga period, so
    // the delta is negative.
    EXPECT_LT(deltas[1], 0);
}

struct AmigaArpeggioCase {
    const char* name;
    uint8_t note;  // as the cell stores it
    int8_t finetune;
    // Counted from 0, one less than the cell's note: cell 96 is 95 here, and the offset of 7
    // reaches 102.
    int32_t realNote;
};

// The offsets come from the periods of realNote + 3 and + 7 with the sample's
// finetune, above the 96 notes too.
const AmigaArpeggioCase amigaArpeggioCases[] = {
    {"finetune 64 at C-4", NoteC4, 64, 48},
    {"finetune minus 100 at C-4", NoteC4, -100, 48},
    {"B-7 reaches past the last note", 96, 0, 95},
};

class AmigaArpeggioTest : public PitchTest, public ::testing::WithParamInterface<AmigaArpeggioCase> {};

TEST_P(AmigaArpeggioTest, OffsetsUseTheSampleFinetune) {
    const AmigaArpeggioCase& c = GetParam();
    XmModule module = simpleModule(1, 8);
    module.flags = 0;
    // Has to be set before start loads the module, so this test cannot go through play.
    module.instruments[0].samples[0].finetune = c.finetune;
    cell(module, 0, 0, 0) = {c.note, 1, 0, EffectArpeggio, 0x37};
    start(module);
    std::vector<int32_t> deltas = trace(3, &Channel::periodDelta);
    // Base and offsets must use the same finetune. At finetune 0 an offset that ignored it would
    // still pass, so the first two table entries carry this check.
    int32_t base = amigaPeriod(c.realNote, c.finetune);
    EXPECT_EQ(channels[0].period, base) << c.name;
    EXPECT_EQ(deltas, (std::vector<int32_t>{0, amigaPeriod(c.realNote + 3, c.finetune) - base,
                                            amigaPeriod(c.realNote + 7, c.finetune) - base}))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Arpeggio, AmigaArpeggioTest, ::testing::ValuesIn(amigaArpeggioCases),
                         caseName<AmigaArpeggioCase>);

TEST_F(PitchTest, ArpeggioZeroLeavesPitchAlone) {
    play({{NoteC4, 1, 0, EffectArpeggio, 0x00}});
    EXPECT_EQ(trace(3, &Channel::periodDelta), (std::vector<int32_t>{0, 0, 0}));
}

struct SlideCase {
    const char* name;
    uint16_t flags;
    std::vector<XmCell> cells;
    // Has to equal periods.size(), since the traced vector is compared whole. A row lasts six
    // ticks, so 13 ends on the third row's row tick.
    int ticks;
    std::vector<int32_t> periods;  // after each tick
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const SlideCase& c, std::ostream* out) { *out << c.name; }

// Plain portamento moves by 4 units per parameter step on the ticks after the row tick: note 96
// starts at 7680 - 95 * 64 = 1600, 0xFF takes off 1020 to leave 580, and the next step is held at
// 56. Fine portamento moves once, on the row tick, also times 4; extra-fine uses the bare digit,
// so 0x13 turns 4608 into 4605. Tone portamento clips at its target: 0x05 goes from 4548 to 4544,
// not 4528.
const SlideCase slideCases[] = {
    {"portamento up stops at 56", LinearFrequencies, {{96, 1, 0, EffectPortamentoUp, 0xFF}}, 3, {1600, 580, 56}},
    {"portamento up stops at 56 in Amiga mode", 0, {{96, 1, 0, EffectPortamentoUp, 0x80}}, 3, {113, 56, 56}},
    {"portamento down has no limit", LinearFrequencies, {{1, 1, 0, EffectPortamentoDown, 0xFF}}, 3, {7680, 8700, 9720}},
    {"portamento 00 repeats the last speed",
     LinearFrequencies,
     {{NoteC4, 1, 0, EffectPortamentoUp, 0x02}, {0, 0, 0, EffectPortamentoUp, 0x00}},
     8,
     {4608, 4600, 4592, 4584, 4576, 4568, 4568, 4560}},
    {"fine portamento moves once on the row tick, 0 repeats",
     LinearFrequencies,
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedFinePortamentoUp, 3)},
      {0, 0, 0, EffectExtended, extendedParameter(ExtendedFinePortamentoUp, 0)},
      {0, 0, 0, EffectExtended, extendedParameter(ExtendedFinePortamentoDown, 1)}},
     13,
     {4596, 4596, 4596, 4596, 4596, 4596, 4584, 4584, 4584, 4584, 4584, 4584, 4588}},
    {"fine portamento down 0 repeats the last down, which an up leaves alone",
     LinearFrequencies,
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedFinePortamentoDown, 3)},
      {0, 0, 0, EffectExtended, extendedParameter(ExtendedFinePortamentoUp, 1)},
      {0, 0, 0, EffectExtended, extendedParameter(ExtendedFinePortamentoDown, 0)}},
     13,
     {4620, 4620, 4620, 4620, 4620, 4620, 4616, 4616, 4616, 4616, 4616, 4616, 4628}},
    {"extra-fine portamento down 0 repeats the last down, which an up leaves alone",
     LinearFrequencies,
     {{NoteC4, 1, 0, EffectExtraFinePortamento, 0x23},
      {0, 0, 0, EffectExtraFinePortamento, 0x11},
      {0, 0, 0, EffectExtraFinePortamento, 0x20}},
     13,
     {4611, 4611, 4611, 4611, 4611, 4611, 4610, 4610, 4610, 4610, 4610, 4610, 4613}},
    {"extra-fine portamento moves by single units",
     LinearFrequencies,
     {{NoteC4, 1, 0, EffectExtraFinePortamento, 0x13},
      {0, 0, 0, EffectExtraFinePortamento, 0x10},
      {0, 0, 0, EffectExtraFinePortamento, 0x25}},
     13,
     {4605, 4605, 4605, 4605, 4605, 4605, 4602, 4602, 4602, 4602, 4602, 4602, 4607}},
    {"tone portamento slides to the note without passing it",
     LinearFrequencies,
     {{NoteC4, 1, 0, 0, 0}, {NoteC4 + 1, 0, 0, EffectTonePortamento, 0x05}},
     11,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4588, 4568, 4548, 4544}},
    {"tone portamento down to a lower note stops exactly at the target",
     LinearFrequencies,
     {{NoteC5, 1, 0, 0, 0}, {NoteC4, 0, 0, EffectTonePortamento, 0xFF}},
     9,
     {3840, 3840, 3840, 3840, 3840, 3840, 3840, 4608, 4608}},
    {"tone portamento 00 continues with the last speed, a new note retargets",
     LinearFrequencies,
     {{NoteC4, 1, 0, 0, 0},
      {NoteC4 + 12, 0, 0, EffectTonePortamento, 0x40},
      {0, 0, 0, EffectTonePortamento, 0x00},
      {NoteC4, 0, 0, EffectTonePortamento, 0x00}},
     21,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4352, 4096, 3840, 3840,
      3840, 3840, 3840, 3840, 3840, 3840, 3840, 3840, 4096, 4352}},
    {"tone portamento with volume slide keeps the speed of the last tone portamento",
     LinearFrequencies,
     {{NoteC4, 1, 0, 0, 0}, {NoteC5, 0, 0, EffectTonePortamento, 0x04}, {0, 0, 0, EffectTonePortamentoSlide, 0x0F}},
     15,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4592, 4576, 4560, 4544, 4528, 4528, 4512, 4496}},
    {"volume-column F0 keeps the speed of the last tone portamento",
     LinearFrequencies,
     {{NoteC4, 1, 0, 0, 0}, {NoteC5, 0, 0, EffectTonePortamento, 0x04}, {0, 0, 0xF0, 0, 0}},
     15,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4592, 4576, 4560, 4544, 4528, 4528, 4512, 4496}},
    {"volume-column tone portamento slides on later ticks",
     LinearFrequencies,
     {{NoteC4, 1, 0, 0, 0}, {NoteC4 + 12, 0, 0xF1, 0, 0}, {0, 0, 0xF0, 0, 0}},
     14,
     {4608, 4608, 4608, 4608, 4608, 4608, 3840, 3840, 3840, 3840, 3840, 3840, 3840, 3840}},
    {"volume-column tone portamento without a note slides to the last note",
     LinearFrequencies,
     {{NoteC4, 1, 0, 0, 0}, {0, 0, 0, EffectPortamentoUp, 0x40}, {0, 0, 0xF1, 0, 0}},
     14,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4352, 4096, 3840, 3584, 3328, 3328, 3392}},
};

class SlideTest : public PitchTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideTest, PeriodsPerTick) {
    const SlideCase& c = GetParam();
    play(c.cells, c.flags);
    EXPECT_EQ(trace(c.ticks, &Channel::period), c.periods) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Portamento, SlideTest, ::testing::ValuesIn(slideCases), caseName<SlideCase>);

TEST_F(PitchTest, TonePortamentoChangesTargetWithoutRestartingTheSample) {
    play({{NoteC4, 1, 0, 0, 0}, {NoteC4 + 12, 1, 0, EffectTonePortamento, 0x08}});
    runTicks(song, 6);
    Voice* voice = channels[0].voice;
    // An arbitrary mark that a restarted sample would not keep. The voice pointer is compared too,
    // since a channel can change to another voice.
    voice->position = 20;
    runTicks(song, 1);
    EXPECT_EQ(channels[0].voice, voice);
    EXPECT_EQ(voice->position, 20u);
    EXPECT_EQ(channels[0].updateFlags & Trigger, 0);
    // The row tick sets the new note's period as the target, 7680 - 60 * 64 = 3840, before a slide
    // step has run.
    EXPECT_EQ(channels[0].portaTarget, 3840);
    EXPECT_EQ(channels[0].notePeriod, 3840);
    EXPECT_EQ(channels[0].realNote, 60);
    EXPECT_EQ(channels[0].note, 48);  // the cell's note does not become the channel's note
}

struct VibratoCase {
    const char* name;
    std::vector<XmCell> cells;
    std::vector<int32_t> deltas;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const VibratoCase& c, std::ostream* out) { *out << c.name; }

// Speed 8, depth 15: the phase advances after each later tick.
const VibratoCase vibratoCases[] = {
    {"sine", {{NoteC4, 1, 0, EffectVibrato, 0x8F}}, {0, 0, -84, -120, -84, 0}},
    {"ramp",
     {{NoteC4, 1, 0x00, EffectExtended, extendedParameter(ExtendedVibratoWaveform, 1)}, {0, 0, 0, EffectVibrato, 0x8F}},
     {0, 0, -28, -60, -88, 116}},
    {"waveform 2 is a square",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedVibratoWaveform, 2)}, {0, 0, 0, EffectVibrato, 0x8F}},
     {-116, -116, -116, -116, -116, 116}},
    {"waveform 3 is a square too",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedVibratoWaveform, 3)}, {0, 0, 0, EffectVibrato, 0x8F}},
     {-116, -116, -116, -116, -116, 116}},
    {"volume-column vibrato", {{NoteC4, 1, 0xA8, 0, 0}, {0, 0, 0xBF, 0, 0}}, {0, 0, -84, -120, -84, 0}},
    // Both columns advance the phase (speed 1); the effect's delta uses the
    // volume column's depth 4, not its own 8.
    {"volume-column depth wins on later ticks",
     {{NoteC4, 1, VolumeColumnVibrato | 4, EffectVibrato, 0x18}},
     {0, 0, -8, -12, -20, -24}},
};

class VibratoTest : public PitchTest, public ::testing::WithParamInterface<VibratoCase> {};

// In the sine case phase 8 reads 181 from modulatorSine: 181 * 15 / 128 is 21, times 4 is 84.
// Phase 16 reads 256, which gives 30 and 120. The first tick after the row tick still shows phase
// 0, because the phase advances after the delta is taken. Four steps of 8 bring the phase to 32,
// half a turn, where the ramp and the squares change sign.
TEST_P(VibratoTest, PeriodDeltaOfTheLastRow) {
    const VibratoCase& c = GetParam();
    play(c.cells);
    runTicks(song, 6 * static_cast<int>(c.cells.size() - 1));
    // With vibrato in both columns the phase moves by 2 a tick, and the effect reads it after the
    // volume column's step: 1, 3, 5, 7, 9. Phase 3 reads 74, 74 * 4 / 128 is 2, and the delta is
    // -8.
    EXPECT_EQ(trace(6, &Channel::periodDelta), c.deltas) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Waveforms, VibratoTest, ::testing::ValuesIn(vibratoCases), caseName<VibratoCase>);

struct PhaseResetCase {
    const char* name;
    std::vector<XmCell> cells;  // the third row gives the new note
    int32_t vibratoPosition, tremoloPosition;
};

// The five later ticks of the second row advance the phase by 4: 20 unless the new note's
// instrument resets it.
const PhaseResetCase phaseResetCases[] = {
    {"vibrato control 3 resets the phase on a new instrument",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedVibratoWaveform, 3)},
      {0, 0, 0, EffectVibrato, 0x48},
      {NoteC4, 1, 0, 0, 0}},
     0,
     0},
    {"vibrato control 7 keeps the phase",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedVibratoWaveform, 7)},
      {0, 0, 0, EffectVibrato, 0x48},
      {NoteC4, 1, 0, 0, 0}},
     20,
     0},
    {"a note without an instrument keeps the vibrato phase",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedVibratoWaveform, 0)},
      {0, 0, 0, EffectVibrato, 0x48},
      {NoteC4, 0, 0, 0, 0}},
     20,
     0},
    {"tremolo control 3 resets the phase on a new instrument",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedTremoloWaveform, 3)},
      {0, 0, 0, EffectTremolo, 0x48},
      {NoteC4, 1, 0, 0, 0}},
     0,
     0},
    {"tremolo control 7 keeps the phase",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedTremoloWaveform, 7)},
      {0, 0, 0, EffectTremolo, 0x48},
      {NoteC4, 1, 0, 0, 0}},
     0,
     20},
};

class PhaseResetTest : public PitchTest, public ::testing::WithParamInterface<PhaseResetCase> {};

// Control values 3 and 7 differ in bit 2. With it clear, a note with an instrument sets the phase
// back to 0; with it set, the phase is kept.
TEST_P(PhaseResetTest, PhaseAfterTheNewNote) {
    const PhaseResetCase& c = GetParam();
    play(c.cells);
    // Two whole rows and the row tick of the third, where the new note is read.
    runTicks(song, 6 + 6 + 1);
    EXPECT_EQ(channels[0].vibratoPosition, c.vibratoPosition) << c.name;
    EXPECT_EQ(channels[0].tremoloPosition, c.tremoloPosition) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Waveforms, PhaseResetTest, ::testing::ValuesIn(phaseResetCases), caseName<PhaseResetCase>);

TEST(Sines, TablesAgreeWithTheLibraryWhereItsLastBitsCannotMatter) {
    for (int p = -32; p < 32; p++) {
        // The angle grows by about pi / 32 per position, so 64 positions make a full turn. fabs
        // drops the sign, as modulatorSine gives a magnitude: 8 and -8 both expect 181.
        double exact = std::fabs(std::sin(p * 2 * static_cast<double>(0.049087375f)) * 256);
        EXPECT_EQ(modulatorSine(p), static_cast<int32_t>(std::nearbyint(exact))) << p;
    }
    for (int p = 0; p < 256; p++) {
        double exact = std::sin(p * 0.02454368770122528) * 64;
        EXPECT_EQ(autoVibratoSine(p), static_cast<int32_t>(std::nearbyint(exact))) << p;
    }
}

TEST(Power, TwoToTheYWithinAnUlp) {
    const double exponents[] = {0.0, 1.0, -1.0, 0.25, 0.5, -0.5, 0.4999, 3.7, -7.3, 11.0000000278, 20.5};
    for (double y : exponents) {
        double result = static_cast<double>(power(2.0, y));
        double expected = std::exp2(y);
        // The allowed error scales with the result: 2 to the power -51 of the expected value.
        EXPECT_LE(std::fabs(result - expected), std::ldexp(std::fabs(expected), -51)) << y;
    }
    // Powers of two have an exact double form, so whole exponents must match exactly; the loop's
    // tolerance would let a last-bit error through.
    EXPECT_EQ(static_cast<double>(power(2.0, 7.0)), 128.0);
    EXPECT_EQ(static_cast<double>(power(2.0, -3.0)), 0.125);
}

// Finetune moves in 128ths of the gap to the neighbouring note's period. Above note 48 that gap is
// 96, so 64 gives 1712 - 48 = 1664. Note 0 has no lower neighbour, so -128 adds the gap to note 1
// instead: 27392 - 25855 = 1537, which makes 28929.
TEST(AmigaPeriod, TableAndFinetune) {
    struct {
        int32_t note, finetune, period;
    } cases[] = {{0, 0, 27392},
                 {48, 0, 1712},
                 {60, 0, 856},
                 {48, 127, 1617},
                 {48, 64, 1664},
                 {48, -128, 1814},
                 {0, -128, 27392 + (27392 - 25855)}};
    for (auto c : cases) EXPECT_EQ(amigaPeriod(c.note, c.finetune), c.period) << c.note << " " << c.finetune;
}

}  // namespace
