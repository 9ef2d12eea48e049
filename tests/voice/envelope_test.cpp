// Volume and panning envelopes and the fade-out, as they reach the channel and
// its voice tick by tick.
#include <cmath>
#include <string>
#include "tests/voice/voice_fixture.h"

namespace {

struct VolumeEnvelopeCase {
    std::string name;
    std::vector<XmEnvelopePoint> points;
    uint8_t type;
    uint8_t sustainPoint, loopStart, loopEnd;
    int speed;
    int keyOffRow;                // -1: none
    std::vector<int32_t> values;  // volEnvValue after ticks 0, 1, 2, ...
};

void PrintTo(const VolumeEnvelopeCase& c, std::ostream* out) { *out << c.name; }

const VolumeEnvelopeCase volumeEnvelopeCases[] = {
    {"FallsBySlopeThenStops",
     {{0, 64}, {10, 0}},
     EnvelopeOn,
     0,
     0,
     0,
     31,
     -1,
     {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0, 0}},
    // Held at point 1 from tick 10; the key-off on tick 16 releases it, and point 2
    // (10 envelope ticks further) is reached on tick 26.
    {"SustainHoldsUntilKeyOff",
     {{0, 64}, {10, 32}, {20, 0}},
     EnvelopeOn | EnvelopeSustain,
     1,
     0,
     0,
     16,
     1,
     {64, 60, 57, 54, 51, 48, 44, 41, 38, 35, 32, 32, 32, 32, 32, 32, 32, 28, 25, 22, 19, 16, 12, 9, 6, 3, 0, 0}},
    {"LoopJumpsBackOnReachingLoopEnd",
     {{0, 64}, {4, 32}, {8, 48}, {12, 16}, {16, 0}},
     EnvelopeOn | EnvelopeLoop,
     0,
     1,
     3,
     31,
     -1,
     {64, 56, 48, 40, 32, 36, 40, 44, 48, 40, 32, 24, 32, 36, 40, 44, 48, 40, 32, 24, 32, 36}},
    {"LoopOfOnePointDoesNotHold",
     {{0, 64}, {4, 32}, {8, 0}},
     EnvelopeOn | EnvelopeLoop,
     0,
     1,
     1,
     31,
     -1,
     {64, 56, 48, 40, 32, 24, 16, 8, 0, 0, 0}},
    // The loop end is checked before the last point, so this envelope never ends.
    {"LoopEndingAtTheLastPointLoopsForEver",
     {{0, 64}, {4, 32}, {8, 0}},
     EnvelopeOn | EnvelopeLoop,
     0,
     1,
     2,
     31,
     -1,
     {64, 56, 48, 40, 32, 24, 16, 8, 32, 24, 16, 8, 32, 24}},
    // A key-off releases a sustain but leaves a loop going (no fade-out here).
    {"LoopGoesOnAfterKeyOff",
     {{0, 64}, {4, 32}, {8, 0}},
     EnvelopeOn | EnvelopeLoop,
     0,
     1,
     2,
     4,
     1,
     {64, 56, 48, 40, 32, 24, 16, 8, 32, 24, 16, 8, 32, 24}},
    {"SustainWithoutSustainBitDoesNotHold",
     {{0, 64}, {4, 32}, {8, 0}},
     EnvelopeOn,
     1,
     0,
     0,
     31,
     -1,
     {64, 56, 48, 40, 32, 24, 16, 8, 0, 0}},
    // Point 2 lies before point 1 and can never be reached: the envelope ends at
    // point 1 instead of sloping on past full volume.
    {"BackwardsXEndsAtLastRisingPoint", {{0, 0}, {10, 64}, {5, 0}}, EnvelopeOn, 0, 0, 0, 31, -1, {0,  6,  12, 19, 25,
                                                                                                  31, 38, 44, 51, 57,
                                                                                                  64, 64, 64, 64, 64,
                                                                                                  64, 64, 64, 64, 64,
                                                                                                  64, 64, 64, 64, 64,
                                                                                                  64, 64, 64, 64, 64,
                                                                                                  64, 64}},
};

class VolumeEnvelope : public VoiceStageTest, public ::testing::WithParamInterface<VolumeEnvelopeCase> {};

TEST_P(VolumeEnvelope, ValuePerTick) {
    const VolumeEnvelopeCase& c = GetParam();
    XmModule module = oneChannelModule(c.speed, 4);
    XmEnvelope& envelope = module.instruments[0].volumeEnvelope;
    for (size_t i = 0; i < c.points.size(); i++) envelope.points[i] = c.points[i];
    envelope.pointCount = static_cast<uint8_t>(c.points.size());
    envelope.type = c.type;
    envelope.sustainPoint = c.sustainPoint;
    envelope.loopStart = c.loopStart;
    envelope.loopEnd = c.loopEnd;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    if (c.keyOffRow >= 0) cell(module, 0, c.keyOffRow, 0).note = KeyOff;
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> values = record(static_cast<int>(c.values.size()), [] { return channels[0].volEnvValue; });
    EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(Voice, VolumeEnvelope, ::testing::ValuesIn(volumeEnvelopeCases),
                         [](const auto& info) { return info.param.name; });

using EnvelopeStage = VoiceStageTest;

// Once the last point is reached the envelope is no longer stepped: its tick
// counter stays at the last point's x and the done flag is set.
TEST_F(EnvelopeStage, FinishedEnvelopeIsNotStepped) {
    XmModule module = oneChannelModule(31, 4);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {10, 0}});
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> done = record(14, [] { return int32_t{channels[0].volEnvDone}; });
    EXPECT_EQ(done, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(channels[0].volEnvTick, 10);
    EXPECT_EQ(voices[0].volume, 0);
}

// The voice volume follows the envelope: (64 * value * 65536 * 64) * 255 / 2^35.
TEST_F(EnvelopeStage, VoiceVolumeFollowsEnvelope) {
    XmModule module = oneChannelModule(31, 4);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {10, 0}});
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> volumes = record(11, [] { return voices[0].volume; });
    // 255/128 times 64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, rounded.
    EXPECT_EQ(volumes, (std::vector<int32_t>{128, 114, 102, 88, 76, 64, 50, 38, 24, 12, 0}));
}

