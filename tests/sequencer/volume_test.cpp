// Volume and panning effects: slides, set volume, global volume, tremolo,
// tremor, note cut, the volume column, multi-retrigger volume codes.
#include "player/sequencer/internal.h"
#include "tests/sequencer/playback.h"

namespace {

// Entry i of volumes belongs to row i / 6 and tick i % 6, so seven entries cover row 0 and the row
// tick of row 1. The length of volumes also decides how many ticks are run, and a case may stop in
// the middle of a row.
struct VolumeCase {
    const char* name;
    std::vector<XmCell> cells;     // rows of channel 0, speed 6
    std::vector<int32_t> volumes;  // volume + volumeDelta after each tick
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

// Entry 0 of each row is the row tick. A plain volume slide first shows on entry 1: 0x1F goes 32,
// 33 and on to 37, with the low F ignored. Tremor 0x12 gives 1 + 1 ticks on and 2 + 1 off, so tick
// 5 sounds again; after the restart in row 1 ticks 6 and 7 both sound, where an unbroken cycle
// would be silent on tick 7. Tremolo 0x84 on 32 adds 0, 11, 16, 11 and 0 over ticks 1 to 5.
const VolumeCase volumeCases[] = {
    {"slide up: x wins when both nibbles are set",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectVolumeSlide, 0x1F}},
     {32, 33, 34, 35, 36, 37}},
    {"slide down: x = 0 lowers by y",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectVolumeSlide, 0x0F}},
     {32, 17, 2, 0, 0, 0}},
    {"slide 00 repeats the last slide",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectVolumeSlide, 0x20}, {0, 0, 0, EffectVolumeSlide, 0x00}},
     {32, 34, 36, 38, 40, 42, 42, 44}},
    {"slides stop at 64", {{NoteC4, 1, 0, EffectVolumeSlide, 0xF0}}, {64, 64, 64}},
    {"set volume 0x50 gives 80", {{NoteC4, 1, 0, EffectSetVolume, 0x50}}, {80, 80}},
    {"volume column sets 0..64", {{NoteC4, 1, 0x50, 0, 0}, {0, 0, 0x10, 0, 0}}, {64, 64, 64, 64, 64, 64, 0}},
    {"volume column 0x6x slides on every tick",
     {{NoteC4, 1, 0x30, 0, 0}, {0, 0, 0x65, 0, 0}},
     {32, 32, 32, 32, 32, 32, 27, 22, 17, 12, 7, 2}},
    {"volume column 0x7x slides on every tick",
     {{NoteC4, 1, 0x30, 0, 0}, {0, 0, 0x75, 0, 0}},
     {32, 32, 32, 32, 32, 32, 37, 42, 47, 52, 57, 62}},
    {"volume column 0x8x and 0x9x act on the row tick only",
     {{NoteC4, 1, 0x30, 0, 0}, {0, 0, 0x85, 0, 0}, {0, 0, 0x93, 0, 0}},
     {32, 32, 32, 32, 32, 32, 27, 27, 27, 27, 27, 27, 30, 30}},
    {"volume bytes 0x51..0x5F do nothing",
     {{NoteC4, 1, 0x30, 0, 0}, {0, 0, 0x55, 0, 0}},
     {32, 32, 32, 32, 32, 32, 32, 32}},
    // +5 is cut at 64 before the slide takes 10 off; the other order would give 59.
    {"the volume column acts before the effect",
     {{NoteC4, 1, VolumeColumnSlideUp | 5, EffectVolumeSlide, 0x0A}},
     {64, 54, 49, 44, 39, 34}},
    {"tone portamento with slide lowers the volume and shares the slide memory",
     {{NoteC4, 1, 0x30, 0, 0}, {0, 0, 0, EffectTonePortamentoSlide, 0x02}, {0, 0, 0, EffectVolumeSlide, 0x00}},
     {32, 32, 32, 32, 32, 32, 32, 30, 28, 26, 24, 22, 22, 20}},
    {"vibrato with slide raises the volume and shares the slide memory",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectVibratoSlide, 0x20}, {0, 0, 0, EffectVolumeSlide, 0x00}},
     {32, 34, 36, 38, 40, 42, 42, 44}},
    {"volume column 0x8x stops at 0", {{NoteC4, 1, 0x15, 0, 0}, {0, 0, 0x8F, 0, 0}}, {5, 5, 5, 5, 5, 5, 0}},
    {"volume column 0x9x stops at 64", {{NoteC4, 1, 0x4E, 0, 0}, {0, 0, 0x9F, 0, 0}}, {62, 62, 62, 62, 62, 62, 64}},
    {"fine slides stop at 64 and at 0",
     {{NoteC4, 1, VolumeColumnSetVolume + 62, EffectExtended, extendedParameter(ExtendedFineVolumeUp, 15)},
      {0, 0, VolumeColumnSetVolume + 5, EffectExtended, extendedParameter(ExtendedFineVolumeDown, 15)}},
     {64, 64, 64, 64, 64, 64, 0}},
    {"fine slides act once, 0 repeats the shared parameter",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectExtended, extendedParameter(ExtendedFineVolumeUp, 4)},
      {0, 0, 0, EffectExtended, extendedParameter(ExtendedFineVolumeDown, 0)},
      {0, 0, 0, EffectExtended, extendedParameter(ExtendedFineVolumeUp, 0)}},
     {36, 36, 36, 36, 36, 36, 32, 32, 32, 32, 32, 32, 36}},
    {"note cut EC2 silences on tick 2",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedNoteCut, 2)}},
     {64, 64, 0, 0, 0, 0}},
    {"note cut EC0 does nothing",
     {{NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedNoteCut, 0)}},
     {64, 64, 64, 64, 64, 64}},
    {"tremor 1/1: two ticks on, two off",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectTremor, 0x11}},
     {32, 32, 0, 0, 32, 32}},
    {"a new instrument restarts the tremor, T00 keeps its times",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectTremor, 0x12},
      {0, 1, VolumeColumnSetVolume + 32, EffectTremor, 0x00}},
     {32, 32, 0, 0, 0, 32, 32, 32, 0, 0, 0, 32}},
    {"tremolo raises first, the next row keeps what it reached",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectTremolo, 0x84}, {0, 0, 0, 0, 0}},
     {32, 32, 43, 48, 43, 32, 32}},
    {"a new row after tremolo starts from the offset it last reached",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectTremolo, 0x48}, {0, 0, 0, 0, 0}},
     {32, 32, 44, 54, 61, 64, 64, 64}},
    {"tremolo never goes above 64",
     {{NoteC4, 1, VolumeColumnSetVolume + 60, EffectTremolo, 0x8F}},
     {60, 60, 64, 64, 64, 60}},
    {"tremolo never goes below 0",
     {{NoteC4, 1, VolumeColumnSetVolume + 4, EffectTremolo, 0x8F}, {0, 0, 0, EffectTremolo, 0x00}},
     {4, 4, 46, 64, 46, 4, 4, 0, 0}},
    {"tremolo waveform 3 is a sine",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectExtended, extendedParameter(ExtendedTremoloWaveform, 3)},
      {0, 0, 0, EffectTremolo, 0x84}},
     {32, 32, 32, 32, 32, 32, 32, 32, 43, 48, 43, 32}},
    {"tremolo waveform 2 is a square",
     {{NoteC4, 1, VolumeColumnSetVolume + 32, EffectExtended, extendedParameter(ExtendedTremoloWaveform, 2)},
      {0, 0, 0, EffectTremolo, 0x84}},
     {32, 32, 32, 32, 32, 32, 32, 47, 47, 47, 47, 17}},
};

