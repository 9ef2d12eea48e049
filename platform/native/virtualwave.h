// The native build's wave device is a virtual one: nothing is heard, the play
// position moves only when the caller moves it, and every call is counted so
// that tests can see what the output side did with the device.
#pragma once
#include <cstdint>

struct VirtualWave {
    int32_t failOpen;     // set: opens fail
    int32_t failPrepare;  // set: prepareWaveBuffer fails
    int32_t failWrite;    // set: writeWaveBuffer fails
    int32_t isOpen;
    int32_t rate;
    int32_t isPrepared;
    int32_t isPlaying;  // written and not reset since
    int32_t isPaused;
    void* data;  // the buffer description's data pointer
    uint32_t bytes;
    uint32_t loops;
    uint32_t playedBytes;  // the play position; read with atomics
    // Where a written buffer's play position starts: 0 as on a real device; a
    // test sets a count near 2^32 to play across the count's wrap soon.
    uint32_t startBytes;
    int32_t failPosition;  // set (with an atomic store): position readings fail
    int32_t opens;
    int32_t prepares;
    int32_t writes;
    int32_t pauses;
    int32_t restarts;
    int32_t resets;
    int32_t unprepares;
    int32_t closes;
};

extern VirtualWave virtualWave;

// Everything back to zero: no device, no buffer, no counts, no failures.
void resetVirtualWave();
// Moves the play position on by this many frames (4 bytes each) while the buffer
// is playing and not paused; returns 1 when it moved.
int advanceVirtualWave(uint32_t frames);
