// The voice update: volume and gains, the twin-voice hand-over on a note start,
// the start of a sample, the rewind, and the 32.32 step from a frequency.
#include "tests/voice/voice_fixture.h"
#include "player/output/output.h"
#include "player/sequencer/profile.h"

namespace {

struct GainCase {
    uint8_t sampleVolume;
    uint8_t samplePanning;
    uint8_t globalVolume;  // set by effect G on the note's row
    int32_t volume, left, right;
};

void PrintTo(const GainCase& c, std::ostream* out) {
    *out << "volume " << int{c.sampleVolume} << " panning " << int{c.samplePanning} << " global "
         << int{c.globalVolume};
}

// g = volume * 64 * 65536 * global * 255 / 2^35 rounded; left = (255 - pan) * g / 255,
// right = g * pan / 255, both truncated.
const GainCase gainCases[] = {
    {64, 128, 64, 128, 63, 64}, {64, 0, 64, 128, 128, 0},  {64, 255, 64, 128, 0, 128},
    {32, 128, 64, 64, 31, 32},  {64, 128, 32, 64, 31, 32}, {1, 64, 64, 2, 1, 0},
    {0, 128, 64, 0, 0, 0},      {64, 128, 0, 0, 0, 0},     {40, 200, 50, 62, 13, 48},
};

class Gains : public VoiceStageTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(Gains, VolumeAndGainsOfNoteStart) {
    const GainCase& c = GetParam();
    XmModule module = makeModule(1);
    addPattern(module, 4);
    addInstrument(module, loopedSample(c.sampleVolume, 0, 0, 32, c.samplePanning));
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, EffectGlobalVolume, c.globalVolume};
    ASSERT_NO_FATAL_FAILURE(play(module));
    runTick(song);
    const Voice& voice = voices[0];
    EXPECT_EQ(voice.volume, c.volume);
    EXPECT_EQ(voice.lastVolume, c.volume);
    EXPECT_EQ(voice.panning, c.samplePanning);
    EXPECT_EQ(voice.leftVolume, c.left * 256);
    EXPECT_EQ(voice.rightVolume, c.right * 256);
}

INSTANTIATE_TEST_SUITE_P(Voice, Gains, ::testing::ValuesIn(gainCases));

using TwinVoices = VoiceStageTest;

// Notes on channel 1 at rows 0, 1 and 2 (instruments 1, 2, 1): the first plays on
// voice 1, the second moves to voice 33, the third back to voice 1. The voice
// left behind keeps sample, position and step but gets zero gains.
TEST_F(TwinVoices, NotesAlternateBetweenTheTwoVoicesOfTheChannel) {
    XmModule module = makeModule(2);
    module.speed = 2;
    addPattern(module, 8);
    addInstrument(module, loopedSample(64, 0, 0, 32, 128));
    addInstrument(module, loopedSample(48, 0, 0, 32, 64));
    cell(module, 0, 0, 1) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 1) = {NoteD4, 2, 0, 0, 0};
    cell(module, 0, 2, 1) = {NoteE4, 1, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(play(module));
    Sample* first = song->instruments[0].samples[0];
    Sample* second = song->instruments[1].samples[0];
    Voice& own = voices[1];
    Voice& twin = voices[33];

    runTick(song);
    runTick(song);
    EXPECT_EQ(channels[1].voice, &own) << "a note on an idle voice stays there";
    EXPECT_EQ(own.sample, first);
    EXPECT_EQ(twin.sample, nullptr);
    EXPECT_EQ(channels[0].voice, &voices[0]);
    own.position = 7;  // as if the mixer had played a little of it
    uint32_t ownStep = own.step, ownFraction = own.stepFraction;

    runTick(song);
    EXPECT_EQ(channels[1].voice, &twin);
    EXPECT_EQ(twin.index, 33);
    EXPECT_EQ(twin.sample, second);
    EXPECT_EQ(twin.position, 0u);
    EXPECT_EQ(twin.volume, 96);
    EXPECT_EQ(own.index, 1);
    EXPECT_EQ(own.sample, first);
    EXPECT_EQ(own.position, 7u);
    EXPECT_EQ(own.step, ownStep);
    EXPECT_EQ(own.stepFraction, ownFraction);
    EXPECT_EQ(own.volume, 0);
    EXPECT_EQ(own.lastVolume, 0);
    EXPECT_EQ(own.fineVolume, 0);
    EXPECT_EQ(own.leftVolume, 0);
    EXPECT_EQ(own.rightVolume, 0);
    runTick(song);
    EXPECT_EQ(own.volume, 0) << "the channel no longer writes the voice it left";
    twin.position = 5;

    runTick(song);
    EXPECT_EQ(channels[1].voice, &own);
    EXPECT_EQ(own.index, 1);
    EXPECT_EQ(own.sample, first);
    EXPECT_EQ(own.position, 0u);
    EXPECT_EQ(own.volume, 128);
    EXPECT_EQ(twin.sample, second);
    EXPECT_EQ(twin.position, 5u);
    EXPECT_EQ(twin.volume, 0);
    EXPECT_EQ(twin.leftVolume, 0);
    EXPECT_EQ(twin.rightVolume, 0);
}