class VolumeTest : public SongTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTest, VolumePerTick) {
    const VolumeCase& c = GetParam();
    // The lambda reads the state after each tick. It adds volumeDelta because an effect that keeps
    // its change there would look idle if volume alone were read. It can do without a capture
    // because channels does not belong to one fixture object.
    EXPECT_EQ(perTick(c.cells, c.volumes.size(), [] { return channels[0].volume + channels[0].volumeDelta; }),
              c.volumes)
        << c.name;
}

// The last argument makes the test names. gtest wants them unique within the suite, so a new case
// needs a name that stays distinct from the others after caseName has turned it into an
// identifier.
INSTANTIATE_TEST_SUITE_P(Effects, VolumeTest, ::testing::ValuesIn(volumeCases), caseName<VolumeCase>);

class GlobalVolumeTest : public SongTest {};

// Each row lasts six ticks, and the run lengths below are chosen to stop just after a row tick,
// where a set volume shows, or at the end of a row, where a slide has made its five steps.
TEST_F(GlobalVolumeTest, SetIsCappedAndTwoSlidesInARowBothApply) {
    XmModule module = simpleModule(2, 4);
    // 0x50 is 80, above the limit of 64, so the first check sees the cap and not the parameter.
    cell(module, 0, 0, 0) = {0, 0, 0, EffectGlobalVolume, 0x50};
    cell(module, 0, 1, 0) = {0, 0, 0, EffectGlobalVolume, 0x20};
    cell(module, 0, 2, 0) = {0, 0, 0, EffectGlobalVolumeSlide, 0x01};
    // The memory belongs to the song and not to the channel. Channel 1 never had a slide of its
    // own, yet it lowers by 1 as channel 0 does, which makes 2 per tick.
    cell(module, 0, 2, 1) = {0, 0, 0, EffectGlobalVolumeSlide, 0x00};  // repeats the song's remembered slide
    cell(module, 0, 3, 0) = {0, 0, 0, EffectGlobalVolumeSlide, 0x30};
    start(module);
    runTicks(song, 1);
    EXPECT_EQ(song->globalVolume, 64);
    runTicks(song, 6);
    EXPECT_EQ(song->globalVolume, 32);
    // Five ticks finish row 1, one is the row tick of row 2, where the slides do not act yet, and
    // five more slide: 32 - 2 * 5 = 22.
    runTicks(song, 6 + 5);
    EXPECT_EQ(song->globalVolume, 32 - 2 * 5);
    // The row tick of row 3 changes nothing, then five ticks add 3 each: 22 + 15 = 37.
    runTicks(song, 1 + 5);
    EXPECT_EQ(song->globalVolume, 22 + 3 * 5);
    EXPECT_EQ(song->globalVolumeSlide, 0x30);
}

