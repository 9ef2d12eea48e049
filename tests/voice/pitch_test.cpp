// Periods of notes in both frequency modes, and the frequencies they play at.
#include "tests/voice/voice_fixture.h"

namespace {

struct NoteCase {
    bool linear;
    uint8_t note;  // as the cell stores it
    int8_t relativeNote, finetune;
    int32_t period, frequency;
};

void PrintTo(const NoteCase& c, std::ostream* out) {
    *out << (c.linear ? "linear" : "amiga") << " note " << int{c.note} << " relative " << int{c.relativeNote}
         << " finetune " << int{c.finetune};
}

// Linear: period 7680 - 64 * note - finetune / 2 (halving toward zero), frequency
// 8363 * 2^((4608 - period) / 768). Amiga: amigaPeriod, 14317056 / period.
const NoteCase noteCases[] = {
    {true, NoteC4, 0, 0, 4608, 8363},     {true, NoteC4, 12, 0, 3840, 16726},  {true, NoteC0, 0, 0, 7680, 523},
    {true, NoteC4, 0, -1, 4608, 8363},    {true, NoteC4, 0, 1, 4608, 8363},    {true, NoteC4, 0, -3, 4609, 8355},
    {true, NoteC4, 0, 127, 4545, 8852},   {true, NoteC4, 0, -128, 4672, 7894}, {false, NoteC4, 0, 0, 1712, 8362},
    {false, NoteC4, 0, -128, 1814, 7892}, {false, NoteC4, 12, 0, 856, 16725},  {false, NoteC4, 0, 127, 1617, 8854},
};

class NotePitch : public VoiceStageTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NotePitch, PeriodAndFrequencyOfNote) {
    const NoteCase& c = GetParam();
    XmModule module = makeModule(1);
    module.flags = c.linear ? 1 : 0;
    addPattern(module, 4);
    XmSample sample = loopedSample(64, 0, 0, 32);
    sample.relativeNote = c.relativeNote;
    sample.finetune = c.finetune;
    addInstrument(module, sample);
    cell(module, 0, 0, 0) = {c.note, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    runTick(song);
    EXPECT_EQ(channels[0].period, c.period);
    EXPECT_EQ(channels[0].notePeriod, c.period);
    EXPECT_EQ(voices[0].frequency, c.frequency);
}

INSTANTIATE_TEST_SUITE_P(Voice, NotePitch, ::testing::ValuesIn(noteCases));

struct AmigaCase {
    int32_t note, finetune, period;
};

void PrintTo(const AmigaCase& c, std::ostream* out) { *out << "note " << c.note << " finetune " << c.finetune; }

// 13.375 * 2^((132 - n) / 12) rounded, interpolated toward the note above (or, for
// a negative finetune, below) by finetune / 128, truncated; note 0 always looks up.
const AmigaCase amigaCases[] = {
    {0, 0, 27392},    {12, 0, 13696},  {48, 0, 1712},  {95, 0, 113},  {48, 127, 1617}, {48, 64, 1664},
    {48, -128, 1814}, {48, -64, 1763}, {48, -1, 1712}, {48, 1, 1712}, {48, 100, 1637}, {0, -128, 28929},
};

class AmigaPeriod : public ::testing::TestWithParam<AmigaCase> {};

TEST_P(AmigaPeriod, Value) { EXPECT_EQ(amigaPeriod(GetParam().note, GetParam().finetune), GetParam().period); }

INSTANTIATE_TEST_SUITE_P(Voice, AmigaPeriod, ::testing::ValuesIn(amigaCases));

}  // namespace