// The hand-over copies the whole voice, so a start offset written on the old voice
// by the note's sample-offset effect starts the new note there.
TEST_F(TwinVoices, HandOverCarriesTheStartOffset) {
    XmModule module = makeModule(1);
    module.speed = 2;
    addPattern(module, 4);
    std::vector<int16_t> frames(1024, 10);
    addInstrument(module, makeSample8(frames, XmLoop::None));
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {NoteD4, 1, 0, EffectSampleOffset, 0x02};
    ASSERT_NO_FATAL_FAILURE(play(module));
    runTick(song);
    runTick(song);
    voices[0].position = 3;
    runTick(song);
    EXPECT_EQ(channels[0].voice, &voices[32]);
    EXPECT_EQ(voices[32].position, 512u);
    EXPECT_EQ(voices[32].startOffset, 0u);
    EXPECT_EQ(voices[0].position, 3u);
}

// updateVoice on records built by hand, channel 5 driving voice 5.
class UpdateVoice : public ::testing::Test {
protected:
    Song song{};
    Sample sample{};
    Channel& channel = channels[5];
    Voice& voice = voices[5];
    void SetUp() override {
        openOutput(44100);  // the native virtual device: rate and a fresh voice table
        channel = Channel{};
        channel.voice = &voice;
        channel.volume = 64;
        channel.volEnvValue = 64;
        channel.panEnvValue = 32;
        channel.fadeoutVolume = 65536;
        song.globalVolume = 64;
        sample.length = 100;
        sample.loopStart = 10;
        sample.loopLength = 20;
    }
};

struct StepCase {
    bool linear;
    int32_t period, periodDelta;
    int32_t frequency;
    uint32_t step, fraction;
};

void PrintTo(const StepCase& c, std::ostream* out) {
    *out << (c.linear ? "linear " : "amiga ") << c.period << " + " << c.periodDelta;
}

// The step is F / 44100 in 32.32 (fraction (F mod 44100) * 2^32 / 44100), with F
// the frequency but at least 100.
const StepCase stepCases[] = {
    {true, 4608, 0, 8363, 0, 814485521},
    {true, 3840, 0, 16726, 0, 1628971042},
    {true, 7680, 0, 523, 0, 50935779},
    {true, 4608, 768, 16726, 0, 1628971042},  // a positive delta raises a linear pitch
    {true, 4608, -768, 4181, 0, 407194064},
    {true, 10752, 0, 33, 0, 9739154},  // below 100 Hz: stepped as 100
    {false, 1712, 0, 8362, 0, 814388129},
    {false, 1712, -856, 16725, 0, 1628873651},  // an Amiga delta adds to the period
    {false, 100, 0, 143170, 3, 1058646133},
    {false, 200000, 0, 71, 0, 9739154},
    {false, -1000, 0, -14317, 0, 9739154},  // negative: stepped as 100
};

class VoiceStep : public UpdateVoice, public ::testing::WithParamInterface<StepCase> {};

TEST_P(VoiceStep, FrequencyAndStep) {
    const StepCase& c = GetParam();
    song.flags = c.linear ? LinearFrequencies : 0;
    channel.period = c.period;
    channel.periodDelta = c.periodDelta;
    channel.updateFlags = Pitch;
    updateVoice(&channel, &sample, &song);
    EXPECT_EQ(voice.frequency, c.frequency);
    EXPECT_EQ(voice.step, c.step);
    EXPECT_EQ(voice.stepFraction, c.fraction);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceStep, ::testing::ValuesIn(stepCases));

