// The extended effects (type 0x0E, sub-command in the high nibble): their
// row-tick and later-tick parts.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

// E6y: y = 0 marks the loop start; otherwise the body plays y + 1 times.
static void rowPatternLoop(RowContext* context) {
    Channel* channel = context->channel;
    Song* song = context->song;
    if (context->y == 0) {
        channel->loopStartRow = song->row;
        return;
    }
    if (channel->loopCounter == 0)
        channel->loopCounter = context->y;
    else
        channel->loopCounter -= 1;
    if (channel->loopCounter == 0) return;
    if (loopJumpsAfterRow(song)) {
        // The order stays unless a jump or break of this row moves it: the
        // pattern it names is entered at the loop's start row.
        song->nextRow = channel->loopStartRow;
        song->carriedRow = channel->loopStartRow;
    } else {
        song->row = channel->loopStartRow - 1;
    }
}

static void rowSetFinetune(RowContext* context) {
    if (setsFinetuneOfNote(context->song)) return;
    // The stand-in sample is shared and stays all zero.
    if (context->sample != &emptySample) context->sample->finetune = static_cast<int8_t>(context->y);
}

// EDy on the row tick: the cell's volume, pitch and panning changes are held
// back until tick y.
static void rowNoteDelay(RowContext* context) {
    if (delaysWholeCell(context->song)) return;
    Channel* channel = context->channel;
    channel->volume = context->savedVolume;
    channel->period = context->savedPeriod;
    channel->panning = context->savedPanning;
    channel->updateFlags &= ~(Pitch | Volume | Panning | Trigger);
}

void applyRowExtendedEffect(RowContext* context) {
    Channel* channel = context->channel;
    uint8_t y = context->y;
    switch (context->x) {
    case ExtendedFinePortamentoUp:
        remember(&channel->finePortaUp, y);
        channel->period -= 4 * channel->finePortaUp;
        endHeldPeriodDelta(context->song, channel);
        break;
    case ExtendedFinePortamentoDown:
        remember(&channel->finePortaDown, y);
        channel->period += 4 * channel->finePortaDown;
        endHeldPeriodDelta(context->song, channel);
        break;
    case ExtendedVibratoWaveform: channel->waveformControl = (channel->waveformControl & 0xF0) | y; break;
    case ExtendedSetFinetune: rowSetFinetune(context); break;
    case ExtendedPatternLoop: rowPatternLoop(context); break;
    case ExtendedTremoloWaveform: channel->waveformControl = (channel->waveformControl & 0x0F) | (y << 4); break;
    case ExtendedSetPanning:
        channel->panning = y * 16;
        channel->updateFlags |= Panning | Instant;
        break;
    case ExtendedFineVolumeUp: {
        uint8_t* memory = fineVolumeMemory(context->song, channel, 0);
        remember(memory, y);
        setChannelVolume(channel, volumeUp(channel->volume, *memory));
        break;
    }
    case ExtendedFineVolumeDown: {
        uint8_t* memory = fineVolumeMemory(context->song, channel, 1);
        remember(memory, y);
        setChannelVolume(channel, volumeDown(channel->volume, *memory));
        break;
    }
    case ExtendedNoteDelay: rowNoteDelay(context); break;
    case ExtendedPatternDelay: context->song->extraTicks = context->song->speed * y; break;
    case ExtendedNoteCut:
        if (cutsOnRowTick(context->song, y)) setChannelVolume(channel, 0);
        break;
    default: break;  // filter, glissando, retrigger: nothing on the row tick
    }
}

// EDy on a later tick: the delayed note starts on tick y; on the other ticks
// nothing of the cell reaches the voice.
static void tickNoteDelay(TickContext* context) {
    if (delaysWholeCell(context->song)) return;
    Channel* channel = context->channel;
    if (context->song->tick != context->y) {
        channel->updateFlags &= ~(Pitch | Volume | Panning | Trigger);
        return;
    }
    resetChannelFromSample(channel, context->sample);
    channel->period = channel->notePeriod;
    channel->updateFlags |= Pitch;
    if (context->cell->volume != 0) applyVolumeColumn(context->song, channel, context->cell->volume);
    channel->updateFlags |= Trigger;
}

void applyTickExtendedEffect(TickContext* context) {
    Channel* channel = context->channel;
    int32_t tick = context->song->tick;
    uint8_t y = context->y;
    switch (context->x) {
    case ExtendedRetrigger:
        if (y == 0 || retriggerTick(context->song) % y != 0) break;
        if (retriggerTakesNamedInstrument(context->song, channel)) {
            channel->instrument = channel->namedInstrument;
            context->instrument = resolveInstrument(context->song, channel);
            context->sample = resolveSample(context->song, context->instrument, channel);
            channel->realNote = playedRealNote(context->song, channel->note + context->sample->relativeNote);
        }
        if (retriggerRestartsNote(context->song)) restartNote(context->song, channel, context->sample);
        channel->updateFlags |= Trigger | Pitch | Volume;
        break;
    case ExtendedNoteCut:
        if (tick == y) setChannelVolume(channel, 0);
        break;
    case ExtendedNoteDelay: tickNoteDelay(context); break;
    default: break;
    }
}