// The slide itself asks no channel for a new volume: voices keep their gains
// until their own next volume update, here the row tick of row 1.
TEST_F(GlobalVolumeTest, SlideReachesVoicesAtTheirNextVolumeUpdate) {
    XmModule module = simpleModule(2, 4);
    // The global volume drops by 10 on ticks 1 to 5, from 64 to 14. Channel 1 plays the same note
    // without an effect, so the test shows the delay on the sliding channel and on an idle one.
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, EffectGlobalVolumeSlide, 0x0A};
    cell(module, 0, 0, 1) = {NoteC4, 1, 0, 0, 0};
    start(module);
    for (int tick = 0; tick < 6; tick++) {
        sequencerTick(song);
        // A note at volume 64 under global volume 64 has a voice volume of 128, twice the global
        // volume. It must stay there although the global volume has already moved.
        EXPECT_EQ(channels[0].voice->volume, 128) << "tick " << tick;
        EXPECT_EQ(channels[1].voice->volume, 128) << "tick " << tick;
    }
    EXPECT_EQ(song->globalVolume, 14);
    // This is the row tick of row 1, which has empty cells. Both voices now take up the global
    // volume of 14, and 2 * 14 gives 28.
    sequencerTick(song);
    EXPECT_EQ(channels[0].voice->volume, 28);
    EXPECT_EQ(channels[1].voice->volume, 28);
}

