// The block ring on the calling thread: sizes, tick boundaries and their carry
// over block ends, the per-block position records, failed starts and clipping.
#include "tests/output/fixture.h"
#include "player/output/mixer.h"
#include "player/output/mixer_internal.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"
#include "assets/xmwriter/xmwriter.h"
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct RateCase {
    int32_t rate;
    int32_t blockFrames;
    int32_t rampFrames;
};

TEST_F(OutputTest, OpenOutputDerivesTheSizesFromTheRate) {
    const RateCase cases[] = {{44100, 884, 128}, {48000, 960, 139}, {22050, 444, 64}, {8000, 160, 23}};
    for (const RateCase& c : cases) {
        ASSERT_EQ(openOutput(c.rate), 1) << c.rate;
        EXPECT_EQ(outputRate, c.rate);
        EXPECT_EQ(blockFrames, c.blockFrames) << c.rate;
        EXPECT_EQ(bufferFrames, 100 * c.blockFrames) << c.rate;
        EXPECT_EQ(blockCount(), 100) << c.rate;
        EXPECT_EQ(rampFrames, c.rampFrames) << c.rate;
        EXPECT_EQ(rampScale, static_cast<float>(1.0 / c.rampFrames)) << c.rate;
        EXPECT_EQ(virtualWave.rate, c.rate);
        closeWaveDevice();
    }
}

TEST_F(OutputTest, StartPlaybackHandsTheDeviceOneLoopingBufferOfTwoSeconds) {
    startCounting();
    EXPECT_EQ(bufferFrames, 88400);
    EXPECT_EQ(virtualWave.data, static_cast<void*>(outputBuffer));
    EXPECT_EQ(virtualWave.bytes, 353600u);
    EXPECT_EQ(virtualWave.loops, 0xFFFFFFFFu);
    EXPECT_EQ(virtualWave.prepares, 1);
    EXPECT_EQ(virtualWave.writes, 1);
    uintptr_t aligned = reinterpret_cast<uintptr_t>(mixBuffer);
    uintptr_t base = reinterpret_cast<uintptr_t>(mixAllocation);
    EXPECT_EQ(aligned % 16, 0u);
    EXPECT_LT(aligned - base, 16u);
    EXPECT_NE(outputThread, nullptr);
}

TEST_F(OutputTest, AFailedOpenChangesNothingButTheRate) {
    ASSERT_EQ(openOutput(44100), 1);
    closeWaveDevice();
    voices[3].volume = 77;
    virtualWave.failOpen = 1;
    EXPECT_EQ(openOutput(48000), 0);
    EXPECT_EQ(outputRate, 48000);
    EXPECT_EQ(blockFrames, 884);
    EXPECT_EQ(rampFrames, 128);
    EXPECT_EQ(voices[3].volume, 77);
    voices[3].volume = 0;
}

TEST_F(OutputTest, OpenOutputResetsTheVoices) {
    voices[5].volume = 99;
    voices[5].step = 7;
    ASSERT_EQ(openOutput(44100), 1);
    EXPECT_EQ(voices[5].volume, 0);
    EXPECT_EQ(voices[5].step, 1u);
    EXPECT_EQ(voices[5].index, 5);
}

// At 125 BPM a tick is 882 frames: block 0 has ticks at its frames 0 and 882 and
// carries 880 frames into block 1, which has its tick at frame 880 and carries
// 878 on; the whole buffer (88,400 frames) holds 101 tick starts.
TEST_F(OutputTest, TicksFallAtTheirFramesAcrossBlockEnds) {
    startCounting();
    ASSERT_EQ(tickCalls(), 101u);
    const TickCall expected[] = {{0, 0, 0}, {0, 0, 0}, {1, 880, 0}, {2, 878, 0}, {3, 876, 0}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(tickLog.entries[i].block, expected[i].block) << i;
        EXPECT_EQ(tickLog.entries[i].tickSamplesLeft, expected[i].tickSamplesLeft) << i;
        EXPECT_EQ(tickLog.entries[i].onOutputThread, 0) << "pre-rendering runs on the calling thread";
    }
    EXPECT_EQ(song->tickSamplesLeft, 101 * 882 - 88400);
    EXPECT_EQ(nextBlock, 0);
    EXPECT_EQ(audibleBlock, 0);
}

// The length is read after the callback, so a tick that changes the tempo sets
// its own length: 100-frame ticks give 9 tick starts in each of the first blocks.
TEST_F(OutputTest, ATickSetsItsOwnLength) {
    tickLog.setFramesPerTick = 100;
    startCounting();
    EXPECT_EQ(tickCalls(), 88400u / 100);
    EXPECT_EQ(tickLog.entries[9].block, 1);
    EXPECT_EQ(tickLog.entries[9].tickSamplesLeft, 16);
}

TEST_F(OutputTest, ATickOfNoFramesStillMovesTheBlockOn) {
    tickLog.setFramesPerTick = -5;
    startCounting();
    EXPECT_EQ(nextBlock, 0);
    EXPECT_EQ(tickCalls(), 88400u);
}

