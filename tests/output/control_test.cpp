// Playback control on the virtual device with modules built by the XM writer:
// start and stop, pause and resume (a real suspension of the output thread) and
// the audible position.
#include "tests/output/fixture.h"
#include "assets/xmwriter/xmwriter.h"
#include <chrono>
#include <vector>

namespace {

// One channel at speed 1, so a row lasts one 882-frame tick and the first block
// (884 frames) ends on row 1; the order table runs 0, 1 over two patterns.
std::vector<uint8_t> makeBlob() {
    XmModule module = makeModule(1);
    module.speed = 1;
    module.orders = {0, 1};
    addPattern(module, 16);
    addPattern(module, 16);
    addInstrument(module, makeSample8(std::vector<int16_t>(64, 40), XmLoop::Forward, 0, 64));
    cell(module, 0, 0, 0).note = 49;
    cell(module, 0, 0, 0).instrument = 1;
    return wrapBlob(writeXm(module));
}

class ControlTest : public OutputTest {
protected:
    std::vector<uint8_t> blob = makeBlob();
};

TEST_F(ControlTest, PlayMusicStartsAtTheFirstBlocksPosition) {
    Song* song = playMusic(blob.data());
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(loadedSong, song);
    EXPECT_EQ(playingSong, song);
    EXPECT_EQ(virtualWave.rate, 44100);
    EXPECT_EQ(virtualWave.writes, 1);
    uint32_t row = 99;
    EXPECT_EQ(currentOrder(&row), 0u);
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(currentOrder(), 0u);
}

TEST_F(ControlTest, TheAudiblePositionFollowsTheDevice) {
    ASSERT_NE(playMusic(blob.data()), nullptr);
    // Block 20 was last rendered before the device started: 22 ticks start before
    // its end (frame 18,564), so it ended on the song's row 21, row 5 of order 1.
    advanceBlocks(20);
    ASSERT_TRUE(waitForAudibleBlock(20));
    uint32_t row = 0;
    EXPECT_EQ(currentOrder(&row), 1u);
    EXPECT_EQ(row, 5u);
}

TEST_F(ControlTest, StopClosesTheDeviceAndFreesTheBuffer) {
    ASSERT_NE(playMusic(blob.data()), nullptr);
    EXPECT_EQ(playMusic(nullptr), nullptr);
    EXPECT_EQ(loadedSong, nullptr);
    EXPECT_EQ(playingSong, nullptr);
    EXPECT_EQ(outputBuffer, nullptr);
    EXPECT_EQ(waveBufferData(), nullptr);
    EXPECT_EQ(outputThread, nullptr);
    EXPECT_EQ(virtualWave.resets, 1);
    EXPECT_EQ(virtualWave.closes, 1);
    EXPECT_EQ(virtualWave.isOpen, 0);
    uint32_t row = 7;
    EXPECT_EQ(currentOrder(&row), 0u);
    EXPECT_EQ(row, 0u);
    EXPECT_EQ(playMusic(nullptr), nullptr) << "a stop without music is harmless";
    EXPECT_EQ(virtualWave.closes, 1);
}

TEST_F(ControlTest, ASecondStartReplacesTheMusic) {
    ASSERT_NE(playMusic(blob.data()), nullptr);
    Song* second = playMusic(blob.data());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(loadedSong, second);
    EXPECT_EQ(virtualWave.closes, 1);
    EXPECT_EQ(virtualWave.opens, 2);
    EXPECT_EQ(virtualWave.isOpen, 1);
}

// Without a device the song would play on the silent clock; without memory to
// load it there is nothing to follow, and nothing runs.
TEST_F(ControlTest, AnUnavailableDeviceWithoutASongPlaysNothing) {
    virtualWave.failOpen = 1;
    allocationsBeforeFailure = 0;  // a load would have nothing to allocate from
    EXPECT_EQ(playMusic(blob.data()), nullptr);
    allocationsBeforeFailure = -1;
    EXPECT_EQ(loadedSong, nullptr);
    EXPECT_EQ(playingSong, nullptr);
    EXPECT_EQ(outputThread, nullptr);
    EXPECT_EQ(silentOutput, 0);
    EXPECT_EQ(virtualWave.opens, 0);
    EXPECT_EQ(togglePause(), 0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(currentOrder(), 0u);
}

TEST_F(ControlTest, AModuleThatCannotLoadLeavesTheDeviceOpenAndSilent) {
    std::vector<uint8_t> bad = blob;
    bad[4] = 'X';  // first byte of the ID text
    EXPECT_EQ(playMusic(bad.data()), nullptr);
    EXPECT_EQ(loadedSong, nullptr);
    EXPECT_EQ(virtualWave.isOpen, 1);
    EXPECT_EQ(virtualWave.writes, 0);
    EXPECT_EQ(playMusic(nullptr), nullptr);
    EXPECT_EQ(virtualWave.isOpen, 0);
}

TEST_F(ControlTest, PauseWithoutMusicChangesNothing) {
    EXPECT_EQ(togglePause(), 0);
    EXPECT_EQ(togglePause(), 0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(virtualWave.pauses + virtualWave.restarts, 0);
}

// While paused the thread is held: even a device position that moves (here
// behind the paused device's back) renders nothing until the resume.
TEST_F(ControlTest, PauseHoldsTheRendererAndResumeGoesOnFromThere) {
    ASSERT_NE(playMusic(blob.data()), nullptr);
    advanceBlocks(3);
    ASSERT_TRUE(waitForAudibleBlock(3));
    EXPECT_EQ(togglePause(), 1);
    EXPECT_EQ(paused, -1);
    EXPECT_EQ(virtualWave.isPaused, 1);
    EXPECT_EQ(advanceVirtualWave(884), 0) << "a paused device keeps its position";
    __atomic_fetch_add(&virtualWave.playedBytes, 4 * 884 * 4, __ATOMIC_RELAXED);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(loadRelaxed(&audibleBlock), 3);
    EXPECT_EQ(togglePause(), 0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(virtualWave.restarts, 1);
    EXPECT_TRUE(waitForAudibleBlock(7));
}

// The gate holds the output thread inside a block, with renderBusy set, until
// the test opens it; it sleeps while it waits, so that a suspension can land.
uint8_t gateEntered;
uint8_t gateOpen;

void gateTick(Song*) {
    storeRelease(&gateEntered, uint8_t(1));
    while (!loadAcquire(&gateOpen)) sleepMilliseconds(1);
}

TEST_F(ControlTest, AStopWhilePausedInsideABlockResumesFirst) {
    Song* song = playMusic(blob.data());
    ASSERT_NE(song, nullptr);
    gateEntered = 0;
    gateOpen = 0;
    ASSERT_EQ(togglePause(), 1);
    song->tickCallback = gateTick;  // the thread is held, so this is not a race
    ASSERT_EQ(togglePause(), 0);
    advanceBlocks(2);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!loadAcquire(&gateEntered) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(gateEntered, 1);
    ASSERT_EQ(togglePause(), 1);
    EXPECT_EQ(loadAcquire(&renderBusy), 1);
    storeRelease(&gateOpen, uint8_t(1));  // seen only once the thread runs again
    EXPECT_EQ(playMusic(nullptr), nullptr);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(loadAcquire(&renderBusy), 0);
    EXPECT_EQ(loadedSong, nullptr);
    EXPECT_EQ(virtualWave.isOpen, 0);
    EXPECT_EQ(virtualWave.restarts, 2);
}

}  // namespace
