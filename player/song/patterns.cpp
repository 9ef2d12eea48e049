// Unpacks the XM patterns into fixed five-byte cells, and gives the order
// entries that name a pattern the module lacks an empty pattern of 64 rows.
#include "player/song/parse.h"

static void readPatternHeader(MemoryReader* reader, ParseState* state) {
    readU32(&state->patternHeaderLength, reader);
    readU8(&state->packingType, reader);
    readU16(&state->rowCount, reader);
    readU16(&state->packedSize, reader);
}

// The cell when the data hold all the bytes a cell can take (six): read
// without a check for the end.
static void unpackWholeCell(Cell* cell, MemoryReader* reader) {
    const uint8_t* first = reader->base + reader->position;
    const uint8_t* at = first;
    uint8_t b = *at++;
    if (b & 0x80) {
        if (b & 0x01) cell->note = *at++;
        if (b & 0x02) cell->instrument = *at++;
        if (b & 0x04) cell->volume = *at++;
        if (b & 0x08) cell->effect = *at++;
        if (b & 0x10) cell->effectParam = *at++;
    } else {
        if (b) cell->note = b;
        cell->instrument = at[0];
        cell->volume = at[1];
        cell->effect = at[2];
        cell->effectParam = at[3];
        at += 4;
    }
    reader->position += static_cast<int32_t>(at - first);
}

// A cell is either a flag byte (bit 7) followed by the fields whose bits are set,
// or the note followed by the four other fields. Near the end of the data each
// byte is read by itself, so that the fields the end cuts off stay as they were.
static void unpackCell(Cell* cell, MemoryReader* reader) {
    if (reader->size - reader->position >= 6) {
        unpackWholeCell(cell, reader);
        if (cell->note == 97) cell->note = KeyOffNote;
        if (cell->instrument > 128) cell->instrument = 0;
        return;
    }
    uint8_t b = 0;
    readU8(&b, reader);
    if (b & 0x80) {
        if (b & 0x01) readU8(&cell->note, reader);
        if (b & 0x02) readU8(&cell->instrument, reader);
        if (b & 0x04) readU8(&cell->volume, reader);
        if (b & 0x08) readU8(&cell->effect, reader);
        if (b & 0x10) readU8(&cell->effectParam, reader);
    } else {
        if (b) cell->note = b;
        readU8(&cell->instrument, reader);
        readU8(&cell->volume, reader);
        readU8(&cell->effect, reader);
        readU8(&cell->effectParam, reader);
    }
    if (cell->note == 97) cell->note = KeyOffNote;
    if (cell->instrument > 128) cell->instrument = 0;
}

static int allocateCells(Pattern* pattern, int32_t rows, int16_t channels) {
    pattern->rowCount = rows;
    pattern->cells = static_cast<Cell*>(loadAlloc(static_cast<uint64_t>(rows) * channels * sizeof(Cell)));
    return pattern->cells != nullptr;
}

// The packed size only tells whether data follow; the cells themselves say
// where the pattern ends.
static int parsePattern(Song* song, Pattern* pattern, MemoryReader* reader, ParseState* state) {
    int64_t start = reader->position;
    readPatternHeader(reader, state);
    if (!allocateCells(pattern, state->rowCount, song->channelCount)) return 0;
    int bySize = readsPatternBySizeFields(song);
    int64_t cells = start + state->patternHeaderLength;
    int64_t end = cells + state->packedSize;
    if (bySize) seekTo(reader, cells);
    if (state->packedSize == 0) return 1;
    int32_t count = pattern->rowCount * song->channelCount;
    // By the size fields, cells past the packed data stay empty.
    for (int32_t i = 0; i < count && !(bySize && reader->position >= end); i++) unpackCell(&pattern->cells[i], reader);
    if (bySize) seekTo(reader, end);
    return 1;
}

int parsePatterns(Song* song, MemoryReader* reader, ParseState* state) {
    for (int32_t i = 0; i < state->patternCount; i++) {
        if (!parsePattern(song, &song->patterns[i], reader, state)) return 0;
        if (!reader->overrun) state->report.wholePatterns++;
    }
    for (int32_t i = state->patternCount; i < song->usedPatternCount; i++)
        if (!allocateCells(&song->patterns[i], 64, song->channelCount)) return 0;
    return 1;
}
