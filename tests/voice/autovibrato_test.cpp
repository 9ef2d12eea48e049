// Instrument auto-vibrato: the sweep that fades its depth in, the four
// waveforms, the phase and the sweep counter.
#include "tests/voice/voice_fixture.h"

namespace {

using AutoVibrato = VoiceStageTest;

// Square wave at phase 0 (rate 0) is +64, depth 15: full depth is 15 * 64 >> 6 = 15,
// reached on the 11th tick of the instrument (sweep 10), counting its row tick as the
// first. A new instrument number on row 1 (tick 16) starts the sweep again.
TEST_F(AutoVibrato, SweepFadesTheDepthIn) {
    XmModule module = oneChannelModule(16, 4);
    XmInstrument& instrument = module.instruments[0];
    instrument.vibratoType = 1;
    instrument.vibratoSweep = 10;
    instrument.vibratoDepth = 15;
    instrument.vibratoRate = 0;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0).instrument = 1;
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> deltas = record(19, [] { return channels[0].periodDelta; });
    EXPECT_EQ(deltas, (std::vector<int32_t>{0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 15, 15, 15, 15, 15, 0, 1, 3}));
    EXPECT_EQ(channels[0].autoVibratoSweepTicks, 3);
}

// Square wave, depth 15, rate 64: +15 for phases 0 and 64, -15 for 128 and 192.
// The new instrument number on row 1 (tick 3) starts the phase at 0 again.
TEST_F(AutoVibrato, NewInstrumentRestartsThePhase) {
    XmModule module = oneChannelModule(3, 4);
    XmInstrument& instrument = module.instruments[0];
    instrument.vibratoType = 1;
    instrument.vibratoDepth = 15;
    instrument.vibratoRate = 64;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0).instrument = 1;
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> deltas = record(6, [] { return channels[0].periodDelta; });
    EXPECT_EQ(deltas, (std::vector<int32_t>{15, 15, -15, 15, 15, -15}));
}

// The vibrato's delta reaches the voice: linear period 4608 + 15 raises the pitch.
TEST_F(AutoVibrato, DeltaReachesTheFrequency) {
    XmModule module = oneChannelModule(16, 4);
    module.instruments[0].vibratoType = 1;
    module.instruments[0].vibratoDepth = 15;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    runTick(song);
    EXPECT_EQ(channels[0].periodDelta, 15);
    EXPECT_EQ(voices[0].frequency, 8477) << "8363 * 2^(15/768)";
    runTick(song);
    EXPECT_EQ(voices[0].frequency, 8477);
}

struct WaveCase {
    uint8_t type;
    int32_t phase;
    int32_t value;
};

void PrintTo(const WaveCase& c, std::ostream* out) { *out << "type " << int{c.type} << " phase " << c.phase; }

const WaveCase waveCases[] = {
    // sine: sin(p * pi/128) * 64, rounded
    {0, 0, 0},
    {0, 16, 24},
    {0, 32, 45},
    {0, 64, 64},
    {0, 96, 45},
    {0, 128, 0},
    {0, 160, -45},
    {0, 192, -64},
    {0, 224, -45},
    // square
    {1, 0, 64},
    {1, 127, 64},
    {1, 128, -64},
    {1, 255, -64},
    // ramp down: 0 at 0 falling to -64 at 127, 64 at 128 falling to 0 at 255
    {2, 0, 0},
    {2, 1, -1},
    {2, 64, -32},
    {2, 127, -64},
    {2, 128, 64},
    {2, 192, 32},
    {2, 255, 0},
    // ramp up: 0 at 0 rising to 63 at 127, 64 at 128, -64 at 129 rising to -1 at 255
    {3, 0, 0},
    {3, 1, 0},
    {3, 2, 1},
    {3, 127, 63},
    {3, 128, 64},
    {3, 129, -64},
    {3, 255, -1},
};

class AutoVibratoWave : public ::testing::TestWithParam<WaveCase> {};

// Depth 64 makes the delta the waveform value itself; the delta adds to what the
// tick already holds.
TEST_P(AutoVibratoWave, ValueAtPhase) {
    const WaveCase& c = GetParam();
    Instrument instrument{};
    instrument.vibratoType = c.type;
    instrument.vibratoDepth = 64;
    Channel channel{};
    channel.autoVibratoPosition = c.phase;
    channel.periodDelta = 1000;
    applyAutoVibrato(&channel, &instrument);
    EXPECT_EQ(channel.periodDelta, 1000 + c.value);
    EXPECT_TRUE(channel.updateFlags & Pitch);
}

INSTANTIATE_TEST_SUITE_P(Voice, AutoVibratoWave, ::testing::ValuesIn(waveCases));

// Depth 1 with a value of -1 gives -1 >> 6 = -1 (an arithmetic shift, not a division).
TEST(AutoVibratoShift, NegativeDeltaShiftsArithmetically) {
    Instrument instrument{};
    instrument.vibratoType = 2;
    instrument.vibratoDepth = 1;
    Channel channel{};
    channel.autoVibratoPosition = 1;
    applyAutoVibrato(&channel, &instrument);
    EXPECT_EQ(channel.periodDelta, -1);
}

TEST(AutoVibratoPhase, PhaseWrapsAndSweepCounterStops) {
    const struct {
        int32_t position;
        uint8_t rate;
        int32_t next;
        uint8_t sweep;
        int32_t sweepTicks, nextSweepTicks;
    } steps[] = {
        {0, 0, 0, 0, 0, 0},       {250, 10, 4, 3, 3, 3}, {245, 10, 255, 3, 2, 3},
        {100, 255, 99, 10, 0, 1}, {0, 17, 17, 0, 0, 0},
    };
    for (const auto& s : steps) {
        Instrument instrument{};
        instrument.vibratoType = 0;
        instrument.vibratoRate = s.rate;
        instrument.vibratoSweep = s.sweep;
        instrument.vibratoDepth = 0;
        Channel channel{};
        channel.autoVibratoPosition = s.position;
        channel.autoVibratoSweepTicks = s.sweepTicks;
        applyAutoVibrato(&channel, &instrument);
        EXPECT_EQ(channel.autoVibratoPosition, s.next) << s.position << " + " << int{s.rate};
        EXPECT_EQ(channel.autoVibratoSweepTicks, s.nextSweepTicks);
        EXPECT_EQ(channel.periodDelta, 0) << "depth 0 adds nothing";
        EXPECT_TRUE(channel.updateFlags & Pitch) << "depth 0 still asks for the pitch";
    }
}

}  // namespace
