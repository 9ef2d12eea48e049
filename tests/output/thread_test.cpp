// The output thread on the virtual device: it renders the blocks that the device
// has passed and never the one it plays, and the stop hand-shake ends it.
#include "tests/output/fixture.h"
#include <chrono>

namespace {

// The device's moves, in frames, and the block it then plays.
struct CatchUpCase {
    const char* name;
    int32_t moves[3];
    int32_t playing;
};

// Frames rendered in all: the pre-rendered buffer plus one block for each block
// that the device has passed. With 882-frame ticks every block holds a tick
// start, so the tick count tells whether one block too many was rendered.
TEST_F(OutputTest, TheThreadRendersUpToTheBlockBeforeThePlayingOne) {
    const CatchUpCase cases[] = {{"five blocks", {5 * 884, 0, 0}, 5},
                                 {"inside a block", {3 * 884 + 500, 0, 0}, 3},
                                 {"all but one", {99 * 884, 0, 0}, 99},
                                 {"wrapping", {99 * 884, 3 * 884, 0}, 2},
                                 {"twice round", {60 * 884, 60 * 884, 60 * 884}, 80}};
    for (const CatchUpCase& c : cases) {
        SetUp();
        startCounting();
        int64_t passed = 0;
        for (int32_t move : c.moves) {
            if (!move) continue;
            uint32_t before = tickCalls();
            int32_t target = (loadRelaxed(&audibleBlock) + move / 884) % 100;
            advanceVirtualWave(static_cast<uint32_t>(move));
            ASSERT_TRUE(waitForAudibleBlock(target)) << c.name;
            passed += move / 884;
            EXPECT_GT(tickCalls(), before) << c.name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a few more polls
        EXPECT_EQ(tickCalls(), ticksBefore(88400 + passed * 884)) << c.name;
        EXPECT_EQ(loadRelaxed(&audibleBlock), c.playing) << c.name;
        ASSERT_EQ(stopPlayback(song), 1);
        EXPECT_EQ(nextBlock, c.playing) << c.name;
        EXPECT_EQ(tickLog.entries[101].onOutputThread, 1) << c.name;
        TearDown();
    }
}

TEST_F(OutputTest, StopEndsTheThreadAndKeepsTheDeviceOpen) {
    startCounting();
    int16_t* buffer = outputBuffer;
    ASSERT_EQ(stopPlayback(song), 1);
    EXPECT_EQ(outputThread, nullptr);
    EXPECT_EQ(threadExited, 1);
    EXPECT_EQ(playingSong, nullptr);
    EXPECT_EQ(mixAllocation, nullptr);
    EXPECT_EQ(timeInfos, nullptr);
    EXPECT_EQ(outputBuffer, buffer);
    EXPECT_EQ(virtualWave.resets, 1);
    EXPECT_EQ(virtualWave.unprepares, 1);
    EXPECT_EQ(virtualWave.isPlaying, 0);
    EXPECT_EQ(virtualWave.isOpen, 1);
    EXPECT_EQ(virtualWave.closes, 0);
    uint32_t calls = tickCalls();
    advanceBlocks(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(tickCalls(), calls) << "nothing renders after the stop";
    EXPECT_EQ(currentOrder(), 0u);
}

// The second call finds nothing left to free (ASan would see a double free) and
// nothing left to end.
TEST_F(OutputTest, ASecondStopFreesNothingTwice) {
    startCounting();
    ASSERT_EQ(stopPlayback(song), 1);
    EXPECT_EQ(stopPlayback(song), 1);
    EXPECT_EQ(mixAllocation, nullptr);
    EXPECT_EQ(timeInfos, nullptr);
    EXPECT_EQ(outputThread, nullptr);
    EXPECT_NE(outputBuffer, nullptr);
}

TEST_F(OutputTest, StopWithANullSongChangesNothing) {
    startCounting();
    EXPECT_EQ(stopPlayback(nullptr), 0);
    EXPECT_NE(outputThread, nullptr);
    EXPECT_EQ(stopRequested, 0);
    uint32_t calls = tickCalls();
    advanceBlocks(2);
    ASSERT_TRUE(waitForAudibleBlock(2)) << "the thread still runs";
    EXPECT_GT(tickCalls(), calls);
}

// A start while music plays ends the old playback before it takes new buffers.
TEST_F(OutputTest, ASecondStartReplacesTheRunningPlayback) {
    startCounting();
    advanceBlocks(4);
    ASSERT_TRUE(waitForAudibleBlock(4));
    ASSERT_EQ(startPlayback(song), 1);
    EXPECT_EQ(loadRelaxed(&audibleBlock), 0);
    EXPECT_EQ(virtualWave.resets, 1);
    EXPECT_EQ(virtualWave.writes, 2);
    advanceBlocks(1);
    EXPECT_TRUE(waitForAudibleBlock(1));
}

}  // namespace
