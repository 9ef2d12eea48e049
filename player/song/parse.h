// Pieces of the XM parser shared between its files; not used outside player/song.
#pragma once
#include <cstdint>
#include "player/song/loader.h"

// Upper bound on the memory one load may hold at once (pattern cells, samples,
// records and temporary sample buffers). The largest real modules need a few
// MB; a 32-channel module of 256 patterns of 256 rows has 10 MB of cells.
enum : uint32_t { MaxLoadBytes = 64u << 20 };

// Working values of the parser that are not kept in the song. Missing bytes at
// the end of the data leave them as they were, like the song's own fields.
struct ParseState {
    uint32_t headerSize;
    uint16_t patternCount;
    uint32_t patternHeaderLength;
    uint8_t packingType;
    uint16_t rowCount;
    uint16_t packedSize;
    uint32_t instrumentHeaderSize;
    uint16_t sampleCount;
    uint32_t sampleHeaderSize;
    uint8_t sampleType;
    LoadReport report;  // what the file declares and holds, counted as the parser goes
};

// A zero-filled block counted against MaxLoadBytes; null past the bound or when
// the heap has none. The count starts again with resetLoadBudget.
void* loadAlloc(uint64_t bytes);
// Gives back a block of loadAlloc that the song will not own.
void loadFree(void* block, uint64_t bytes);
// Starts the count of loadAlloc's bytes again at 0 (one load's budget).
void resetLoadBudget();

// Moves the cursor to an absolute position computed in 64 bits, kept in 0..size.
void seekTo(MemoryReader* reader, int64_t position);

// Reads the header-counted patterns into song->patterns (cells unpacked, a
// missing or empty pattern as empty rows); 1 on success, 0 when memory fails.
int parsePatterns(Song* song, MemoryReader* reader, ParseState* state);
// Reads the instruments with their sample headers and data into
// song->instruments; 1 on success, 0 when memory fails.
int parseInstruments(Song* song, MemoryReader* reader, ParseState* state);
// Brings a parsed song within the limits that the sequencer and the mixer rely
// on (envelopes, loops, volumes, patterns); 1 on success, 0 when memory fails.
int sanitiseSong(Song* song);
