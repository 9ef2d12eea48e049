// The output device and block ring: one looping device buffer cut into blocks,
// each rendered again (sequencer ticks and mixing) once the device has passed it,
// with the song position recorded per block for the visual half.
#pragma once
#include <cstdint>
#include "player/song/song.h"
#include "platform/thread.h"

// The song's position at a block's end (order, row) and, where the order
// changed inside the block, the frame of the block at which the last change
// came (the tick that began the new order) with the position just before it.
// A block without a change has changeFrame 0 and the earlier position equal to
// the end's.
struct TimeInfo {
    uint8_t order;
    uint8_t row;
    uint8_t earlierOrder;
    uint8_t earlierRow;
    uint16_t changeFrame;
};

extern int32_t outputRate;
extern int32_t blockFrames;
extern int32_t bufferFrames;
extern int32_t rampFrames;
extern float rampScale;
extern int16_t* outputBuffer;
extern void* mixAllocation;
extern float* mixBuffer;
extern TimeInfo* timeInfos;
extern int32_t nextBlock;
extern int32_t audibleBlock;
// What the wraps of the device's 32-bit byte count add to the ring frame its
// reading names: (wraps * 2^30 frames) mod bufferFrames, published by the
// output thread at each reading, so that another thread can place a reading of
// its own in the ring. Read and written with atomics.
extern int32_t wrapFrames;
extern Song* playingSong;
extern ThreadHandle outputThread;
extern uint8_t stopRequested;
extern uint8_t renderBusy;
extern uint8_t threadExited;
// 1 while playback runs on the silent clock instead of a device: blocks then run
// the sequencer's ticks and record their TimeInfo but mix nothing. Written only
// while no output thread runs.
extern uint8_t silentOutput;

// Blocks in the output buffer (100 at every rate once the device is open).
inline int32_t blockCount() { return blockFrames > 0 ? bufferFrames / blockFrames : 0; }

// Sets outputRate, opens the wave device at that rate and derives the block and
// buffer sizes from it, resetting the voice table; returns 1 when the device
// opened, 0 otherwise (the sizes and the voices are then left as they were).
int openOutput(int32_t rate);
// The sizes and the voice reset of openOutput, without a device: for playing on
// the silent clock.
void openSilentOutput(int32_t rate);
// The resets of a playback start: position, speed, global volume and tick
// counters, the tempo from the song's default, the song's channels zeroed and
// channel i bound to voice i.
void resetPlayback(Song* song);
// Starts the song on the opened device: resets playback, renders the whole
// ring, hands the device buffer to the device and starts the output thread.
// Returns 1 when playing; 0 (everything taken given back) when no device is
// open or any step fails. Ends what played before.
int startPlayback(Song* song);
// Renders ring block nextBlock from playingSong: runs the song's ticks over the
// block's frames, mixes the voices, clips into outputBuffer and records the
// block's TimeInfo; then moves nextBlock on. Touches the voices, the song and
// the ring.
void renderBlock();
// The device's play position counted in 64 bits from its 32-bit readings, which
// wrap after 2^32 bytes: each reading adds its unsigned 32-bit distance from the
// one before, so a count that wraps goes on counting. Readings must come less
// than 2^32 bytes (6.76 hours at 44100 Hz) apart. Zeroed at the buffer's write,
// where the device's count is 0.
struct PlayPosition {
    uint32_t lastReading;
    uint64_t bytes;  // bytes played since the buffer was written
};
// Takes a reading of the device's byte count into position.
void notePlayPosition(PlayPosition* position, uint32_t reading);
// The ring block the device plays at position (0..blockCount() - 1); needs the sizes.
int32_t playingBlockAt(const PlayPosition* position);
// The output thread's procedure: every 5 ms, renders the blocks that the device
// has passed, until stopRequested is set. A poll whose position reading fails
// renders nothing.
uint32_t outputLoop();
// The ring frame (0..bufferFrames - 1) that a device reading of bytes names,
// the published wraps counted in; needs the sizes.
int32_t ringFrameAt(uint32_t bytes);
// Renders the blocks from nextBlock up to the one before playingBlock (wrapping),
// moving audibleBlock along, with renderBusy set around each block.
void catchUpTo(int32_t playingBlock);
// Stops playback: asks the output thread to end, waits for it, stops the
// device and frees the mix buffer and the TimeInfo ring (the device buffer
// stays until a start or the close). Returns 0 only for a null song.
int stopPlayback(Song* song);
// Waits (spinning) until the output thread is not inside a block: renderBusy,
// which it sets around each block, reads 0.
void waitForRenderedBlock();
// Frees the device buffer (outputBuffer) and tells the wave seam to forget it;
// only once the device has let go of it.
void releaseDeviceBuffer();
// Playback without a device: the song's ticks run block by block as the device
// path would run them, the whole ring first, then paced by the silent clock on
// the output thread, so that every block's TimeInfo is what the device would
// show. Needs the sizes (openOutput or openSilentOutput); stopped by stopPlayback.
int startSilentPlayback(Song* song);
// Renders the ring block nextBlock with renderBusy set around it and moves
// audibleBlock on: one step of the output thread. 0 when there was no ring to
// render from.
int renderNextBlock();

// The silent clock: the play position of a device that is not there, in
// microseconds of playing time, advanced by the output thread from the wall
// clock and held while paused. Its counts are 64-bit: nothing in it wraps.
void startSilentClock();
// Blocks the silent clock counts as played already when it starts: 0 for the
// show. Set before the start, to a multiple of the ring so that every block's
// record stays in its place, it lets a test begin a long show near its end
// without playing the hours before.
extern int64_t silentStartBlocks;
// Holds (hold 1) or releases (0) the clock; returns once the output thread has
// seen it, so that no wall time after a hold counts and none before a release.
void holdSilentClock(int hold);
// Blocks the output thread has rendered since the silent start (the ring's
// pre-rendering not counted), read with atomics.
int64_t silentBlocksPlayed();
// The output thread's procedure on the silent clock: every 5 ms, renders the
// blocks that a device started with the clock would have passed.
uint32_t silentLoop();
// Converts `frames` stereo float frames into 16-bit ones at destination, each
// value clamped to the 16-bit range and rounded to nearest (ties to even).
// Touches only destination; nothing for no frames or a null pointer.
void clipBlock(int16_t* destination, const float* source, int32_t frames);
