// Where the song stands: the channels and order entries that are played, the
// restart order, and the pattern and row cells of the current position.
#include "player/sequencer/internal.h"

int32_t processedChannels(const Song* song) {
    int32_t count = song->channelCount;
    // guard: the loader refuses more than 32 channels.
    if (count > MaxChannels) count = MaxChannels;
    return count < 0 ? 0 : count;
}

int32_t playedLength(const Song* song) {
    int32_t length = song->songLength;
    // guard: the loader keeps the song length within 1..256.
    if (length > 256) length = 256;
    return length < 0 ? 0 : length;
}

int32_t restartOrder(const Song* song) {
    int32_t restart = song->restartPosition;
    // guard: the loader puts the restart position inside the song.
    return (restart >= 0 && restart < playedLength(song)) ? restart : 0;
}

const Pattern* patternAt(const Song* song, int32_t order) {
    if (order < 0 || order >= 256 || !song->patterns) return nullptr;
    int32_t number = song->orderTable[order];
    // guard: the loader allocates a pattern for every entry of the played orders.
    if (number >= song->patternCount) return nullptr;
    return &song->patterns[number];
}

const Pattern* currentPattern(const Song* song) { return patternAt(song, song->order); }

// A row outside the pattern reads as empty cells: after a pattern loop jumps
// back, `row` holds the start row minus one (-1 for a loop from row 0) for the
// rest of the row's ticks, and a loop start remembered in a longer pattern can
// lie past the end of this one.
static const Cell emptyRow[MaxChannels] = {};

const Cell* currentRowCells(const Song* song) {
    const Pattern* pattern = currentPattern(song);
    if (!pattern || !pattern->cells || song->channelCount <= 0) return nullptr;
    if (song->row < 0 || song->row >= pattern->rowCount) return emptyRow;
    return pattern->cells + song->row * song->channelCount;
}
