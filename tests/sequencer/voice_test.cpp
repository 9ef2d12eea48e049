// The voice a played note leaves: gains, panning, frequency and 32.32 step.
#include "tests/sequencer/playback.h"

namespace {

// left and right are whole gain units; the voice holds them times 256. step and stepFraction are
// the whole and fractional frames moved per output frame.
struct VoiceCase {
    const char* name;
    uint16_t flags;
    XmCell cell;
    int8_t relativeNote;
    int32_t volume, left, right, frequency;
    uint32_t step, stepFraction;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const VoiceCase& c, std::ostream* out) { *out << c.name; }

// Centre is panning 128 of 255, so the gains differ slightly: at volume 128 the left is 127 * 128
// / 255 = 63 and the right 128 * 128 / 255 = 64. The step is frequency / 44100 in 32.32 form:
// 66904 / 44100 is about 1.517, hence step 1 and the rest in stepFraction.
const VoiceCase voiceCases[] = {
    {"linear C-4 at full volume, centred", 1, {NoteC4, 1, 0, 0, 0}, 0, 128, 63, 64, 8363, 0, 814485521},
    {"relative note 12 doubles the frequency", 1, {NoteC4, 1, 0, 0, 0}, 12, 128, 63, 64, 16726, 0, 1628971042},
    {"period 7680", 1, {1, 1, 0, 0, 0}, 0, 128, 63, 64, 523, 0, 50935779},
    {"Amiga C-4", 0, {NoteC4, 1, 0, 0, 0}, 0, 128, 63, 64, 8362, 0, 814388129},
    {"full left", 1, {NoteC4, 1, 0, EffectSetPanning, 0x00}, 0, 128, 128, 0, 8363, 0, 814485521},
    {"volume 80 from set volume", 1, {NoteC4, 1, 0, EffectSetVolume, 0x50}, 0, 159, 79, 79, 8363, 0, 814485521},
    {"three octaves up steps past one frame", 1, {NoteC4 + 36, 1, 0, 0, 0}, 0, 128, 63, 64, 66904, 1, 2220916875u},
};

class VoiceTest : public SongTest, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(VoiceTest, RowTickSetsTheVoice) {
    const VoiceCase& c = GetParam();
    XmModule module = makeModule(1);
    module.flags = c.flags;
    addPattern(module, 4);
    addInstrument(module, loopedSample(64, c.relativeNote));
    cell(module, 0, 0, 0) = c.cell;
    start(module);
    runTicks(song, 1);
    // Taken after the tick, since the channel's voice pointer can change when a note starts.
    const Voice& voice = *channels[0].voice;
    EXPECT_EQ(voice.volume, c.volume);
    EXPECT_EQ(voice.leftVolume, c.left * 256);
    EXPECT_EQ(voice.rightVolume, c.right * 256);
    EXPECT_EQ(voice.frequency, c.frequency);
    EXPECT_EQ(voice.step, c.step);
    EXPECT_EQ(voice.stepFraction, c.stepFraction);
    // Sequencer ticks alone do not move the voice through its sample, so it still stands at the
    // start.
    EXPECT_EQ(voice.position, 0u);
    EXPECT_EQ(voice.direction, Forward);
}

INSTANTIATE_TEST_SUITE_P(Notes, VoiceTest, ::testing::ValuesIn(voiceCases), caseName<VoiceCase>);

struct VolumeRowCase {
    const char* name;
    uint8_t panning;  // effect 8 with the note
    int32_t volume, left, right;
};

// A set volume 0x20 on a row without a note updates the volume alone, so the
// gains come from the volume step with the voice's panning as it stands.
const VolumeRowCase volumeRowCases[] = {
    {"full right gives the right gain the whole volume", 0xFF, 64, 0, 64},
    {"full left gives the left gain the whole volume", 0x00, 64, 64, 0},
    {"centre", 0x80, 64, 31, 32},
};

class VolumeRowTest : public SongTest, public ::testing::WithParamInterface<VolumeRowCase> {};

TEST_P(VolumeRowTest, GainsFromTheVoicePanning) {
    const VolumeRowCase& c = GetParam();
    XmModule module = simpleModule(1, 4);
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, EffectSetPanning, c.panning};
    cell(module, 0, 1, 0) = {0, 0, 0, EffectSetVolume, 0x20};
    start(module);
    // Row 0 lasts 6 ticks at the default speed, so the seventh is the row tick of row 1, where the
    // volume is set.
    runTicks(song, 7);
    const Voice& voice = *channels[0].voice;
    // Guards the premise of the test: with the panning update pending, the gains could come from
    // there instead of from the volume step.
    EXPECT_EQ(channels[0].updateFlags & Panning, 0) << c.name;
    EXPECT_EQ(voice.panning, c.panning) << c.name;
    EXPECT_EQ(voice.volume, c.volume) << c.name;
    EXPECT_EQ(voice.leftVolume, c.left * 256) << c.name;
    EXPECT_EQ(voice.rightVolume, c.right * 256) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Notes, VolumeRowTest, ::testing::ValuesIn(volumeRowCases), caseName<VolumeRowCase>);