// Each call names the next row (order 0x100 + call) so the records show where
// each block ended; only the low 8 bits are kept.
void positionTick(Song* song) {
    countTick(song);
    song->row = static_cast<int32_t>(tickCalls());
    song->order = 0x100 + static_cast<int32_t>(tickCalls()) / 2;
}

TEST_F(OutputTest, EachBlockRecordsThePositionAtItsEnd) {
    ASSERT_EQ(openOutput(44100), 1);
    song = makeCountingSong();
    song->tickCallback = positionTick;
    ASSERT_EQ(startPlayback(song), 1);
    EXPECT_EQ(audibleBlock, 0);
    EXPECT_EQ(timeInfos[0].row, 2);    // ticks at frames 0 and 882
    EXPECT_EQ(timeInfos[0].order, 1);  // 0x101
    EXPECT_EQ(timeInfos[1].row, 3);
    EXPECT_EQ(timeInfos[99].row, 101);
    EXPECT_EQ(timeInfos[99].order, 50);
    uint32_t row = 99;
    EXPECT_EQ(currentOrder(&row), 1u);
    EXPECT_EQ(row, 2u);
}

// D05 in a 4-row pattern names a row past the end of the next pattern, which
// plays from row 0; the record is taken after the block's ticks have moved to
// that row, so it names row 0, in both profiles. Speed 1 at 125 BPM: rows of
// 882 frames, so block 1 (frames 884 .. 1767) ends in order 1, row 0.
TEST_F(OutputTest, ABreakPastThePatternEndRecordsTheRowThatPlays) {
    XmModule module = makeModule(1);
    module.speed = 1;
    module.orders = {0, 1};
    addPattern(module, 4);
    addPattern(module, 4);
    cell(module, 0, 1, 0).effect = EffectPatternBreak;
    cell(module, 0, 1, 0).effectParam = 0x05;
    std::vector<uint8_t> blob = wrapBlob(writeXm(module));
    for (uint8_t profile : {uint8_t(IntroProfile), uint8_t(Ft2Profile)}) {
        ASSERT_EQ(openOutput(44100), 1);
        loadedSong = loadSongFor(blob.data(), sequencerTick, profile);
        ASSERT_NE(loadedSong, nullptr);
        ASSERT_EQ(startPlayback(loadedSong), 1);
        EXPECT_EQ(timeInfos[0].order, 0) << int(profile);
        EXPECT_EQ(timeInfos[0].row, 1) << int(profile);
        EXPECT_EQ(timeInfos[1].order, 1) << int(profile);
        EXPECT_EQ(timeInfos[1].row, 0) << int(profile);
        EXPECT_EQ(timeInfos[2].row, 1) << int(profile);
        playMusic(nullptr);
    }
}

TEST_F(OutputTest, StartPlaybackResetsTheSongAndBindsTheChannels) {
    ASSERT_EQ(openOutput(44100), 1);
    song = makeCountingSong();
    song->channelCount = 3;
    song->order = 9;
    song->row = 9;
    song->tick = 4;
    song->extraTicks = 2;
    song->nextOrder = 5;
    song->tickSamplesLeft = 300;
    song->speed = 1;
    song->tickCallback = nullptr;  // the position must stay as the reset left it
    channels[1].volume = 40;
    ASSERT_EQ(startPlayback(song), 1);
    EXPECT_EQ(song->order, 0);
    EXPECT_EQ(song->row, 0);
    EXPECT_EQ(song->tick, 0);
    EXPECT_EQ(song->extraTicks, 0);
    EXPECT_EQ(song->nextOrder, -1);
    EXPECT_EQ(song->nextRow, -1);
    EXPECT_EQ(song->speed, 6);
    EXPECT_EQ(song->globalVolume, 64);
    EXPECT_EQ(song->bpm, 125);
    EXPECT_EQ(song->samplesPerTick, 882);
    EXPECT_EQ(channels[1].volume, 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(channels[i].voice, &voices[i]);
}

TEST_F(OutputTest, StartPlaybackRefusesANullSongAndAClosedDevice) {
    EXPECT_EQ(startPlayback(nullptr), 0);
    blockFrames = 0;
    bufferFrames = 0;
    song = makeCountingSong();
    EXPECT_EQ(startPlayback(song), 0);
    EXPECT_EQ(playingSong, nullptr);
    EXPECT_EQ(tickCalls(), 0u);
    renderBlock();  // nothing to render into: no effect
    EXPECT_EQ(tickCalls(), 0u);
}

// A start after a stop, without closing the device in between, holds no more
// than the first start did: the buffer the stop left behind is given back.
TEST_F(OutputTest, StartsAfterStopsHoldNoMoreThanOneStart) {
    song = makeCountingSong();
    ASSERT_EQ(openOutput(44100), 1);
    ASSERT_EQ(startPlayback(song), 1);
    ASSERT_EQ(stopPlayback(song), 1);
    int64_t afterOneStart = __atomic_load_n(&liveBlocks, __ATOMIC_RELAXED);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(startPlayback(song), 1);
        ASSERT_EQ(stopPlayback(song), 1);
        EXPECT_EQ(__atomic_load_n(&liveBlocks, __ATOMIC_RELAXED), afterOneStart) << "start " << i + 2;
    }
}

