// The cell's own part of a row: its instrument and note, the state they
// start, the volume column and key-off, then one step of the envelopes and
// the fade-out. The row tick plays it, and so does the tick a note delay
// holds a cell back to.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

static int isNote(uint8_t note) { return note != 0 && note != KeyOffNote; }

// Taking the cell: its instrument and note (kept back under tone portamento),
// then the instrument and sample they resolve to. An instrument number that a
// key-off (or, in FT2's rule, a cell without a note) leaves unapplied is still
// remembered, after the cell's own sample (the playing one) has been resolved.
static void takeInstrumentAndNote(RowContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    int takesNumber = cell->instrument != 0 && !aimsTonePortamento(context->song, cell);
    int appliesNumber = takesNumber && !keyOffKeepsInstrument(context->song, cell) &&
                        !instrumentAloneKeepsInstrument(context->song, cell);
    if (appliesNumber) {
        channel->instrument = cell->instrument - 1;
        channel->namedInstrument = channel->instrument;
    }
    if (isNote(cell->note) && !aimsTonePortamento(context->song, cell)) channel->note = cell->note - 1;
    context->instrument = resolveInstrument(context->song, channel);
    context->sample = resolveSample(context->song, context->instrument, channel);
    if (takesNumber && !appliesNumber) channel->namedInstrument = cell->instrument - 1;
}

// Starting the cell: the state a note delay restores, the tremolo offset a
// change of effect keeps, and a new note's period.
static void startCell(RowContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    context->savedVolume = channel->volume;
    context->savedPeriod = channel->period;
    context->savedPanning = channel->panning;
    if (channel->lastEffect == EffectTremolo && cell->effect != EffectTremolo) channel->volume += channel->volumeDelta;
    channel->lastEffect = cell->effect;
    if (channel->tremorMuted && endsTremorMute(cell)) channel->tremorMuted = 0;
    channel->volumeDelta = 0;
    channel->updateFlags = 0;
    if (isNote(cell->note)) {
        const Sample* sample = context->sample;
        channel->realNote = playedRealNote(context->song, cell->note - 1 + sample->relativeNote);
        channel->finetune = noteFinetune(context->song, channel, cell, sample);
        channel->notePeriod = notePeriodOf(context->song, channel->realNote, channel->finetune);
        if (!aimsTonePortamento(context->song, cell)) {
            channel->period = channel->notePeriod;
            channel->heldPeriodDelta = 0;
        }
        channel->updateFlags = Trigger;
    }
    channel->periodDelta = startingPeriodDelta(context->song, channel);
    channel->updateFlags |= Pitch | Volume;
}

void releaseKey(const Song* song, Channel* channel, const Instrument* instrument) {
    channel->keyReleased = 1;
    if (keyOffMutesVolume(song) && !volumeEnvelopeOn(song, instrument)) setChannelVolume(channel, 0);
}

void silenceReleasedWithoutEnvelope(const Song* song, Channel* channel, const Instrument* instrument) {
    if (keyOffMutesVolume(song)) return;
    if (!volumeEnvelopeOn(song, instrument) && channel->keyReleased) channel->volEnvValue = 0;
}

// The cell's channel state: a new instrument's reset, key-off, the volume
// column (after the key-off, so that a volume next to a key-off is heard where
// the key-off mutes), then one step of the envelopes and the fade-out.
static void applyCellState(RowContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    const Instrument* instrument = context->instrument;
    int keepsInstrument = cell->instrument != 0 && keyOffKeepsInstrument(context->song, cell);
    if (cell->instrument != 0 && !keepsInstrument) resetChannelFromSample(channel, context->sample);
    int keyOffNow = cell->effect == EffectKeyOff && keyOffTick(context->song, cell->effectParam) == 0;
    if (cell->note == KeyOffNote || keyOffNow) releaseKey(context->song, channel, instrument);
    if (delayedKeyOffRestarts(context->song, cell)) restartInstrument(channel);
    if (keepsInstrument) {
        setChannelVolume(channel, context->sample->volume);
        channel->panning = static_cast<int32_t>(context->sample->panning);
        channel->updateFlags |= Panning | Instant;
    }
    if (cell->volume != 0 && !retriggerSkipsColumnPortamento(context->song, cell))
        applyVolumeColumn(context->song, channel, cell->volume);
    stepChannelEnvelopes(context->song, channel, instrument);
    silenceReleasedWithoutEnvelope(context->song, channel, instrument);
    stepFadeout(channel, instrument);
}

void applyCell(RowContext* context) {
    const Cell* cell = context->cell;
    // A dropped note: the cell plays as one without it, instrument and all.
    Cell withoutNote;
    if (isNote(cell->note) && dropsNote(context->song, context->channel, cell)) {
        withoutNote = *cell;
        withoutNote.note = 0;
        context->cell = &withoutNote;
    }
    takeInstrumentAndNote(context);
    startCell(context);
    applyCellState(context);
    context->cell = cell;
}
