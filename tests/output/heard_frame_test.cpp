// The position inside a block: each block's record notes the frame at which
// its order changed and the position before it, and currentOrder, asked to
// follow the heard frame, gives the earlier position for the frames before
// that one and the block's end from it on.
#include "tests/output/fixture.h"
#include <chrono>

namespace {

// Ticks of 221 frames (four to a block of 884); tick k plays order k / every
// and row k, so the orders change at ticks every, 2 * every, ...
int32_t ticksPerOrder = 3;

void stepOrders(Song* song) {
    int32_t index = static_cast<int32_t>(tickCalls());
    countTick(song);
    song->samplesPerTick = 221;
    song->order = index / ticksPerOrder;
    song->row = index;
}

struct RecordCase {
    const char* name;
    int32_t every;
    int32_t block;
    TimeInfo expected;  // order, row, earlier order, earlier row, change frame
};

class OutputHeardFrameTest : public OutputTest {
protected:
    void startStepping(int32_t every) {
        ticksPerOrder = every;
        ASSERT_EQ(openOutput(44100), 1);
        song = makeCountingSong();
        song->tickCallback = stepOrders;
        ASSERT_EQ(startPlayback(song), 1);
    }
    void TearDown() override {
        readsHeardFrame = 0;
        OutputTest::TearDown();
    }
};

TEST_F(OutputHeardFrameTest, ABlockRecordsWhereItsOrderChanged) {
    const RecordCase cases[] = {
        // Block 0 runs ticks 0..3 at frames 0, 221, 442, 663; tick 3 begins order 1.
        {"a change late in the block", 3, 0, {1, 3, 0, 2, 663}},
        {"a change at the block's second tick", 3, 1, {2, 7, 1, 5, 442}},
        // Orders change at ticks 4 and 8: block 2 (ticks 8..11) begins with
        // one, so the whole block plays order 2, as the end says.
        {"a change on the block's first frame", 4, 2, {2, 11, 2, 11, 0}},
        // Orders change at ticks 8 and 16 only: none in block 1 (ticks 4..7).
        {"no change in the block", 8, 1, {0, 7, 0, 7, 0}},
        // Changes at ticks 4 and 6 in block 1 (frames 0 and 442): the last one counts.
        {"two changes in one block", 2, 1, {3, 7, 2, 5, 442}},
    };
    for (const RecordCase& c : cases) {
        SetUp();
        startStepping(c.every);
        const TimeInfo& info = timeInfos[c.block];
        EXPECT_EQ(info.order, c.expected.order) << c.name;
        EXPECT_EQ(info.row, c.expected.row) << c.name;
        EXPECT_EQ(info.earlierOrder, c.expected.earlierOrder) << c.name;
        EXPECT_EQ(info.earlierRow, c.expected.earlierRow) << c.name;
        EXPECT_EQ(info.changeFrame, c.expected.changeFrame) << c.name;
        TearDown();
    }
}

struct HeardCase {
    const char* name;
    int32_t every;
    uint32_t frame;  // where the device plays, from the ring's start
    uint32_t order;  // what currentOrder gives when it follows the heard frame
    uint32_t row;
};

// Every third tick: orders change at frames 663 (block 0) and 1326 (block 1,
// frame 442). Every fourth: at frames 884 and 1768, the first frames of blocks
// 1 and 2.
TEST_F(OutputHeardFrameTest, FollowingTheHeardFrameSwitchesOnTheFrameOfTheChange) {
    const HeardCase cases[] = {
        {"the frame before the change", 3, 662, 0, 2},
        {"the change's frame", 3, 663, 1, 3},
        {"before a change in a later block", 3, 884 + 441, 1, 5},
        {"on it", 3, 884 + 442, 2, 7},
        {"a block that begins with its change", 4, 2 * 884, 2, 11},
    };
    for (const HeardCase& c : cases) {
        SetUp();
        startStepping(c.every);
        readsHeardFrame = 1;
        advanceVirtualWave(c.frame);
        ASSERT_TRUE(waitForAudibleBlock(int32_t(c.frame / 884))) << c.name;
        uint32_t row = 999;
        EXPECT_EQ(currentOrder(&row), c.order) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
        TearDown();
    }
}

// Without the setting, and on the silent clock (which has no device to read),
// the block's end is what is heard, as ever.
TEST_F(OutputHeardFrameTest, WithoutTheSettingTheBlockEndStands) {
    startStepping(3);
    advanceVirtualWave(884 + 441);
    ASSERT_TRUE(waitForAudibleBlock(1));
    EXPECT_EQ(currentOrder(), 2u);
    readsHeardFrame = 1;
    EXPECT_EQ(currentOrder(), 1u);
    storeRelaxed(&virtualWave.failPosition, int32_t(1));  // a device that cannot tell: the end again
    EXPECT_EQ(currentOrder(), 2u);
}

// A reading the output thread has not caught up with yet: the device has
// moved into the next block while the thread is held (paused), and the next
// block's record, made a ring earlier, is what is heard.
TEST_F(OutputHeardFrameTest, AReadingAheadOfTheThreadTakesTheNextBlocksRecord) {
    startStepping(3);
    readsHeardFrame = 1;
    advanceVirtualWave(884 + 100);
    ASSERT_TRUE(waitForAudibleBlock(1));
    suspendThread(outputThread);
    advanceVirtualWave(884 + 300);  // block 2, frame 400: after its change at 221
    uint32_t row = 999;
    EXPECT_EQ(currentOrder(&row), 3u);
    EXPECT_EQ(row, 11u);
    advanceVirtualWave(884 * 5);  // far ahead of the thread: its block's end
    EXPECT_EQ(currentOrder(&row), 2u);
    EXPECT_EQ(row, 7u);
    resumeThread(outputThread);
}

// Across the wrap of the device's 32-bit count the reading still names the
// ring frame the output thread plays.
TEST_F(OutputHeardFrameTest, AReadingAfterTheCountsWrapNamesTheRingFrameOfThePlayingBlock) {
    virtualWave.startBytes = static_cast<uint32_t>((uint64_t(1) << 32) - 10 * 884 * 4);
    startStepping(3);
    uint64_t played = (uint64_t(1) << 32) - 10 * 884 * 4;
    for (uint32_t frames : {5u * 884, 7u * 884 + 300}) {
        advanceVirtualWave(frames);
        played += frames * 4;
        int32_t block = static_cast<int32_t>(played / 4 % 88400 / 884);
        ASSERT_TRUE(waitForAudibleBlock(block));
        std::this_thread::sleep_for(std::chrono::milliseconds(12));  // a poll that publishes the wraps
        EXPECT_EQ(ringFrameAt(loadRelaxed(&virtualWave.playedBytes)), static_cast<int32_t>(played / 4 % 88400));
    }
}

}  // namespace