struct GlobalSlideCase {
    const char* name;
    std::vector<XmCell> cells;           // rows of channel 0, speed 6
    std::vector<int32_t> globalVolumes;  // after each tick of the second row
};

// The first entry of each list is the row tick, which still shows the value set in row 0. From 60
// the slide gives 62, 64 and then stays; from 4 it gives 1 and then 0, not -2.
const GlobalSlideCase globalSlideCases[] = {
    {"slide up stops at 64",
     {{0, 0, 0, EffectGlobalVolume, 0x3C}, {0, 0, 0, EffectGlobalVolumeSlide, 0x20}},
     {60, 62, 64, 64, 64, 64}},
    {"slide down stops at 0",
     {{0, 0, 0, EffectGlobalVolume, 0x04}, {0, 0, 0, EffectGlobalVolumeSlide, 0x03}},
     {4, 1, 0, 0, 0, 0}},
};

class GlobalSlideTest : public SongTest, public ::testing::WithParamInterface<GlobalSlideCase> {};

TEST_P(GlobalSlideTest, GlobalVolumePerTick) {
    const GlobalSlideCase& c = GetParam();
    XmModule module = simpleModule(1, 4);
    for (size_t r = 0; r < c.cells.size(); r++) cell(module, 0, static_cast<int>(r), 0) = c.cells[r];
    start(module);
    // All six ticks of row 0 are passed over, so the next tick is the row tick of row 1 and lines
    // up with entry 0 of the expected list.
    runTicks(song, 6);
    std::vector<int32_t> globalVolumes;
    for (size_t i = 0; i < c.globalVolumes.size(); i++) {
        sequencerTick(song);
        globalVolumes.push_back(song->globalVolume);
    }
    EXPECT_EQ(globalVolumes, c.globalVolumes) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, GlobalSlideTest, ::testing::ValuesIn(globalSlideCases), caseName<GlobalSlideCase>);

// Two suites share this type. PanningTest compares pannings with the channel's value and
// VoicePanningTest with the voice's value, so a case must be put in the table of the suite it is
// meant for.
struct PanningCase {
    const char* name;
    std::vector<XmCell> cells;
    // The values are signed because the volume-column slide to the left goes below 0: from 0 with
    // 0xD3 it reaches -3 and -6.
    std::vector<int32_t> pannings;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const PanningCase& c, std::ostream* out) { *out << c.name; }

// A four-bit panning is multiplied by 16, so 15 gives 240 and never 255, and 0xC4 gives 64. The
// slide effect skips the row tick: entry 6 still reads 240 before 248. The volume-column slides
// also act on the row tick, so 0xD2 takes 64 to 62 on entry 6 and to 52 by the end of the row.
const PanningCase panningCases[] = {
    {"set panning",
     {{NoteC4, 1, 0, EffectSetPanning, 0x40}, {0, 0, 0, EffectExtended, extendedParameter(ExtendedSetPanning, 15)}},
     {64, 64, 64, 64, 64, 64, 240}},
    {"panning slide right stops at 255, 00 repeats",
     {{NoteC4, 1, 0, EffectSetPanning, 0xF0}, {0, 0, 0, EffectPanningSlide, 0x80}, {0, 0, 0, EffectPanningSlide, 0x00}},
     {240, 240, 240, 240, 240, 240, 240, 248, 255, 255, 255, 255, 255, 255}},
    {"panning slide left stops at 0",
     {{NoteC4, 1, 0, EffectSetPanning, 0x08}, {0, 0, 0, EffectPanningSlide, 0x05}},
     {8, 8, 8, 8, 8, 8, 8, 3, 0}},
    {"volume column panning",
     {{NoteC4, 1, 0xC4, 0, 0}, {0, 0, 0xD2, 0, 0}, {0, 0, 0xE1, 0, 0}},
     {64, 64, 64, 64, 64, 64, 62, 60, 58, 56, 54, 52, 53, 54}},
    {"volume-column panning slides have no limit",
     {{NoteC4, 1, 0xC0, 0, 0}, {0, 0, 0xD3, 0, 0}},
     {0, 0, 0, 0, 0, 0, -3, -6}},
};

