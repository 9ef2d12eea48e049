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
    readU32(&sample->length, reader);
    readU32(&sample->loopStart, reader);
    readU32(&sample->loopLength, reader);
    readU8(&sample->volume, reader);
    readI8(&sample->finetune, reader);
    readU8(&state->sampleType, reader);
    convertSampleHeader(sample, state->sampleType);
    uint8_t panning = static_cast<uint8_t>(sample->panning);
    readU8(&panning, reader);
    sample->panning = panning;
    readI8(&sample->relativeNote, reader);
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

// Each stored frame is the difference from the previous one; the sum wraps at
// 16 bits. A 16-bit difference is two bytes, low first. The frames may lie over
// the bytes they come from: frame k is written once bytes 2k and 2k + 1 are read.
static void decode16(int16_t* frames, const uint8_t* bytes, uint32_t length) {
    uint16_t previous = 0;
    for (uint32_t k = 0; k < length; k++) {
        uint16_t difference = static_cast<uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
        previous = static_cast<uint16_t>(previous + difference);
        frames[k] = static_cast<int16_t>(previous);
    }
}

// An 8-bit difference is the high half of a 16-bit one.
static void decode8(int16_t* frames, const uint8_t* bytes, uint32_t length) {
    uint16_t previous = 0;
    for (uint32_t k = 0; k < length; k++) {
        previous = static_cast<uint16_t>(previous + static_cast<uint16_t>(bytes[k] << 8));
        frames[k] = static_cast<int16_t>(previous);
    }
}

// Bytes the data run out before stay zero in the buffer. 16-bit frames are
// decoded in the buffer they were read into, which then holds the sample.
static int readFrames(Sample* sample, MemoryReader* reader) {
    uint64_t bytes = dataBytes(sample->length);
    uint8_t* buffer = static_cast<uint8_t*>(loadAlloc(bytes));
    if (!buffer) return 0;
    read(buffer, sample->bits == 16 ? sample->length * 2 : sample->length, reader);
    if (sample->bits == 16) {
        loadFree(sample->data, bytes);
        sample->data = reinterpret_cast<int16_t*>(buffer);
        decode16(sample->data, buffer, sample->length);
    } else {
        decode8(sample->data, buffer, sample->length);
        sample->bits = 16;
        loadFree(buffer, bytes);
    }
    return 1;
}

int readSampleData(Instrument* instrument, MemoryReader* reader, ParseState* state) {
    // The samples of an instrument whose headers the end cut into are not counted.
    int counted = !reader->overrun;
    for (int32_t j = 0; j < instrument->sampleCount; j++) {
        Sample* sample = instrument->samples[j];
        if (sample->length != 0 && !readFrames(sample, reader)) return 0;
        if (counted && (sample->length == 0 || !reader->overrun)) state->report.wholeSamples++;
    }
    return 1;
}
