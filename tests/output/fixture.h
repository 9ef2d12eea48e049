// Shared set-up of the output tests: a song made in code whose tick callback
// counts and logs its calls, and a teardown that leaves no playback, device or
// buffer behind for the next test.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <thread>
#include "player/output/control.h"
#include "player/output/output.h"
#include "player/song/song.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/native/testhooks.h"
#include "platform/native/virtualwave.h"
#include "platform/thread.h"
#include "platform/wave.h"

// One call of the tick callback as the callback saw it.
struct TickCall {
    int32_t block;            // nextBlock while the block was rendered
    int32_t tickSamplesLeft;  // the song's field at the call (carried from the previous block)
    uint8_t onOutputThread;
};

enum { MaxLoggedTicks = 4096 };

struct TickLog {
    uint32_t calls;  // read across threads with atomics; an entry below it may be read
    TickCall entries[MaxLoggedTicks];
    std::thread::id mainThread;
    int32_t setFramesPerTick;  // when not 0, each call sets samplesPerTick to this
};

extern TickLog tickLog;

void countTick(Song* song);
uint32_t tickCalls();
// A zero-filled song at speed 6 and 125 BPM whose callback is countTick.
Song* makeCountingSong();
// Ticks of a constant 882-frame tempo that start before frame end.
uint32_t ticksBefore(int64_t frame);
// Waits up to two seconds for audibleBlock to reach block; 1 when it did.
int waitForAudibleBlock(int32_t block);
// Moves the virtual device on by whole blocks.
void advanceBlocks(int32_t blocks);

class OutputTest : public ::testing::Test {
protected:
    Song* song = nullptr;
    void SetUp() override;
    void TearDown() override;
    // openOutput(44100) and startPlayback on a counting song.
    void startCounting();
};
