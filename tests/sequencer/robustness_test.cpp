// Modules the loader accepts but that no tracker writes: notes above 96, a
// tempo of 0, runaway periods, unknown auto-vibrato types, envelopes that start
// late, out-of-range positions, and a long run over random cells.
#include <cstdint>

#include "player/song/loader.h"
#include "tests/sequencer/playback.h"
#include "player/output/output.h"

namespace {

// Drives the sequencer with extreme input and checks that steps, positions and voice numbers stay
// within their bounds. Tests on the fixture load a module, tick it and inspect the shared
// channels, voices and song. The frequency and auto-vibrato tests instead fill bare structs by
// hand and call updateVoice or applyAutoVibrato directly. A test that plays several songs releases
// one and clears the pointer before it starts the next.
class RobustnessTest : public SongTest {};

TEST_F(RobustnessTest, NotesAbove96PlayNoSample) {
    XmModule module = simpleModule(2, 4);
    cell(module, 0, 0, 0) = {200, 1, 0, 0, 0};
    // An ordinary note beside the high one shows that the empty sample comes from the note, not
    // from the module.
    cell(module, 0, 0, 1) = {NoteC4, 1, 0, 0, 0};
    start(module);
    runTicks(song, 2);
    EXPECT_EQ(channels[0].note, 199);
    EXPECT_EQ(channels[0].voice->sample, &emptySample);
    EXPECT_LT(channels[0].voice->step, 256u);
    EXPECT_EQ(channels[1].voice->sample, song->instruments[0].samples[0]);
}

TEST_F(RobustnessTest, TempoZeroPlaysAt125) {
    XmModule module = simpleModule(1, 4);
    module.bpm = 0;
    start(module);
    // 44100 * 2.5 / 125 = 882, already in place after start, before a tick has run.
    EXPECT_EQ(song->samplesPerTick, 882);
}

TEST_F(RobustnessTest, RunawayFinePortamentoKeepsTheStepBelow256) {
    XmModule module = simpleModule(1, 256);
    module.speed = 1;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedFinePortamentoUp, 15)};
    // Parameter 0 repeats the stored speed, so at speed 1 each tick takes 15 * 4 = 60 off the
    // period.
    for (int r = 1; r < 256; r++)
        cell(module, 0, r, 0) = {0, 0, 0, EffectExtended, extendedParameter(ExtendedFinePortamentoUp, 0)};
    for (uint16_t flags : {0, 1}) {
        module.flags = flags;
        start(module);
        for (int i = 0; i < 256; i++) {
            sequencerTick(song);
            ASSERT_LT(channels[0].voice->step, 256u) << "tick " << i;
            // Step and fraction form one 32.32 fixed-point number; the cast widens the step so
            // that the shift keeps its bits. The floor is 100 Hz at 44100 frames per second.
            ASSERT_GE(static_cast<uint64_t>(channels[0].voice->step) << 32 | channels[0].voice->stepFraction,
                      (100ull << 32) / 44100);
        }
        // The fine slide does not stop the period at 56: in linear mode it ends at 4608 - 15360 =
        // -10752. There a falling period raises the frequency until the cap of 255 holds it, while
        // a negative Amiga period gives a negative frequency, which the floor turns into step 0.
        EXPECT_EQ(channels[0].period, (flags ? 4608 : 1712) - 256 * 60) << flags;
        EXPECT_EQ(channels[0].voice->step, flags ? 255u : 0u) << flags;
        releaseSong(song);
        song = nullptr;
    }
}

struct FrequencyCase {
    uint16_t flags;
    int32_t period;
    int32_t frequency;
    uint32_t step;
};

