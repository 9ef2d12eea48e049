// The output device and block ring: one looping device buffer cut into blocks,
// each rendered again (sequencer ticks and mixing) once the device has passed it,
// with the song position recorded per block for the visual half.
#pragma once
#include <cstdint>
#include "player/song/song.h"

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
extern uint8_t stopRequested;
extern uint8_t renderBusy;
extern uint8_t threadExited;

int openOutput(int32_t rate);
int startPlayback(Song* song);
void renderBlock();
int stopPlayback(Song* song);
void clipBlock(int16_t* destination, const float* source, int32_t frames);