class PanningTest : public SongTest, public ::testing::WithParamInterface<PanningCase> {};

TEST_P(PanningTest, PanningPerTick) {
    const PanningCase& c = GetParam();
    EXPECT_EQ(perTick(c.cells, c.pannings.size(), [] { return channels[0].panning; }), c.pannings) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, PanningTest, ::testing::ValuesIn(panningCases), caseName<PanningCase>);

// Rows after the note carry no instrument, so only the effect's own update
// brings its panning to the voice.
const PanningCase voicePanningCases[] = {
    {"set panning on a row without a note",
     {{NoteC4, 1, 0, 0, 0}, {0, 0, 0, EffectSetPanning, 0x40}},
     {128, 128, 128, 128, 128, 128, 64}},
    {"extended set panning on a row without a note",
     {{NoteC4, 1, 0, 0, 0}, {0, 0, 0, EffectExtended, extendedParameter(ExtendedSetPanning, 4)}},
     {128, 128, 128, 128, 128, 128, 64}},
    {"volume-column panning on a row without a note",
     {{NoteC4, 1, 0, 0, 0}, {0, 0, 0xC4, 0, 0}},
     {128, 128, 128, 128, 128, 128, 64}},
    {"panning slide on later ticks",
     {{NoteC4, 1, 0, EffectSetPanning, 0x80}, {0, 0, 0, EffectPanningSlide, 0x40}},
     {128, 128, 128, 128, 128, 128, 128, 132, 136}},
    {"volume-column panning slide on later ticks",
     {{NoteC4, 1, 0, EffectSetPanning, 0x80}, {0, 0, 0xD2, 0, 0}},
     {128, 128, 128, 128, 128, 128, 126, 124, 122}},
};

class VoicePanningTest : public SongTest, public ::testing::WithParamInterface<PanningCase> {};

// Reading the voice catches an effect that changes the channel's panning but does not pass it on.
// The same effect could still satisfy PanningTest, which looks at the channel alone.
TEST_P(VoicePanningTest, VoicePanningPerTick) {
    const PanningCase& c = GetParam();
    EXPECT_EQ(perTick(c.cells, c.pannings.size(), [] { return channels[0].voice->panning; }), c.pannings) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, VoicePanningTest, ::testing::ValuesIn(voicePanningCases), caseName<PanningCase>);

TEST(MultiRetrigger, VolumeCodes) {
    // From 32, codes 1 to 5 take off 1, 2, 4, 8 and 16, and codes 9 to 13 add the same amounts.
    // Code 6 leaves two thirds, cut down to 21, code 7 halves, code 14 gives one and a half times
    // and code 15 doubles. Codes 0 and 8 return the volume unchanged.
    const int32_t expected[16] = {32, 31, 30, 28, 24, 16, 21, 16, 32, 33, 34, 36, 40, 48, 48, 64};
    for (uint8_t code = 0; code < 16; code++) EXPECT_EQ(retriggerVolume(32, code), expected[code]) << int(code);
    // 3 - 16 would be -13 and 2 * 50 would be 100, so these two calls check the limits at 0 and 64
    // that the table does not go past.
    EXPECT_EQ(retriggerVolume(3, 5), 0);
    EXPECT_EQ(retriggerVolume(50, 15), 64);
}

class RetriggerTest : public SongTest {};

