// The XM loader: a read/seek cursor over the module bytes in memory, the parser
// that builds a Song from them, and the release of a Song.
#pragma once
#include <cstdint>
#include "player/song/song.h"

struct MemoryReader {
    const uint8_t* base;  // first XM byte (the byte after the count)
    int32_t size;
    int32_t position;
    uint8_t overrun;  // set once a read or a seek has asked for bytes past the end
};

// Copies up to count bytes at the cursor into destination and advances the cursor
// by the number copied; bytes past the end are not touched. Null reader: nothing.
void read(void* destination, uint32_t count, MemoryReader* reader);
// Little-endian fields at the cursor, lowest byte first. Each byte that the data
// still hold replaces its byte of the field and advances the cursor; a byte past
// the end leaves its byte of the field as it was, so a field that the end cuts
// off keeps its old value, or its old high bytes. Null reader: nothing. readU8
// is inline, since the pattern cells are read byte by byte.
inline void readU8(uint8_t* field, MemoryReader* reader) {
    if (!reader) return;
    if (reader->position < reader->size)
        *field = reader->base[reader->position++];
    else
        reader->overrun = 1;
}
void readU16(uint16_t* field, MemoryReader* reader);
void readU32(uint32_t* field, MemoryReader* reader);
// The signed forms, read as their unsigned bits.
void readI8(int8_t* field, MemoryReader* reader);
void readI16(int16_t* field, MemoryReader* reader);
// Moves the cursor: origin 0 from the start, 1 from the cursor, 2 from the end;
// the cursor stays within 0..size (a place past the end sets overrun).
void seek(MemoryReader* reader, int32_t offset, int32_t origin);

// Builds a Song from a blob (a 32-bit little-endian byte count, then that many XM
// bytes), with `tick` as its tickCallback (the sequencer's sequencerTick for
// playback). Returns null when the blob is empty or the module is rejected.
Song* loadSong(const uint8_t* blob, TickCallback tick);
// The same for a song to be played in the given PlaybackProfile (loadSong's
// songs play in IntroProfile); the loader reads patterns by its rules too.
Song* loadSongFor(const uint8_t* blob, TickCallback tick, uint8_t profile);
// What a load found in the module and what the end of the file cut off: the
// header's values as the file stores them, and for each kind of part how many
// the file declares and how many it holds whole. A part that the end cuts into
// is not whole, and every part after it is missing too.
struct LoadReport {
    uint32_t fileBytes;   // the module's bytes (the blob's count)
    int64_t headerBytes;  // the header's: 60 and its size field, at least the 80 of the fixed fields
    uint16_t channels;    // the header's channel count, speed and tempo, unsigned
    uint16_t speed;
    uint16_t tempo;
    int32_t patterns;          // the header's pattern count
    int32_t wholePatterns;     // patterns whose header and cells the file holds
    int32_t instruments;       // the header's instrument count (0 when it reads as negative)
    int32_t wholeInstruments;  // instruments whose header and sample headers the file holds
    int32_t samples;           // the samples that the whole instruments declare
    int32_t wholeSamples;      // those of them whose data the file holds
};
// loadSongFor that also fills *report (when not null) with what the parser met,
// as far as it went, whether or not the song loads. The loaded song is the same.
Song* loadSongReporting(const uint8_t* blob, TickCallback tick, uint8_t profile, LoadReport* report);

// Stops the song's playback (waiting for a block being rendered from it) and
// frees it with all it owns; 1 when done, 0 when given no song.
int releaseSong(Song* song);
