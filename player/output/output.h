// The output device and block ring: one looping device buffer cut into blocks,
// each rendered again (sequencer ticks and mixing) once the device has passed it,
// with the song position recorded per block for the visual half.
#pragma once
#include <cstdint>
#include "player/song/song.h"
#include "platform/thread.h"

struct TimeInfo {
    uint8_t order;
    uint8_t row;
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
extern Song* playingSong;
extern ThreadHandle outputThread;
extern uint8_t stopRequested;
extern uint8_t renderBusy;
extern uint8_t threadExited;

// Blocks in the output buffer (100 at every rate once the device is open).
inline int32_t blockCount() { return blockFrames > 0 ? bufferFrames / blockFrames : 0; }

int openOutput(int32_t rate);
// The resets of a playback start: position, speed, global volume and tick
// counters, the tempo from the song's default, the song's channels zeroed and
// channel i bound to voice i.
void resetPlayback(Song* song);
int startPlayback(Song* song);
void renderBlock();
// The output thread's procedure: every 5 ms, renders the blocks that the device
// has passed, until stopRequested is set.
uint32_t outputLoop();
// Renders the blocks from nextBlock up to the one before playingBlock (wrapping),
// moving audibleBlock along, with renderBusy set around each block.
void catchUpTo(int32_t playingBlock);
int stopPlayback(Song* song);
void clipBlock(int16_t* destination, const float* source, int32_t frames);