// The envelope counts from its middle, 32, and its swing is scaled by the distance to the nearer
// edge. Panning 64 with 48 gives 64 + 16 * 64 / 32 = 96. At 0 and 255 there is no room, so nothing
// moves; 128 with 64 would reach 256 and is held at 255.
TEST(UpdateVoice, PanningEnvelopeSwingsByTheDistanceFromTheEdge) {
    struct {
        int32_t panning, envelope, expected;
    } cases[] = {{128, 64, 255}, {128, 0, 0}, {128, 40, 160}, {0, 64, 0}, {255, 0, 255}, {64, 48, 96}};
    for (auto c : cases) {
        Song song = {};
        Voice voice = {};
        // Set by hand because the volume step is not flagged, and the gains are computed from what
        // the voice already holds.
        voice.volume = 100;
        voice.fineVolume = 100 * 256;
        Channel channel = {};
        channel.voice = &voice;
        channel.panning = c.panning;
        channel.panEnvValue = c.envelope;
        channel.updateFlags = Panning;
        updateVoice(&channel, &emptySample, &song);
        EXPECT_EQ(voice.panning, c.expected) << c.panning << " " << c.envelope;
        // The division rounds down before the scaling by 256, and the order matters: for 160 the
        // left gain is 95 * 100 / 255 = 37, then 37 * 256 = 9472.
        EXPECT_EQ(voice.leftVolume, (255 - c.expected) * 100 / 255 * 256);
        EXPECT_EQ(voice.rightVolume, 100 * c.expected / 255 * 256);
    }
}

TEST(UpdateVoice, ZeroPeriodKeepsTheStep) {
    Song song = {};
    Voice voice = {};
    voice.step = 3;
    voice.stepFraction = 77;
    voice.frequency = 1234;
    Channel channel = {};
    channel.voice = &voice;
    channel.period = 64;
    // Period and delta cancel to 0, which cannot serve as the divisor of an Amiga frequency. The
    // voice keeps its old pitch, yet the flag is still cleared, so the update is not tried again.
    channel.periodDelta = -64;
    channel.updateFlags = Pitch;
    updateVoice(&channel, &emptySample, &song);
    EXPECT_EQ(voice.step, 3u);
    EXPECT_EQ(voice.stepFraction, 77u);
    EXPECT_EQ(voice.frequency, 1234);
    EXPECT_EQ(channel.updateFlags & Pitch, 0);
}

TEST(UpdateVoice, StartOffsetPastTheNewSampleStartsAtZero) {
    Song song = {};
    Sample sample = {};
    sample.loopStart = 10;
    sample.loopLength = 20;
    Voice voice = {};
    // The sample ends at 10 + 20 = 30, so offset 30 is the first one outside it and 29, used
    // below, the last one inside.
    voice.startOffset = 30;
    voice.position = 99;
    Channel channel = {};
    channel.voice = &voice;
    channel.updateFlags = Trigger;
    updateVoice(&channel, &sample, &song);
    EXPECT_EQ(voice.sample, &sample);
    EXPECT_EQ(voice.position, 0u);
    // Cleared so that the second call finds the voice without this sample; Trigger is not set
    // again by the test.
    voice.sample = nullptr;
    voice.startOffset = 29;
    updateVoice(&channel, &sample, &song);
    EXPECT_EQ(voice.position, 29u);
    // The offset is used up by the start, so it cannot carry over to a later note.
    EXPECT_EQ(voice.startOffset, 0u);
}

}  // namespace
