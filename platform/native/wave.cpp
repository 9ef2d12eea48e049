// The virtual wave device of the native build (see virtualwave.h). It also
// serves the offline renderer, which moves the play position itself.
#include "platform/wave.h"
#include "platform/native/virtualwave.h"

// Models the device as one global record that the calls check and change. An open must come before
// a prepare and a prepare before a write, or the later call returns 0 and is not counted. From a
// write until a reset, advanceVirtualWave moves the position that waveBytesPlayed reads.
VirtualWave virtualWave;

void resetVirtualWave() { virtualWave = VirtualWave{}; }

int advanceVirtualWave(uint32_t frames) {
    if (!virtualWave.isPlaying || virtualWave.isPaused) return 0;
    // The unsigned count wraps as a real one does: at 0xFFFFFFFC, two frames add 8 bytes and leave
    // 4.
    __atomic_fetch_add(&virtualWave.playedBytes, frames * 4, __ATOMIC_RELAXED);
    return 1;
}

int openWaveDevice(int32_t rate) {
    if (virtualWave.failOpen) return 0;
    virtualWave.isOpen = 1;
    virtualWave.rate = rate;
    virtualWave.opens++;
    return 1;
}

int prepareWaveBuffer(void* data, uint32_t bytes) {
    // Recorded before the check, so waveBufferData returns the pointer even after a failed
    // prepare, until forgetWaveBuffer.
    virtualWave.data = data;
    virtualWave.bytes = bytes;
    virtualWave.loops = 0xFFFFFFFF;
    if (virtualWave.failPrepare || !virtualWave.isOpen) return 0;
    virtualWave.isPrepared = 1;
    virtualWave.prepares++;
    return 1;
}

int writeWaveBuffer() {
    if (virtualWave.failWrite || !virtualWave.isPrepared) return 0;
    // A pause is left as it is: a buffer written while paused stays still until a restart or
    // reset.
    virtualWave.isPlaying = 1;
    __atomic_store_n(&virtualWave.playedBytes, virtualWave.startBytes, __ATOMIC_RELAXED);
    virtualWave.writes++;
    return 1;
}

int waveBytesPlayed(uint32_t* bytes) {
    if (__atomic_load_n(&virtualWave.failPosition, __ATOMIC_RELAXED)) return 0;
    *bytes = __atomic_load_n(&virtualWave.playedBytes, __ATOMIC_RELAXED);
    return 1;
}

void pauseWaveDevice() {
    virtualWave.isPaused = 1;
    virtualWave.pauses++;
}

void restartWaveDevice() {
    virtualWave.isPaused = 0;
    virtualWave.restarts++;
}

void resetWaveDevice() {
    virtualWave.isPlaying = 0;
    virtualWave.isPaused = 0;
    // Back to 0, not to startBytes, which counts only at the next write.
    __atomic_store_n(&virtualWave.playedBytes, 0, __ATOMIC_RELAXED);
    virtualWave.resets++;
}

void unprepareWaveBuffer() {
    virtualWave.isPrepared = 0;
    virtualWave.unprepares++;
}

void* waveBufferData() { return virtualWave.data; }

void forgetWaveBuffer() { virtualWave.data = nullptr; }

void closeWaveDevice() {
    if (!virtualWave.isOpen) return;
    virtualWave.isOpen = 0;
    virtualWave.closes++;
}