// Restarts fall on the ticks of a row that the interval divides, but the row tick only triggers
// for the note itself. With interval 2 row 1 restarts on its ticks 2 and 4, which are entries 8
// and 10, and entry 6 stays 0.
TEST_F(RetriggerTest, MultiRetriggerRestartsEveryIntervalAndChangesVolume) {
    XmModule module = simpleModule(1, 4);
    cell(module, 0, 0, 0) = {NoteC4, 1, VolumeColumnSetVolume + 32, EffectMultiRetrigger, 0xA2};  // +2 every 2 ticks
    cell(module, 0, 1, 0) = {0, 0, 0, EffectMultiRetrigger, 0x00};                                // remembered
    // The interval becomes 3, so row 2 restarts once, on its tick 3, which is entry 15. The volume
    // stays at 40 there, where the remembered code would have raised it to 42.
    cell(module, 0, 2, 0) = {0, 0, 0, EffectMultiRetrigger, 0x03};  // code 0 replaces the code: no change
    start(module);
    std::vector<int32_t> volumes, triggers;
    for (int i = 0; i < 18; i++) {
        sequencerTick(song);
        volumes.push_back(channels[0].volume);
        // The flag is sampled after every tick. The zeros between restarts also show that a
        // trigger does not linger into the next tick.
        triggers.push_back(channels[0].updateFlags & Trigger ? 1 : 0);
    }
    EXPECT_EQ(volumes, (std::vector<int32_t>{32, 32, 34, 34, 36, 36, 36, 36, 38, 38, 40, 40, 40, 40, 40, 40, 40, 40}));
    EXPECT_EQ(triggers, (std::vector<int32_t>{1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0}));
}

struct RetriggerGainCase {
    const char* name;
    XmCell cell;                   // channel 1, row 0
    std::vector<int32_t> volumes;  // channel 1's voice volume after ticks 0..3
};

// Channel 0 lowers the global volume by 15 on every later tick (49, 34, 19);
// a restart that recomputes the volume on tick 3 plays at 19 / 64 of full.
const RetriggerGainCase retriggerGainCases[] = {
    {"retrigger E93", {NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedRetrigger, 3)}, {128, 128, 128, 38}},
    {"multi-retrigger code 8 changes nothing but recomputes",
     {NoteC4, 1, 0, EffectMultiRetrigger, 0x83},
     {128, 128, 128, 38}},
    {"multi-retrigger code 0 keeps the gains it had", {NoteC4, 1, 0, EffectMultiRetrigger, 0x03}, {128, 128, 128, 128}},
};

class RetriggerGainTest : public SongTest, public ::testing::WithParamInterface<RetriggerGainCase> {};

// Channel 0 moves the global volume while channel 1 restarts its voice on tick 3. Its slide for
// that tick is already counted, so a recomputed voice plays at 2 * 19 = 38 and not at 2 * 34 = 68.
TEST_P(RetriggerGainTest, RestartUsesTheCurrentGlobalVolume) {
    const RetriggerGainCase& c = GetParam();
    XmModule module = simpleModule(2, 4);
    cell(module, 0, 0, 0) = {0, 0, 0, EffectGlobalVolumeSlide, 0x0F};
    cell(module, 0, 0, 1) = c.cell;
    start(module);
    std::vector<int32_t> volumes, triggers;
    for (size_t i = 0; i < c.volumes.size(); i++) {
        sequencerTick(song);
        volumes.push_back(channels[1].voice->volume);
        triggers.push_back(channels[1].updateFlags & Trigger ? 1 : 0);
    }
    EXPECT_EQ(song->globalVolume, 19);
    // The restart pattern is the same in all cases: the note on tick 0 and the retrigger on tick
    // 3. The cases therefore differ only in whether the restart recomputes the volume.
    EXPECT_EQ(triggers, (std::vector<int32_t>{1, 0, 0, 1})) << c.name;
    EXPECT_EQ(volumes, c.volumes) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, RetriggerGainTest, ::testing::ValuesIn(retriggerGainCases),
                         caseName<RetriggerGainCase>);

}  // namespace
