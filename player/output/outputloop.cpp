// The output thread: it polls the device's play position every 5 ms and renders
// every block that the device has passed, never the block it is playing.
#include "player/output/output.h"
#include "platform/atomic.h"
#include "platform/thread.h"
#include "platform/wave.h"

enum { PollMilliseconds = 5 };

int renderNextBlock() {
    int32_t rendered = nextBlock;
    storeRelease(&renderBusy, uint8_t(1));
    renderBlock();
    int32_t audible = loadRelaxed(&audibleBlock) + 1;
    storeRelaxed(&audibleBlock, audible >= blockCount() ? 0 : audible);
    storeRelease(&renderBusy, uint8_t(0));
    return nextBlock != rendered;
}

void catchUpTo(int32_t playingBlock) {
    if (playingBlock < 0 || playingBlock >= blockCount()) return;
    while (nextBlock != playingBlock) {
        if (!renderNextBlock()) return;  // nothing to render from: no ring
    }
}

static int32_t playingBlock() {
    uint32_t frames = waveBytesPlayed() >> 2;
    return static_cast<int32_t>((frames % static_cast<uint32_t>(bufferFrames)) / static_cast<uint32_t>(blockFrames));
}

uint32_t outputLoop() {
    while (!loadAcquire(&stopRequested)) {
        catchUpTo(playingBlock());
        sleepMilliseconds(PollMilliseconds);
    }
    storeRelease(&threadExited, uint8_t(1));
    return 0;
}
