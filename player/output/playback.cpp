// Starting and stopping playback on the block ring: the song and channels are
// reset, the whole buffer is rendered on the calling thread, the device loops
// over it (or, without a device, the silent clock starts) and only then the
// output thread is created. Stopping is a hand-shake over three byte flags, so
// the main thread frees nothing the thread still uses.
#include "player/output/output.h"
#include "player/output/mixer.h"
#include "player/sequencer/sequencer.h"
#include "platform/atomic.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "platform/wave.h"
#include <cstdint>

static void resetSongPosition(Song* song) {
    song->nextOrder = -1;
    song->nextRow = -1;
    song->globalVolume = song->initialGlobalVolume;
    song->speed = song->defaultSpeed;
    song->row = 0;
    song->order = 0;
    song->tickSamplesLeft = 0;
    song->tick = 0;
    song->extraTicks = 0;
    song->carriedRow = 0;
    setTempo(song, song->defaultBpm);
}

// Channel i drives voice i; a song never has more channels than records.
static void bindChannels(const Song* song) {
    int32_t count = song->channelCount < int32_t(MaxChannels) ? song->channelCount : int32_t(MaxChannels);
    for (int32_t i = 0; i < count; i++) {
        channels[i] = Channel{};
        channels[i].voice = &voices[i];
    }
}

void resetPlayback(Song* song) {
    resetSongPosition(song);
    bindChannels(song);
}

void releaseDeviceBuffer() {
    zeroFree(outputBuffer);
    outputBuffer = nullptr;
    forgetWaveBuffer();
}

static void releaseMixBuffer() {
    zeroFree(mixAllocation);
    mixAllocation = nullptr;
    mixBuffer = nullptr;
}

static void releaseTimeInfos() {
    zeroFree(timeInfos);
    timeInfos = nullptr;
}

void waitForRenderedBlock() {
    while (loadAcquire(&renderBusy)) {
    }
}

// Gives back everything startPlayback takes, the device buffer included; used
// when a start fails part-way, after the device has let go of the buffer.
static void releaseRing() {
    releaseMixBuffer();
    releaseTimeInfos();
    releaseDeviceBuffer();
    playingSong = nullptr;
}

static int takeRing() {
    timeInfos = static_cast<TimeInfo*>(zeroAlloc(static_cast<uint32_t>(blockCount()) * sizeof(TimeInfo)));
    outputBuffer = static_cast<int16_t*>(zeroAlloc(static_cast<uint32_t>(bufferFrames) * 4));
    mixAllocation = zeroAlloc(static_cast<uint32_t>(bufferFrames) * 8 + 256);
    if (!timeInfos || !outputBuffer || !mixAllocation) return 0;
    mixBuffer = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mixAllocation) + 15) & ~uintptr_t(15));
    return 1;
}

static void renderWholeBuffer() {
    nextBlock = 0;
    storeRelaxed(&audibleBlock, int32_t(0));
    storeRelaxed(&wrapFrames, int32_t(0));
    do {
        renderBlock();
    } while (nextBlock != 0);
}

// A start that finds music still playing ends it first, buffer and all. A
// buffer left by an earlier stop is given back too: the stop has taken it from
// the device, and the new start takes a buffer of its own.
static void endPreviousPlayback() {
    if (playingSong) stopPlayback(playingSong);
    releaseDeviceBuffer();
}

int startPlayback(Song* song) {
    if (!song) return 0;
    if (blockFrames <= 0 || bufferFrames < blockFrames) return 0;  // no device has been opened
    endPreviousPlayback();
    resetPlayback(song);
    playingSong = song;
    if (!takeRing()) {
        releaseRing();
        return 0;
    }
    if (!prepareWaveBuffer(outputBuffer, static_cast<uint32_t>(bufferFrames) * 4)) {
        releaseRing();
        return 0;
    }
    renderWholeBuffer();
    if (!writeWaveBuffer()) {
        unprepareWaveBuffer();
        releaseRing();
        return 0;
    }
    storeRelease(&stopRequested, uint8_t(0));
    storeRelease(&threadExited, uint8_t(0));
    outputThread = startThread(outputLoop);
    if (!outputThread) {
        // Without a thread the device would loop the same two seconds forever.
        resetWaveDevice();
        unprepareWaveBuffer();
        releaseRing();
        return 0;
    }
    return 1;
}

// The ring of the silent clock is its TimeInfo records alone: nothing is mixed,
// so there is no float buffer, no device buffer and no device.
int startSilentPlayback(Song* song) {
    if (!song) return 0;
    if (blockFrames <= 0 || bufferFrames < blockFrames) return 0;  // no sizes have been derived
    endPreviousPlayback();
    resetPlayback(song);
    playingSong = song;
    silentOutput = 1;
    timeInfos = static_cast<TimeInfo*>(zeroAlloc(static_cast<uint32_t>(blockCount()) * sizeof(TimeInfo)));
    if (!timeInfos) {
        releaseRing();
        silentOutput = 0;
        return 0;
    }
    renderWholeBuffer();
    startSilentClock();
    storeRelease(&stopRequested, uint8_t(0));
    storeRelease(&threadExited, uint8_t(0));
    outputThread = startThread(silentLoop);
    if (!outputThread) {
        releaseRing();
        silentOutput = 0;
        return 0;
    }
    return 1;
}

int stopPlayback(Song* song) {
    if (!song) return 0;
    storeRelease(&stopRequested, uint8_t(1));
    waitForRenderedBlock();
    if (outputThread) {
        while (!loadAcquire(&threadExited)) sleepMilliseconds(50);
        closeThread(outputThread);
        outputThread = nullptr;
    }
    releaseMixBuffer();
    if (waveBufferData()) {
        resetWaveDevice();
        unprepareWaveBuffer();
    }
    playingSong = nullptr;
    releaseTimeInfos();
    silentOutput = 0;
    return 1;
}
