// Row processing: each channel's cell of the current row becomes channel state,
// a note start, the row-tick part of its effect, and a voice update.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

static void processChannelRow(RowContext* context) {
    const Cell* cell = context->cell;
    context->x = cell->effectParam >> 4;
    context->y = cell->effectParam & 0x0F;
    // The cell the row plays, where FT2's rules make it another.
    Cell substitute;
    if (playsAsFt2(context->song)) {
        // The row tick always updates the volume (startCell), so a change of
        // the global volume needs no request here.
        takeGlobalVolume(context->song, context->channel);
        if (holdsCellForDelay(context->song, cell)) {
            // Held back to its delay tick: this tick plays the effect alone.
            substitute = {0, 0, 0, cell->effect, cell->effectParam};
            context->cell = &substitute;
        } else if (keyOffReplacesNote(context->song, cell)) {
            substitute = {KeyOffNote, cell->instrument, cell->volume, cell->effect, cell->effectParam};
            context->cell = &substitute;
        } else if (retriggersOnRowTick(context->song, context->channel, cell)) {
            // E90 on a row without a note: the last note again.
            substitute = {static_cast<uint8_t>(context->channel->note + 1), cell->instrument, cell->volume,
                          cell->effect, cell->effectParam};
            context->cell = &substitute;
        }
    }
    applyCell(context);
    applyRowEffect(context);
    stepAutoVibrato(context->song, context->channel, context->instrument);
    updateVoice(context->channel, context->sample, context->song);
}

void processRow(Song* song) {
    song->nextOrder = -1;
    song->nextRow = -1;
    const Cell* rowCells = currentRowCells(song);
    if (!rowCells) return;
    RowContext context = {};
    context.song = song;
    int32_t count = processedChannels(song);
    for (int32_t c = 0; c < count; c++) {
        context.channel = &channels[c];
        context.cell = &rowCells[c];
        processChannelRow(&context);
    }
}