// A start that fails part-way gives back everything it took and leaves the
// device without a buffer.
struct FailureCase {
    const char* name;
    int32_t allocationsBefore;
    int32_t failPrepare;
    int32_t failWrite;
};

TEST_F(OutputTest, AFailedStartHoldsNothing) {
    const FailureCase cases[] = {{"first block", 0, 0, 0}, {"second block", 1, 0, 0}, {"third block", 2, 0, 0},
                                 {"thread", 3, 0, 0},      {"prepare", -1, 1, 0},     {"write", -1, 0, 1}};
    song = makeCountingSong();
    for (const FailureCase& c : cases) {
        resetVirtualWave();
        ASSERT_EQ(openOutput(44100), 1);
        virtualWave.failPrepare = c.failPrepare;
        virtualWave.failWrite = c.failWrite;
        allocationsBeforeFailure = c.allocationsBefore;
        EXPECT_EQ(startPlayback(song), 0) << c.name;
        allocationsBeforeFailure = -1;
        EXPECT_EQ(playingSong, nullptr) << c.name;
        EXPECT_EQ(outputBuffer, nullptr) << c.name;
        EXPECT_EQ(mixAllocation, nullptr) << c.name;
        EXPECT_EQ(timeInfos, nullptr) << c.name;
        EXPECT_EQ(outputThread, nullptr) << c.name;
        EXPECT_EQ(waveBufferData(), nullptr) << c.name;
        EXPECT_EQ(virtualWave.isPlaying, 0) << c.name;
        EXPECT_EQ(virtualWave.isPrepared, 0) << c.name;
        EXPECT_EQ(currentOrder(), 0u) << c.name;
        closeWaveDevice();
    }
}

struct ClipCase {
    float value;
    int16_t expected;
};

TEST(ClipBlock, RoundsTiesToEvenAndSaturates) {
    const ClipCase cases[] = {{2.5f, 2},           {3.5f, 4},
                              {-0.5f, 0},          {-1.5f, -2},
                              {0.49f, 0},          {-2.6f, -3},
                              {32766.5f, 32766},   {32767.4f, 32767},
                              {40000.0f, 32767},   {-40000.0f, -32768},
                              {-32768.5f, -32768}, {3e9f, 32767},
                              {-3e9f, -32768},     {std::numeric_limits<float>::infinity(), 32767}};
    const int caseCount = sizeof cases / sizeof cases[0];  // even
    // the cases three times over, so that the wide form (16 values a pass) meets them too
    const int count = 3 * caseCount;
    float source[count];
    int16_t destination[count + 1];
    for (int i = 0; i < count; i++) source[i] = cases[i % caseCount].value;
    destination[count] = 123;
    clipBlock(destination, source, count / 2);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(destination[i], cases[i % caseCount].expected) << cases[i % caseCount].value << " at " << i;
    EXPECT_EQ(destination[count], 123) << "wrote past the frames";
}

// The processor's own form (AVX2 where it has it) against the SSE2 form the
// 32-bit build runs: the same values for blocks of every length up to 40
// frames and a whole block, values from far beyond the range, ties, zeros of
// both signs, infinities and NaN among them.
TEST(ClipBlock, WideFormGivesTheSse2FormsValues) {
    std::mt19937 random(31);
    std::vector<float> source(2 * 882);
    const float specials[] = {0.5f,
                              -0.5f,
                              1.5f,
                              -2.5f,
                              32767.5f,
                              -32768.5f,
                              -0.0f,
                              0.0f,
                              1e30f,
                              -1e30f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    for (float& value : source)
        value = random() % 8 == 0 ? specials[random() % (sizeof specials / sizeof specials[0])]
                                  : static_cast<float>(static_cast<int32_t>(random() % 100001) - 50000) * 0.7f;
    const int saved = wideRuns;
    for (int32_t frames = 1; frames <= 882; frames = frames < 40 ? frames + 1 : 882) {
        std::vector<int16_t> wide(2 * frames + 1, 77), narrow = wide;
        clipBlock(wide.data(), source.data(), frames);
        wideRuns = 0;
        clipBlock(narrow.data(), source.data(), frames);
        wideRuns = saved;
        ASSERT_EQ(wide, narrow) << frames << " frames";
        if (frames == 882) break;
    }
}

TEST(ClipBlock, DoesNothingWithoutFramesOrBuffers) {
    float source[2] = {5.0f, 6.0f};
    int16_t destination[2] = {1, 1};
    clipBlock(destination, source, 0);
    clipBlock(destination, source, -3);
    clipBlock(nullptr, source, 1);
    clipBlock(destination, nullptr, 1);
    EXPECT_EQ(destination[0], 1);
    EXPECT_EQ(destination[1], 1);
}

}  // namespace
