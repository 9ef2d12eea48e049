// Tempo: frames per tick from BPM, the set-speed/tempo effect and the length of
// a row in ticks (speed, pattern delay).
#include "tests/sequencer/playback.h"
#include "player/output/output.h"

struct TempoCase {
    int32_t bpm;
    int32_t frames;
    int32_t storedBpm;
};

TEST(SetTempo, FramesPerTickAt44100) {
    // 100 BPM sits exactly halfway in real arithmetic; the single-precision
    // constants push it up. BPM below 1 plays at 125, above 1000 at 1000, so
    // that no tick is shorter than 2.5 ms.
    const TempoCase cases[] = {{125, 882, 125},   {100, 1103, 100},  {149, 740, 149},   {32, 3445, 32},
                               {255, 432, 255},   {0, 882, 125},     {-7, 882, 125},    {1, 110250, 1},
                               {1000, 110, 1000}, {1001, 110, 1000}, {32767, 110, 1000}};
    openOutput(44100);
    for (const TempoCase& c : cases) {
        Song song = {};
        setTempo(&song, c.bpm);
        EXPECT_EQ(song.samplesPerTick, c.frames) << "bpm " << c.bpm;
        EXPECT_EQ(song.bpm, c.storedBpm) << "bpm " << c.bpm;
    }
}

class TempoTest : public SongTest {};

TEST_F(TempoTest, SpeedEffectSetsTicksAndTempoEffectSetsFrames) {
    XmModule module = simpleModule(2, 4);
    cell(module, 0, 0, 0) = {0, 0, 0, EffectSpeedTempo, 0x03};  // speed 3
    cell(module, 0, 0, 1) = {0, 0, 0, EffectSpeedTempo, 0x20};  // 32 BPM
    start(module);
    runTicks(song, 1);
    EXPECT_EQ(song->speed, 3);
    EXPECT_EQ(song->bpm, 32);
    EXPECT_EQ(song->samplesPerTick, 3445);
    runTicks(song, 2);
    EXPECT_EQ(song->tick, 0);
    runTicks(song, 1);
    EXPECT_EQ(song->row, 1);
}

// Ticks each row lasts, from the tick driver's view: the ticks between row ticks.
static std::vector<int> rowLengths(Song* song, int rows) {
    std::vector<int> lengths;
    int ticks = 0;
    for (int guard = 0; guard < 1000 && static_cast<int>(lengths.size()) < rows; guard++) {
        sequencerTick(song);
        ticks++;
        if (song->tick == 0) {
            lengths.push_back(ticks);
            ticks = 0;
        }
    }
    return lengths;
}

TEST_F(TempoTest, PatternDelayStretchesOneRow) {
    XmModule module = simpleModule(1, 4);
    cell(module, 0, 1, 0) = {0, 0, 0, EffectExtended, extendedParameter(ExtendedPatternDelay, 2)};
    start(module);
    EXPECT_EQ(rowLengths(song, 3), (std::vector<int>{6, 18, 6}));
}

// The effects go on through the extra ticks: a slide of 1 on channel 0 runs on
// all 11 later ticks of a row that channel 1 delays to 12 ticks.
TEST_F(TempoTest, PatternDelayKeepsTheEffectsGoing) {
    XmModule module = simpleModule(2, 4);
    cell(module, 0, 0, 0) = {NoteC4, 1, VolumeColumnSetVolume + 32, EffectVolumeSlide, 0x01};
    cell(module, 0, 0, 1) = {0, 0, 0, EffectExtended, extendedParameter(ExtendedPatternDelay, 1)};
    start(module);
    runTicks(song, 12);
    EXPECT_EQ(song->row, 0);
    EXPECT_EQ(channels[0].volume, 32 - 11);
}

TEST_F(TempoTest, SpeedZeroMakesEveryTickARowTick) {
    XmModule module = simpleModule(1, 8);
    cell(module, 0, 0, 0) = {0, 0, 0, EffectSpeedTempo, 0x00};
    cell(module, 0, 1, 0) = {0, 0, 0, EffectExtended,
                             extendedParameter(ExtendedPatternDelay, 3)};  // pattern delay at speed 0 adds nothing
    start(module);
    std::vector<Position> positions = rowTickPositions(song, 4);
    EXPECT_EQ(positions, (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}