TEST(FrequencyBounds, StepStaysWithin100HzAnd255FramesPerFrame) {
    // In Amiga mode the frequency is 14317056 / period: period 2 gives 7158528, and 7158528 /
    // 44100 is step 162. Period 1 would give step 324, so frequency and step are held at 255.
    const FrequencyCase cases[] = {
        {0, 1, 255 * 44100, 255},      {0, 2, 7158528, 162}, {0, -50, 14317056 / -50, 0},
        {1, -20000, 255 * 44100, 255}, {1, 7680, 523, 0},    {1, 20000, 0, 0},
    };
    openOutput(44100);
    for (const FrequencyCase& c : cases) {
        Song song = {};
        song.flags = c.flags;
        song.globalVolume = 64;
        Voice voice = {};
        Channel channel = {};
        channel.voice = &voice;
        channel.period = c.period;
        channel.updateFlags = Pitch;
        updateVoice(&channel, &emptySample, &song);
        EXPECT_EQ(voice.frequency, c.frequency) << c.period;
        EXPECT_EQ(voice.step, c.step) << c.period;
        // The lower bound acts on the step alone; the frequency keeps its low or negative value,
        // such as 0 or -286341.
        if (c.frequency < 100) {
            EXPECT_EQ(voice.stepFraction, (100ull << 32) / 44100) << c.period;
        }
    }
}

struct AutoVibratoCase {
    uint8_t type;
    int32_t position;
    int32_t delta;
};

TEST(AutoVibrato, WaveformsAndTypesWithoutOne) {
    // With depth 64 and no sweep the delta is the waveform's value at the position before it
    // advances. Types 4 and 255 give 0 but still advance and set Pitch. Rate 200 makes the
    // position wrap: 64 + 200 = 264 becomes 8.
    const AutoVibratoCase cases[] = {{0, 0, 0},     {0, 64, 64},   {0, 192, -64}, {0, 32, 45},  {1, 10, 64},
                                     {1, 200, -64}, {2, 0, 0},     {2, 127, -64}, {2, 128, 64}, {2, 255, 0},
                                     {3, 127, 63},  {3, 129, -64}, {3, 255, -1},  {4, 64, 0},   {255, 64, 0}};
    for (const AutoVibratoCase& c : cases) {
        Instrument instrument = {};
        instrument.vibratoType = c.type;
        instrument.vibratoDepth = 64;
        instrument.vibratoRate = 200;
        Channel channel = {};
        channel.autoVibratoPosition = c.position;
        applyAutoVibrato(&channel, &instrument);
        EXPECT_EQ(channel.periodDelta, c.delta) << int(c.type) << " at " << c.position;
        EXPECT_EQ(channel.updateFlags, Pitch);
        EXPECT_EQ(channel.autoVibratoPosition, (c.position + 200) % 256);
    }
}

// A square wave at rate 0 stands still, so the deltas show the sweep alone: call i, from 0, gives
// 64 * i / 10 rounded down, which is 6 at i = 1 and 64 from i = 10. The channel carries the
// sweep's progress between calls.
TEST(AutoVibrato, SweepReachesFullDepthOnTheEleventhTick) {
    Instrument instrument = {};
    instrument.vibratoType = 1;
    instrument.vibratoDepth = 64;
    instrument.vibratoSweep = 10;
    Channel channel = {};
    std::vector<int32_t> deltas;
    for (int i = 0; i < 12; i++) {
        channel.periodDelta = 0;
        applyAutoVibrato(&channel, &instrument);
        deltas.push_back(channel.periodDelta);
    }
    EXPECT_EQ(deltas, (std::vector<int32_t>{0, 6, 12, 19, 25, 32, 38, 44, 51, 57, 64, 64}));
}

TEST_F(RobustnessTest, EnvelopeStartingLateHoldsThePreviousValueUntilItsFirstPoint) {
    XmModule module = simpleModule(1, 4);
    // The first three ticks lie before the point at 3 and hold the old value; the fourth reaches
    // it and gives 48.
    setEnvelope(module.instruments[0].volumeEnvelope, {{3, 48}, {13, 48}});
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    start(module);
    std::vector<int32_t> values;
    for (int i = 0; i < 5; i++) {
        sequencerTick(song);
        values.push_back(channels[0].volEnvValue);
    }
    // Nothing ran before this note, so the held value is 0.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 0, 0, 48, 48}));
}

