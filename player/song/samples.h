// The sample reader of the XM parser: headers, then delta-decoded 16-bit frames.
#pragma once
#include "player/song/parse.h"

// Reads the instrument's sampleCount 40-byte sample headers into new Sample
// records in slots 0.. and gives each sample with frames a zeroed data block;
// 1 on success, 0 when memory fails.
int readSampleHeaders(Instrument* instrument, MemoryReader* reader, ParseState* state);
// Reads the sample data that follow the headers, in slot order, as 16-bit frames
// (delta-decoded, 8-bit data widened), and counts the samples held whole in
// state->report; 1 on success, 0 when memory fails. Touches the samples' data.
int readSampleData(Instrument* instrument, MemoryReader* reader, ParseState* state);
// Bytes of a data block: the frames and 8 frames after them, counted in 64 bits
// so that a length of 0xFFFFFFFF cannot wrap.
inline uint64_t dataBytes(uint32_t length) { return static_cast<uint64_t>(length) * 2 + 16; }
