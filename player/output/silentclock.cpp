// The silent clock: when no device can play the song, the output thread plays
// the part of one that the visual half relies on. It measures playing time on
// the wall clock and renders (ticks only, see renderBlock) every block that a
// device started at the same moment would have passed, so the TimeInfo at
// audibleBlock is the one the device path would show at that time.
//
// The clock is the output thread's own: it adds up the wall time between its
// polls while the clock is not held. A pause is a request that the thread
// answers, not a suspension: a thread stopped between reading the wall clock
// and adding it up would count the whole pause as playing time on resuming.
#include "player/output/output.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "platform/thread.h"

enum { PollMilliseconds = 5 };

static uint8_t clockHold;      // written by the main thread: 1 asks the clock to stand still
static uint8_t clockHoldSeen;  // written by the output thread: the hold it last acted on
static int64_t silentBlocks;   // blocks rendered by the output thread; read with atomics
int64_t silentStartBlocks;

// Owned by the output thread once it runs (set before it starts).
static int64_t lastReading;  // the wall clock at the previous poll
static int64_t playedTime;   // microseconds of playing time
static uint8_t heldLastPoll;

// The playing time starts at the first microsecond of block silentStartBlocks,
// rounded up so that the block is reached and the next one not.
void startSilentClock() {
    lastReading = clockMicroseconds();
    int64_t startFrame = silentStartBlocks * blockFrames;
    playedTime = (startFrame * 1000000 + outputRate - 1) / outputRate;
    heldLastPoll = 0;
    storeRelaxed(&silentBlocks, silentStartBlocks);
    storeRelease(&clockHold, uint8_t(0));
    storeRelease(&clockHoldSeen, uint8_t(0));
}

void holdSilentClock(int hold) {
    uint8_t wanted = hold ? 1 : 0;
    storeRelease(&clockHold, wanted);
    while (loadAcquire(&clockHoldSeen) != wanted && !loadAcquire(&threadExited)) sleepMilliseconds(1);
}

int64_t silentBlocksPlayed() { return loadRelaxed(&silentBlocks); }

// Time counts only between two polls that both found the clock running, so the
// poll that sees a hold or a release adds nothing: a pause costs at most a poll
// or two of playing time, and wall time spent held is never counted.
static void readClock() {
    int64_t now = clockMicroseconds();
    uint8_t held = loadAcquire(&clockHold);
    if (!held && !heldLastPoll && now > lastReading) playedTime += now - lastReading;
    lastReading = now;
    heldLastPoll = held;
    storeRelease(&clockHoldSeen, held);
}

// Renders towards the block a device would now play, at most one ring's worth
// per poll so that a thread that was kept from running for a long time catches
// up over several polls instead of in one.
static void catchUpSilently() {
    int64_t playing = playedTime * outputRate / 1000000 / blockFrames;
    int64_t done = loadRelaxed(&silentBlocks);
    for (int32_t step = blockCount(); done < playing && step > 0; step--) {
        if (!renderNextBlock()) return;
        storeRelaxed(&silentBlocks, ++done);
    }
}

uint32_t silentLoop() {
    while (!loadAcquire(&stopRequested)) {
        readClock();
        catchUpSilently();
        sleepMilliseconds(PollMilliseconds);
    }
    storeRelease(&threadExited, uint8_t(1));
    return 0;
}
