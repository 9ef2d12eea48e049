/*
 * A tick callback logs its calls into one shared log, which tests can read while the output thread
 * is still rendering. SetUp resets that log, the virtual device and the clock; TearDown resumes a
 * paused thread, then ends playback before the song is freed.
 */
#include "tests/output/fixture.h"
#include <chrono>

TickLog tickLog;

void countTick(Song* song) {
    uint32_t index = loadRelaxed(&tickLog.calls);
    // Calls past the 4096th are still counted but leave no entry.
    if (index < MaxLoggedTicks) {
        tickLog.entries[index] =
            TickCall{nextBlock, song->tickSamplesLeft, uint8_t(std::this_thread::get_id() != tickLog.mainThread)};
    }
    if (tickLog.setFramesPerTick) song->samplesPerTick = tickLog.setFramesPerTick;
    storeRelease(&tickLog.calls, index + 1);  // the entry is complete before the count shows it
}

uint32_t tickCalls() { return loadAcquire(&tickLog.calls); }

Song* makeCountingSong() {
    Song* song = static_cast<Song*>(zeroAlloc(sizeof(Song)));
    song->defaultSpeed = 6;
    song->defaultBpm = 125;
    song->initialGlobalVolume = 64;
    song->channelCount = 1;
    song->tickCallback = countTick;
    return song;
}

// Rounds up, as ticks start at 0, 882, 1764: frame 882 gives 1, frame 883 gives 2.
uint32_t ticksBefore(int64_t frame) { return static_cast<uint32_t>((frame + 881) / 882); }

int waitForAudibleBlock(int32_t block) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Only an exact match ends the wait, so a block passed between two polls can be missed.
    while (loadRelaxed(&audibleBlock) != block) {
        if (std::chrono::steady_clock::now() > end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
}

void advanceBlocks(int32_t blocks) { advanceVirtualWave(static_cast<uint32_t>(blocks * blockFrames)); }

void OutputTest::SetUp() {
    resetVirtualWave();
    tickLog = TickLog{};
    tickLog.mainThread = std::this_thread::get_id();
    allocationsBeforeFailure = -1;
    setTestClock(0);  // a silent start begins at clock 0; only the tests move it
    silentStartBlocks = 0;
}

void OutputTest::TearDown() {
    allocationsBeforeFailure = -1;
    if (paused) togglePause();
    if (loadedSong) {
        playMusic(nullptr);
    } else {
        if (playingSong) stopPlayback(playingSong);
        closeWaveDevice();
        zeroFree(outputBuffer);
        outputBuffer = nullptr;
        forgetWaveBuffer();
    }
    zeroFree(song);
    song = nullptr;
}

void OutputTest::startCounting() {
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_EQ(openOutput(44100), 1);
    song = makeCountingSong();
    ASSERT_EQ(startPlayback(song), 1);
}
