// The tick driver: row tick or later tick, and the move to the next row, order
// entry or restart position.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

static int32_t currentRowCount(const Song* song) {
    const Pattern* pattern = currentPattern(song);
    return pattern ? pattern->rowCount : 0;
}

// A row beyond the pattern (a break to row 40 of a 32-row pattern) plays the
// pattern from its first row.
void nextRowTickPosition(const Song* song, int32_t* order, int32_t* row) {
    int32_t nextOrder = song->nextOrder >= 0 ? song->nextOrder : song->order;
    int32_t nextRow = song->nextRow >= 0 ? song->nextRow : song->row;
    if (nextOrder >= playedLength(song)) nextOrder = restartOrder(song);
    const Pattern* pattern = patternAt(song, nextOrder);
    if (nextRow < 0 || nextRow >= (pattern ? pattern->rowCount : 0)) nextRow = 0;
    *order = nextOrder;
    *row = nextRow;
}

static void takePendingPosition(Song* song) {
    if (song->nextOrder >= 0) song->carriedRow = 0;
    nextRowTickPosition(song, &song->order, &song->row);
}

static void scheduleNextRow(Song* song) {
    if (song->nextRow != -1) return;
    song->nextRow = song->row + 1;
    if (song->nextRow < currentRowCount(song)) return;
    song->nextOrder = song->order + 1;
    if (song->nextOrder >= playedLength(song)) song->nextOrder = restartOrder(song);
    song->nextRow = loopJumpsAfterRow(song) ? song->carriedRow : 0;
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
