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

// The unsigned difference is right across the wrap: 0x00000100 after 0xFFFFFF00
// is 0x200 bytes on. Taking the ring block from the 32-bit reading itself would
// jump at the wrap, since 2^32 bytes are not a whole number of rings (2^30
// frames end 40 blocks into one).
void notePlayPosition(PlayPosition* position, uint32_t reading) {
    position->bytes += static_cast<uint32_t>(reading - position->lastReading);
    position->lastReading = reading;
}

int32_t playingBlockAt(const PlayPosition* position) {
    uint64_t frames = position->bytes >> 2;
    return static_cast<int32_t>((frames % static_cast<uint64_t>(bufferFrames)) / static_cast<uint64_t>(blockFrames));
}

int32_t ringFrameAt(uint32_t bytes) {
    uint64_t frames = static_cast<uint64_t>(bytes >> 2) + static_cast<uint64_t>(loadRelaxed(&wrapFrames));
    return static_cast<int32_t>(frames % static_cast<uint64_t>(bufferFrames));
}

uint32_t outputLoop() {
    PlayPosition position = {};
    while (!loadAcquire(&stopRequested)) {
        uint32_t reading = 0;
        if (waveBytesPlayed(&reading)) {
            notePlayPosition(&position, reading);
            // The count less the reading is a whole number of wraps of 2^32 bytes.
            uint64_t wrapped = (position.bytes - reading) >> 2;
            storeRelaxed(&wrapFrames, static_cast<int32_t>(wrapped % static_cast<uint64_t>(bufferFrames)));
            catchUpTo(playingBlockAt(&position));
        }
        sleepMilliseconds(PollMilliseconds);
    }
    storeRelease(&threadExited, uint8_t(1));
    return 0;
}