TEST_F(UpdateVoice, ZeroPeriodLeavesFrequencyAndStep) {
    for (bool linear : {true, false}) {
        song.flags = linear ? LinearFrequencies : 0;
        voice.frequency = 1234;
        voice.step = 2;
        voice.stepFraction = 99;
        channel.period = 300;
        channel.periodDelta = -300;
        channel.updateFlags = Pitch | Volume;
        updateVoice(&channel, &sample, &song);
        EXPECT_EQ(voice.frequency, 1234) << (linear ? "linear" : "amiga");
        EXPECT_EQ(voice.step, 2u);
        EXPECT_EQ(voice.stepFraction, 99u);
        EXPECT_EQ(voice.volume, 128) << "the other updates still run";
    }
}

// The step of a period is remembered from one update to the next; what it
// depends on beyond the period (the frequency mode, the profile's frequency
// rule and lowest stepped frequency, the output rate) must each give their own
// result. The same periods go through every combination twice, in opposite
// orders, so a result kept for one combination and handed to another shows.
TEST_F(UpdateVoice, SamePeriodGivesEachModeProfileAndRateItsOwnStep) {
    struct Setting {
        bool linear;
        uint8_t profile;
        int32_t rate;
    };
    // Neighbours differ in one thing: the rate, the profile (for Amiga periods
    // only in the lowest stepped frequency), or the mode.
    const Setting settings[] = {{true, IntroProfile, 44100}, {true, IntroProfile, 48000},  {true, Ft2Profile, 48000},
                                {false, Ft2Profile, 48000},  {false, IntroProfile, 48000}, {false, IntroProfile, 22050},
                                {true, IntroProfile, 22050}};
    // periods whose intro linear frequencies the cases above give, and one below
    // 100 Hz in both modes
    const int32_t periods[] = {4608, 3840, 7680, 10752, 200000};
    const int count = static_cast<int>(sizeof settings / sizeof settings[0]);
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < count; k++) {
            const Setting& s = settings[pass == 0 ? k : count - 1 - k];
            openOutput(s.rate);
            song.flags = s.linear ? LinearFrequencies : 0;
            song.profile = s.profile;
            for (int32_t period : periods) {
                channel.period = period;
                channel.periodDelta = 0;
                channel.updateFlags = Pitch;
                updateVoice(&channel, &sample, &song);
                // linear: 8363 x 2^((4608 - period) / 768) for the intro, FT2's rule of
                // octave shifts for FT2; Amiga: 14317056 / period.
                const int32_t f = !s.linear                 ? 14317056 / period
                                  : s.profile == Ft2Profile ? ft2LinearFrequency(period)
                                  : period == 4608          ? 8363
                                  : period == 3840          ? 16726
                                  : period == 7680          ? 523
                                  : period == 10752         ? 33
                                                            : 0;
                const uint32_t lowest = s.profile == Ft2Profile ? 0 : 100;
                const uint32_t stepped = f < static_cast<int32_t>(lowest) ? lowest : static_cast<uint32_t>(f);
                const uint32_t rate = static_cast<uint32_t>(s.rate);
                const std::string where = std::string(s.linear ? "linear " : "amiga ") +
                                          (s.profile == Ft2Profile ? "ft2 " : "intro ") + std::to_string(s.rate) +
                                          " period " + std::to_string(period) + " pass " + std::to_string(pass);
                EXPECT_EQ(voice.frequency, f) << where;
                if (s.linear && s.profile == Ft2Profile) {
                    // FT2's rule steps from its frequency in full, not the whole hertz.
                    const double steps = ft2LinearFrequencyExact(period) / s.rate;
                    const uint32_t whole = static_cast<uint32_t>(steps);
                    EXPECT_EQ(voice.step, whole) << where;
                    EXPECT_EQ(voice.stepFraction, static_cast<uint32_t>((steps - whole) * 4294967296.0)) << where;
                    continue;
                }
                EXPECT_EQ(voice.step, stepped / rate) << where;
                EXPECT_EQ(voice.stepFraction, static_cast<uint32_t>((uint64_t(stepped % rate) << 32) / rate)) << where;
            }
        }
    }
    openOutput(44100);
}

