// The tick driver: row tick or later tick, and the move to the next row, order
// entry or restart position. Also the tempo-to-frames conversion.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"
#include "player/common.h"
#include "player/output/output.h"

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

const Pattern* currentPattern(const Song* song) {
    if (song->order < 0 || song->order >= 256 || !song->patterns) return nullptr;
    int32_t number = song->orderTable[song->order];
    // guard: the loader allocates a pattern for every entry of the played orders.
    if (number >= song->patternCount) return nullptr;
    return &song->patterns[number];
}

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

static int32_t currentRowCount(const Song* song) {
    const Pattern* pattern = currentPattern(song);
    return pattern ? pattern->rowCount : 0;
}

// Takes the pending position; a row beyond the pattern (a break to row 40 of a
// 32-row pattern) plays the pattern from its first row.
static void takePendingPosition(Song* song) {
    if (song->nextOrder >= 0) song->order = song->nextOrder;
    if (song->nextRow >= 0) song->row = song->nextRow;
    if (song->order >= playedLength(song)) song->order = restartOrder(song);
    if (song->row < 0 || song->row >= currentRowCount(song)) song->row = 0;
}

static void scheduleNextRow(Song* song) {
    if (song->nextRow != -1) return;
    song->nextRow = song->row + 1;
    if (song->nextRow < currentRowCount(song)) return;
    song->nextOrder = song->order + 1;
    if (song->nextOrder >= playedLength(song)) song->nextOrder = restartOrder(song);
    song->nextRow = 0;
}

void sequencerTick(Song* song) {
    if (song->tick != 0) {
        processTickEffects(song);
    } else {
        takePendingPosition(song);
        processRow(song);
        scheduleNextRow(song);
    }
    song->tick += 1;
    if (song->tick >= song->speed + song->extraTicks) {
        song->extraTicks = 0;
        song->tick = 0;
    }
}

void setTempo(Song* song, int32_t bpm) {
    // A module's tempo of 0 or below has no meaning; it plays at the usual 125.
    if (bpm < 1) bpm = 125;
    song->bpm = bpm;
    song->samplesPerTick = tickFrames(song, bpm, outputRate);
}