TEST_F(RobustnessTest, RestartPositionPastTheSongLengthRestartsAtOrder0) {
    XmModule module = makeModule(1);
    module.speed = 1;
    addPattern(module, 2);
    addPattern(module, 2);
    module.orders = {0, 1};
    start(module);
    // Set on the loaded song, so the sequencer itself has to cope with a restart position past the
    // two orders.
    song->restartPosition = 9;
    EXPECT_EQ(rowTickPositions(song, 5), (std::vector<Position>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}}));
}

TEST_F(RobustnessTest, SongLengthBeyondTheOrderTableStaysInsideIt) {
    XmModule module = makeModule(1);
    module.speed = 1;
    addPattern(module, 1);
    start(module);
    song->songLength = 300;
    int32_t highest = 0;
    // At one row per tick, 600 ticks leave room for two passes over the 256 orders.
    for (int i = 0; i < 600; i++) {
        sequencerTick(song);
        ASSERT_LT(song->order, 256);
        if (song->order > highest) highest = song->order;
    }
    EXPECT_EQ(highest, 255);
}

// Deterministic pseudo-random bytes.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so they are dropped.
        return state >> 8;
    }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
};

// The draws share one state, so adding, removing or moving one changes the later fields for the
// same seed.
XmModule randomModule(uint32_t seed) {
    Random random = {seed};
    XmModule module = makeModule(8);
    module.flags = random.byte() & 1;
    module.speed = random.byte() % 8;
    module.bpm = random.byte();
    module.orders.clear();
    for (int p = 0; p < 3; p++) addPattern(module, 1 + random.byte() % 40);
    for (int o = 0; o < 6; o++) module.orders.push_back(random.byte() % 3);
    for (int i = 0; i < 3; i++) {
        addInstrument(module, loopedSample(random.byte() % 65, static_cast<int8_t>(random.byte()),
                                           static_cast<int8_t>(random.byte())));
        XmInstrument& instrument = module.instruments.back();
        setEnvelope(instrument.volumeEnvelope, {{0, 64}, {4, 20}, {9, 50}, {30, 0}});
        instrument.volumeEnvelope.type = random.byte() & 7;
        instrument.volumeEnvelope.sustainPoint = random.byte() % 4;
        instrument.volumeEnvelope.loopStart = random.byte() % 4;
        // Drawn independently of loopStart, so a loop may end before it begins.
        instrument.volumeEnvelope.loopEnd = random.byte() % 4;
        setEnvelope(instrument.panningEnvelope, {{0, 0}, {7, 64}, {8, 32}});
        instrument.panningEnvelope.type = random.byte() & 7;
        instrument.vibratoType = random.byte() % 6;
        instrument.vibratoDepth = random.byte() % 16;
        instrument.vibratoRate = random.byte() % 64;
        instrument.vibratoSweep = random.byte();
        instrument.fadeout = random.byte() * 16;
    }
    for (XmPattern& pattern : module.patterns) {
        for (XmCell& c : pattern.cells) {
            if (random.byte() & 1) continue;
            // About one note in four takes the full byte range, up to 255; the others stay within
            // 0 to 97.
            c.note = random.byte() % 4 == 0 ? random.byte() : random.byte() % 98;
            c.instrument = random.byte() % 5;
            c.volume = random.byte();
            c.effect = random.byte() % 0x24;
            c.effectParam = random.byte();
        }
    }
    return module;
}

TEST_F(RobustnessTest, RandomCellsKeepEveryBound) {
    for (uint32_t seed = 1; seed <= 40; seed++) {
        start(randomModule(seed));
        for (int i = 0; i < 3000; i++) {
            sequencerTick(song);
            ASSERT_GE(song->samplesPerTick, 1);
            ASSERT_GE(song->order, 0);
            ASSERT_LT(song->order, song->songLength);
            for (int c = 0; c < song->channelCount; c++) {
                // Channel c may hold voice c or c + 32 and no other, so two channels cannot end up
                // on the same voice.
                int32_t index = channels[c].voice->index;
                ASSERT_TRUE(index == c || index == c + 32) << "seed " << seed << " tick " << i;
            }
            for (int v = 0; v < MixedVoiceCount; v++) ASSERT_LT(voices[v].step, 256u);
        }
        releaseSong(song);
        song = nullptr;
    }
}

}  // namespace
