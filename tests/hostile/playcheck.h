// Plays a module blob end to end as the intro would (open the device, load,
// start playback, render, stop and release) with the caller rendering every
// block, and watches the rules that hostile input must not break: the position
// stays inside the order and pattern tables, every tick lasts at least a frame,
// voice steps stay below 256 frames per output frame, and the mixed output is
// finite and no louder than 64 full-scale voices.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlayCheck {
    int loaded;     // loadSong gave a song
    int started;    // startPlayback succeeded
    int64_t ticks;  // tick callbacks seen
    int64_t rowTicks;
    int32_t buffers;  // whole output buffers rendered (startPlayback's included)
    int32_t faults;   // broken rules; the first is described below
    char firstFault[200];
    // Highest order position and number of distinct (order, row) pairs played.
    int32_t highestOrder;
    int32_t distinctRows;
    float loudest;  // largest magnitude of a mixed value
};

// Renders startPlayback's buffer and then extraBuffers more (about 2 s each).
PlayCheck playBlob(const uint8_t* blob, int32_t extraBuffers);
// The same for size bytes of XM data, wrapped into a blob in a heap block of
// exactly the blob's size, so that a read past the data is a sanitizer report.
PlayCheck playXm(const uint8_t* data, size_t size, int32_t extraBuffers);

// The rules one by one, each adding to check->faults when broken: the song's
// position after a tick, the steps of voices 0..63, and count mixed values.
struct Song;
void checkPosition(const Song* song, PlayCheck* check);
void checkVoices(PlayCheck* check);
void checkValues(const float* values, int32_t count, PlayCheck* check);

// Output rate and buffer length used: 44100 Hz, 100 blocks of 884 frames.
enum { CheckRate = 44100 };