TEST_F(UpdateVoice, StepStaysBelow256FramesPerFrame) {
    const struct {
        bool linear;
        int32_t period;
    } extremes[] = {{false, 1}, {false, 2}, {true, -30000}, {true, -100000}};
    for (const auto& e : extremes) {
        song.flags = e.linear ? LinearFrequencies : 0;
        channel.period = e.period;
        channel.updateFlags = Pitch;
        updateVoice(&channel, &sample, &song);
        EXPECT_LT(voice.step, 256u) << (e.linear ? "linear " : "amiga ") << e.period;
    }
}

// A trigger on an idle voice starts the sample at the voice's start offset, or at 0
// when that offset is at or past loopStart + loopLength (30 here, unsigned).
TEST_F(UpdateVoice, TriggerStartsSampleAtStartOffset) {
    const struct { uint32_t startOffset, position; } offsets[] = {{0, 0}, {29, 29}, {30, 0}, {99, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& o : offsets) {
        voice = Voice{};
        voice.index = 5;
        voice.startOffset = o.startOffset;
        voice.positionFraction = 77;
        voice.direction = Backward;
        voice.currentLeft = 500;
        voice.currentRight = 600;
        voice.rampFramesLeft = 9;
        channel.voice = &voice;
        channel.updateFlags = Trigger;
        updateVoice(&channel, &sample, &song);
        EXPECT_EQ(channel.voice, &voice);
        EXPECT_EQ(voice.sample, &sample);
        EXPECT_EQ(voice.position, o.position) << "start offset " << o.startOffset;
        EXPECT_EQ(voice.positionFraction, 0u);
        EXPECT_EQ(voice.direction, Forward);
        EXPECT_EQ(voice.startOffset, 0u);
        EXPECT_EQ(voice.currentLeft, 0);
        EXPECT_EQ(voice.currentRight, 0);
        EXPECT_EQ(voice.rampFramesLeft, 0);
    }
    EXPECT_EQ(voices[37].sample, nullptr) << "no hand-over from an idle voice";
}

// Voices 32..63 hand over to their twin below.
TEST_F(UpdateVoice, TriggerOnUpperVoiceMovesToLowerTwin) {
    Sample old{};
    Voice& upper = voices[40];
    upper.sample = &old;
    upper.position = 11;
    upper.volume = upper.lastVolume = 90;
    upper.fineVolume = upper.leftVolume = upper.rightVolume = 90 * 256;
    channel.voice = &upper;
    channel.updateFlags = Trigger;
    updateVoice(&channel, &sample, &song);
    EXPECT_EQ(channel.voice, &voices[8]);
    EXPECT_EQ(voices[8].index, 8);
    EXPECT_EQ(voices[8].sample, &sample);
    EXPECT_EQ(voices[8].volume, 90) << "copied from the old voice; no Volume update asked";
    EXPECT_EQ(upper.sample, &old);
    EXPECT_EQ(upper.position, 11u);
    EXPECT_EQ(upper.volume, 0);
    EXPECT_EQ(upper.rightVolume, 0);
}

TEST_F(UpdateVoice, RewindGoesBackToFrameZeroWithoutStarting) {
    Sample playing{};
    voice.sample = &playing;
    voice.position = 50;
    voice.positionFraction = 123;
    voice.startOffset = 256;
    channel.updateFlags = Rewind;
    updateVoice(&channel, &sample, &song);
    EXPECT_EQ(voice.position, 0u);
    EXPECT_EQ(voice.positionFraction, 0u);
    EXPECT_EQ(voice.startOffset, 0u);
    EXPECT_EQ(voice.sample, &playing);
    EXPECT_EQ(channel.voice, &voice);
}

// The Volume step uses the voice's panning from before this tick; the Panning step
// then recomputes both gains from the new panning.
TEST_F(UpdateVoice, VolumeUsesOldPanningThenPanningRecomputesGains) {
    voice.panning = 0;
    channel.panning = 255;
    channel.updateFlags = Volume;
    updateVoice(&channel, &sample, &song);
    EXPECT_EQ(voice.leftVolume, 128 * 256);
    EXPECT_EQ(voice.rightVolume, 0);
    channel.updateFlags = Volume | Panning;
    updateVoice(&channel, &sample, &song);
    EXPECT_EQ(voice.panning, 255);
    EXPECT_EQ(voice.leftVolume, 0);
    EXPECT_EQ(voice.rightVolume, 128 * 256);
}

}  // namespace
