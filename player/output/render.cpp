// Rendering one block of the ring: the block is cut into stretches at tick
// boundaries, the sequencer runs at each boundary and the mixer fills the
// stretches between, then the floats are saturated into the device buffer.
#include "player/output/output.h"
#include "player/output/mixer.h"
#include "player/common.h"
#include "platform/atomic.h"

static void clearFrames(float* frames, int32_t count) {
    for (int32_t i = 0; i < count * 2; i++) frames[i] = 0.0f;
}

// Runs the tick that is due and returns its length in frames. The length is read
// after the call, so a tempo change made by this tick already sets it; a length
// below one frame (never set by the sequencer) counts as one.
static int32_t runTick(Song* song) {
    if (song->tickCallback) song->tickCallback(song);
    return song->samplesPerTick > 0 ? song->samplesPerTick : 1;
}

static void recordPosition(TimeInfo* info, const Song* song) {
    storeRelaxed(&info->order, static_cast<uint8_t>(song->order));
    storeRelaxed(&info->row, static_cast<uint8_t>(song->row));
}

void renderBlock() {
    Song* song = playingSong;
    if (!song || !mixBuffer || !outputBuffer || !timeInfos || blockFrames <= 0) return;
    int32_t start = nextBlock * blockFrames;
    float* frames = mixBuffer + start * 2;
    clearFrames(frames, blockFrames);
    int32_t done = 0;
    int32_t left = song->tickSamplesLeft;
    while (done < blockFrames) {
        if (left <= 0) left = runTick(song);
        int32_t count = done + left > blockFrames ? blockFrames - done : left;
        mixVoices(frames + done * 2, count);
        done += count;
        left -= count;
    }
    recordPosition(&timeInfos[nextBlock], song);
    song->tickSamplesLeft = left;
    clipBlock(outputBuffer + start * 2, frames, blockFrames);
    nextBlock++;
    if (nextBlock >= blockCount()) nextBlock = 0;
}

// Nearest integer with ties to even, saturated to 16 bits. Values beyond the
// range are clamped before the conversion, which would not hold them.
static int16_t toSample(float value) {
    if (value >= 32767.0f) return 32767;
    if (!(value > -32768.0f)) return -32768;
    return static_cast<int16_t>(roundToInt(value));
}

void clipBlock(int16_t* destination, const float* source, int32_t frames) {
    if (frames <= 0 || !destination || !source) return;
    for (int32_t i = 0; i < frames * 2; i++) destination[i] = toSample(source[i]);
}
