// The output state shared by the block ring, the output thread and playback
// control, and the opening of the device with the sizes derived from its rate.
#include "player/output/output.h"
#include "player/output/mixer.h"
#include "platform/wave.h"

int32_t outputRate;
int32_t blockFrames;
int32_t bufferFrames;
int32_t rampFrames;
float rampScale;
int16_t* outputBuffer;
void* mixAllocation;
float* mixBuffer;
TimeInfo* timeInfos;
int32_t nextBlock;
int32_t audibleBlock;
int32_t wrapFrames;
Song* playingSong;
ThreadHandle outputThread;
uint8_t stopRequested;
uint8_t renderBusy;
uint8_t threadExited;
uint8_t silentOutput;

enum { BlockMilliseconds = 20, RampFramesAt44100 = 128 };

static void deriveSizes(int32_t rate) {
    // The frames of 20 ms, rounded up to a multiple of 4: 882 becomes 884.
    blockFrames = (rate * BlockMilliseconds / 1000 + 3) & ~3;
    // Two seconds' worth of blocks, so there are 100 at every rate.
    bufferFrames = (1000 / BlockMilliseconds) * blockFrames * 2;
    rampFrames = rate * RampFramesAt44100 / 44100;
    rampScale = static_cast<float>(1.0 / rampFrames);
    resetVoices();
}

int openOutput(int32_t rate) {
    outputRate = rate;
    if (!openWaveDevice(rate)) return 0;
    deriveSizes(rate);
    return 1;
}

void openSilentOutput(int32_t rate) {
    outputRate = rate;
    deriveSizes(rate);
}
