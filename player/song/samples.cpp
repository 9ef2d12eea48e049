// Sample headers and sample data: loop kind and bit depth from the type byte,
// byte units to frames, and delta decoding into 16-bit frames.
#include "player/song/samples.h"

// The loop kind and depth from the type byte, then the loop in frames.
static void convertSampleHeader(Sample* sample, uint8_t type) {
    sample->loopType = NoLoop;
    sample->bits = 8;
    if (type & 0x01) sample->loopType = ForwardLoop;
    if (type & 0x02) sample->loopType = PingPongLoop;
    if (type & 0x10) sample->bits = 16;
    if (sample->loopType == NoLoop) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
    }
    if (sample->bits == 16) {
        sample->length /= 2;
        sample->loopStart /= 2;
        sample->loopLength /= 2;
    }
    if (sample->loopLength == 0) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
        sample->loopType = NoLoop;
    }
}

static int readSampleHeader(Sample* sample, MemoryReader* reader, ParseState* state) {
    read(&sample->length, 4, reader);
    read(&sample->loopStart, 4, reader);
    read(&sample->loopLength, 4, reader);
    read(&sample->volume, 1, reader);
    read(&sample->finetune, 1, reader);
    read(&state->sampleType, 1, reader);
    convertSampleHeader(sample, state->sampleType);
    uint8_t panning = static_cast<uint8_t>(sample->panning);
    read(&panning, 1, reader);
    sample->panning = panning;
    read(&sample->relativeNote, 1, reader);
    seek(reader, 23, 1);
    if (sample->length == 0) return 1;
    sample->data = static_cast<int16_t*>(loadAlloc(dataBytes(sample->length)));
    return sample->data != nullptr;
}

int readSampleHeaders(Instrument* instrument, MemoryReader* reader, ParseState* state) {
    for (int32_t j = 0; j < instrument->sampleCount; j++) {
        Sample* sample = static_cast<Sample*>(loadAlloc(sizeof(Sample)));
        instrument->samples[j] = sample;
        if (!sample || !readSampleHeader(sample, reader, state)) return 0;
    }
    return 1;
}

// Each stored frame is the difference from the previous one; the sum wraps at 16 bits.
static void deltaDecode(int16_t* frames, uint32_t length) {
    uint16_t previous = 0;
    for (uint32_t k = 0; k < length; k++) {
        previous = static_cast<uint16_t>(previous + static_cast<uint16_t>(frames[k]));
        frames[k] = static_cast<int16_t>(previous);
    }
}

// Bytes the data run out before stay zero in the buffer.
static int readFrames(Sample* sample, MemoryReader* reader) {
    uint64_t bytes = dataBytes(sample->length);
    uint8_t* buffer = static_cast<uint8_t*>(loadAlloc(bytes));
    if (!buffer) return 0;
    read(buffer, sample->bits == 16 ? sample->length * 2 : sample->length, reader);
    if (sample->bits == 16) {
        loadFree(sample->data, bytes);
        sample->data = reinterpret_cast<int16_t*>(buffer);
    } else {
        // An 8-bit frame becomes the high half of a 16-bit one.
        for (uint32_t k = 0; k < sample->length; k++)
            sample->data[k] = static_cast<int16_t>(static_cast<uint16_t>(buffer[k] << 8));
        sample->bits = 16;
        loadFree(buffer, bytes);
    }
    deltaDecode(sample->data, sample->length);
    return 1;
}

int readSampleData(Instrument* instrument, MemoryReader* reader) {
    for (int32_t j = 0; j < instrument->sampleCount; j++) {
        Sample* sample = instrument->samples[j];
        if (sample->length != 0 && !readFrames(sample, reader)) return 0;
    }
    return 1;
}
