// A show that runs for days: the device's play position is a 32-bit byte count
// that wraps every 6.76 hours at 44100 Hz, and 2^32 bytes are not a whole
// number of rings (2^30 frames end 40 blocks into one). Across each wrap the
// output thread must go on rendering the block just passed, once, and the
// records must go on from the ones before. The virtual device starts its count
// a few blocks before the wrap, so nothing here plays for hours.
#include "tests/output/fixture.h"
#include <chrono>

namespace {

enum : uint64_t { BlockBytes = 884 * 4, RingBytes = 100 * BlockBytes, Wrap = uint64_t(1) << 32 };

// Every tick lasts one block and starts one, so block k of the song (counted
// from the start, not round the ring) runs tick k, and its record holds k in
// its order (high byte) and row (low byte).
void countBlocks(Song* song) {
    uint32_t index = tickCalls();
    countTick(song);
    song->samplesPerTick = 884;
    song->row = static_cast<int32_t>(index & 255);
    song->order = static_cast<int32_t>((index >> 8) & 255);
}

uint32_t recordedBlock(int32_t ringBlock) {
    const TimeInfo& info = timeInfos[ringBlock];
    return uint32_t(loadRelaxed(&info.order)) << 8 | loadRelaxed(&info.row);
}

// The ring block under the device after it has played bytes in all.
int32_t ringBlockAfter(uint64_t bytes) { return static_cast<int32_t>(bytes % RingBytes / BlockBytes); }

class OutputWrapTest : public OutputTest {
protected:
    uint64_t played = 0;  // the device's true count of bytes, in 64 bits

    void startNear(uint64_t bytes) {
        virtualWave.startBytes = static_cast<uint32_t>(bytes);
        played = bytes;
        ASSERT_EQ(openOutput(44100), 1);
        song = makeCountingSong();
        song->tickCallback = countBlocks;
        ASSERT_EQ(startPlayback(song), 1);
        ASSERT_TRUE(waitForAudibleBlock(ringBlockAfter(played)));
        expectRecordsInStep();
    }

    // The block heard holds the oldest of the 100 blocks rendered last: the
    // song block that comes 100 before the count of blocks rendered.
    void expectRecordsInStep() {
        int32_t heard = loadRelaxed(&audibleBlock);
        EXPECT_EQ(recordedBlock(heard), (tickCalls() - 100) & 0xFFFF) << "at byte " << played;
    }

    // Moves the device on by bytes at once (less than 2^32), as after a long
    // stall of the thread; it then catches up with the device.
    void jump(uint64_t bytes) {
        advanceVirtualWave(static_cast<uint32_t>(bytes / 4));
        played += bytes;
        ASSERT_TRUE(waitForAudibleBlock(ringBlockAfter(played))) << "at byte " << played;
        expectRecordsInStep();
    }

    // Moves the device on block by block: each step renders exactly the block
    // just passed, and the record heard is the one after the record before.
    void stepBlocks(int32_t steps) {
        for (int32_t step = 0; step < steps; step++) {
            int32_t passed = loadRelaxed(&audibleBlock);
            uint32_t heardBefore = recordedBlock(passed);
            uint32_t calls = tickCalls();
            advanceBlocks(1);
            played += BlockBytes;
            int32_t next = passed + 1 == 100 ? 0 : passed + 1;
            ASSERT_EQ(ringBlockAfter(played), next);
            ASSERT_TRUE(waitForAudibleBlock(next)) << "at byte " << played << ", " << played - Wrap
                                                   << " from the first wrap: block " << loadRelaxed(&audibleBlock);
            std::this_thread::sleep_for(std::chrono::milliseconds(12));  // two more polls
            ASSERT_EQ(tickCalls(), calls + 1) << "at byte " << played << ": one block rendered";
            EXPECT_EQ(tickLog.entries[calls].block, passed) << "at byte " << played;
            EXPECT_EQ(recordedBlock(next), (heardBefore + 1) & 0xFFFF) << "at byte " << played;
            expectRecordsInStep();
        }
    }
};

// Started 5.1 blocks before the first wrap: ten blocks across it, a stall that
// brings the count close to the second wrap, and ten blocks across that one.
TEST_F(OutputWrapTest, TheRingFollowsTheDeviceAcrossTwoWrapsOfItsCount) {
    startNear(Wrap - 5 * BlockBytes - 400);
    stepBlocks(10);
    jump(2 * Wrap - 5 * BlockBytes - 400 - played);
    stepBlocks(10);
    EXPECT_GT(played, 2 * Wrap);
    EXPECT_LT(virtualWave.playedBytes, 10 * BlockBytes) << "the device's own count has wrapped twice";
}

// A failed reading is no position: the poll renders nothing, and the count
// goes on from the last reading once readings work again (a failure taken as
// position 0 would shift the ring by 40 blocks).
TEST_F(OutputWrapTest, AFailedPositionReadingRendersNothing) {
    startNear(0);
    stepBlocks(3);
    __atomic_store_n(&virtualWave.failPosition, 1, __ATOMIC_RELAXED);
    uint32_t calls = tickCalls();
    advanceBlocks(2);
    played += 2 * BlockBytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(tickCalls(), calls);
    EXPECT_EQ(loadRelaxed(&audibleBlock), 3);
    __atomic_store_n(&virtualWave.failPosition, 0, __ATOMIC_RELAXED);
    ASSERT_TRUE(waitForAudibleBlock(5));
    expectRecordsInStep();
    stepBlocks(2);
}

// The silent clock counts playing time in 64 bits: started at a count of blocks
// just before the point where a device's byte count wraps, it plays across that
// point block by block with the records running on.
TEST_F(OutputWrapTest, TheSilentClockCountsOnPastWhereTheByteCountWraps) {
    const int64_t startBlocks[] = {int64_t(Wrap / BlockBytes / 100 * 100), int64_t(2 * Wrap / BlockBytes / 100 * 100)};
    for (int64_t start : startBlocks) {
        SetUp();
        virtualWave.failOpen = 1;
        silentStartBlocks = start;
        openSilentOutput(44100);
        song = makeCountingSong();
        song->tickCallback = countBlocks;
        ASSERT_EQ(startSilentPlayback(song), 1);
        silentStartBlocks = 0;
        uint64_t wrapBlock = (uint64_t(start) * BlockBytes / Wrap + 1) * Wrap / BlockBytes;
        ASSERT_LT(uint64_t(start), wrapBlock);
        for (int64_t block = start; block <= int64_t(wrapBlock) + 10; block++) {
            setTestClock(((block - start) * 884 + 442) * 1000000 / 44100);  // the middle of the block
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (silentBlocksPlayed() != block && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(silentBlocksPlayed(), block);
            ASSERT_EQ(loadRelaxed(&audibleBlock), block % 100) << "block " << block;
            EXPECT_EQ(tickCalls(), uint32_t(100 + block - start)) << "block " << block;
            EXPECT_EQ(recordedBlock(static_cast<int32_t>(block % 100)), uint32_t(block - start) & 0xFFFF)
                << "block " << block;
        }
        TearDown();
    }
}

}  // namespace