// Fade-out 4096 (the module stores half of it): 65536 / 4096 = 16 ticks, the
// key-off's row tick being the first of them.
TEST_F(EnvelopeStage, FadeOutReachesZeroOnSixteenthTick) {
    XmModule module = oneChannelModule(3, 16);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {100, 64}});
    module.instruments[0].fadeout = 2048;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0).note = KeyOff;
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> fade = record(3, [] { return channels[0].fadeoutVolume; });
    EXPECT_EQ(fade, (std::vector<int32_t>{65536, 65536, 65536}));
    std::vector<int32_t> volumes;
    fade.clear();
    for (int tick = 1; tick <= 18; tick++) {
        runTick(song);
        fade.push_back(channels[0].fadeoutVolume);
        volumes.push_back(voices[0].volume);
    }
    for (int tick = 1; tick <= 18; tick++) {
        int32_t expected = tick >= 16 ? 0 : 65536 - 4096 * tick;
        EXPECT_EQ(fade[tick - 1], expected) << "tick " << tick << " counting the key-off's";
    }
    EXPECT_EQ(volumes[14], 8) << "15th tick: fade 4096 gives 255/32, rounded";
    EXPECT_EQ(volumes[15], 0);
    EXPECT_EQ(volumes[17], 0);
}

// Without a volume envelope a key-off silences the channel on its own tick.
TEST_F(EnvelopeStage, KeyOffWithoutEnvelopeSilencesAtOnce) {
    XmModule module = oneChannelModule(3, 16);
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0).note = KeyOff;
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> volumes = record(5, [] { return voices[0].volume; });
    EXPECT_EQ(volumes, (std::vector<int32_t>{128, 128, 128, 0, 0}));
    EXPECT_EQ(channels[0].volEnvValue, 0);
}

// A panning envelope (0, 0) -> (8, 64) on a centred channel moves the voice across
// the whole range, one step per tick: 128 + (value - 32) * 4, limited to 255.
TEST_F(EnvelopeStage, PanningEnvelopeStepsEveryTick) {
    XmModule module = oneChannelModule(31, 4);
    setEnvelope(module.instruments[0].panningEnvelope, {{0, 0}, {8, 64}});
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> panning = record(10, [] { return voices[0].panning; });
    EXPECT_EQ(panning, (std::vector<int32_t>{0, 32, 64, 96, 128, 160, 192, 224, 255, 255}));
    EXPECT_EQ(voices[0].leftVolume, 0);
    EXPECT_EQ(voices[0].rightVolume, 128 * 256);
}

// A panning envelope loops like the volume envelope: from point 2 back to point 0.
TEST_F(EnvelopeStage, PanningEnvelopeLoops) {
    XmModule module = oneChannelModule(31, 4);
    XmEnvelope& envelope = module.instruments[0].panningEnvelope;
    setEnvelope(envelope, {{0, 32}, {2, 64}, {4, 0}});
    envelope.type |= EnvelopeLoop;
    envelope.loopStart = 0;
    envelope.loopEnd = 2;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> values = record(10, [] { return channels[0].panEnvValue; });
    EXPECT_EQ(values, (std::vector<int32_t>{32, 48, 64, 32, 32, 48, 64, 32, 32, 48}));
    EXPECT_EQ(voices[0].panning, 192);
}

// Once the volume envelope has ended, only the fade-out asks for the volume: the
// voice still follows it on the later ticks (fade-out 4096 per tick, speed 3).
TEST_F(EnvelopeStage, FadeOutReachesTheVoiceAfterTheEnvelopeEnds) {
    XmModule module = oneChannelModule(3, 16);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {2, 64}});
    module.instruments[0].fadeout = 2048;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0).note = KeyOff;
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> volumes = record(7, [] { return voices[0].volume; });
    EXPECT_EQ(channels[0].volEnvDone, 1);
    // 127.5 x (16 - k) / 16 rounded, k = ticks since the key-off counting its own.
    EXPECT_EQ(volumes, (std::vector<int32_t>{128, 128, 128, 120, 112, 104, 96}));
}

// A new note with its instrument (row 2) restarts what the old note ended: the
// finished envelope (0, 64) -> (2, 32), the key-off and the fade-out (4096 a tick).
TEST_F(EnvelopeStage, NewInstrumentRestartsEnvelopeAndRelease) {
    XmModule module = oneChannelModule(4, 4);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {2, 32}});
    module.instruments[0].fadeout = 2048;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0).note = KeyOff;
    cell(module, 0, 2, 0) = {NoteC4, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    std::vector<int32_t> volumes = record(11, [] { return channels[0].voice->volume; });
    EXPECT_EQ(volumes, (std::vector<int32_t>{128, 96, 64, 64, 60, 56, 52, 48, 128, 96, 64}));
    EXPECT_EQ(channels[0].keyReleased, 0);
    EXPECT_EQ(channels[0].fadeoutVolume, 65536);
}

struct PanningEnvelopeCase {
    uint8_t samplePanning;
    uint16_t envelopeValue;
    int32_t panning;  // the voice's panning that results
};

void PrintTo(const PanningEnvelopeCase& c, std::ostream* out) {
    *out << "panning " << int{c.samplePanning} << " envelope " << c.envelopeValue;
}

// q = panning + (env - 32) * ((128 - |panning - 128|) / 32), the division first,
// limited to 0..255.
const PanningEnvelopeCase panningEnvelopeCases[] = {
    {128, 32, 128}, {128, 64, 255}, {128, 0, 0},    {128, 40, 160}, {0, 64, 0},
    {255, 0, 255},  {64, 64, 128},  {100, 64, 196}, {200, 0, 168},  {160, 0, 64},
};

class PanningEnvelope : public VoiceStageTest, public ::testing::WithParamInterface<PanningEnvelopeCase> {};

TEST_P(PanningEnvelope, MovesVoicePanningAndGains) {
    const PanningEnvelopeCase& c = GetParam();
    XmModule module = makeModule(1);
    addPattern(module, 4);
    addInstrument(module, loopedSample(64, 0, 0, 32, c.samplePanning));
    setEnvelope(module.instruments[0].panningEnvelope, {{0, c.envelopeValue}, {10, c.envelopeValue}});
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    runTick(song);
    EXPECT_EQ(channels[0].panEnvValue, c.envelopeValue);
    EXPECT_EQ(channels[0].panning, c.samplePanning) << "the channel's own panning is not changed";
    const Voice& voice = voices[0];
    EXPECT_EQ(voice.panning, c.panning);
    EXPECT_EQ(voice.lastPanning, c.panning);
    EXPECT_EQ(voice.leftVolume, (255 - c.panning) * 128 / 255 * 256);
    EXPECT_EQ(voice.rightVolume, 128 * c.panning / 255 * 256);
}

INSTANTIATE_TEST_SUITE_P(Voice, PanningEnvelope, ::testing::ValuesIn(panningEnvelopeCases));

}  // namespace
