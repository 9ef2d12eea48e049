// The cell's own part of a row: its instrument and note, the state they
// start, the volume column and key-off, then one step of the envelopes and
// the fade-out. The row tick plays it, and so does the tick a note delay
// holds a cell back to.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

static int hasTonePortamento(const Cell* cell) {
    return cell->effect == EffectTonePortamento || cell->effect == EffectTonePortamentoSlide;
}
static int isNote(uint8_t note) { return note != 0 && note != KeyOffNote; }

// Taking the cell: its instrument and note (kept back under tone portamento),
// then the instrument and sample they resolve to.
static void takeInstrumentAndNote(RowContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    if (!hasTonePortamento(cell)) {
        if (cell->instrument != 0 && !keyOffKeepsInstrument(context->song, cell))
            channel->instrument = cell->instrument - 1;
        if (isNote(cell->note)) channel->note = cell->note - 1;
    }
    context->instrument = resolveInstrument(context->song, channel);
    context->sample = resolveSample(context->instrument, channel);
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
        channel->realNote = static_cast<uint8_t>(cell->note - 1 + sample->relativeNote);
        channel->notePeriod = notePeriodOf(context->song, channel->realNote, sample->finetune);
        if (!hasTonePortamento(cell)) channel->period = channel->notePeriod;
        channel->updateFlags = Trigger;
    }
    channel->periodDelta = 0;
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

// The cell's channel state: a new instrument's reset, the volume column,
// key-off, then one step of the envelopes and the fade-out.
static void applyCellState(RowContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    const Instrument* instrument = context->instrument;
    int keepsInstrument = cell->instrument != 0 && keyOffKeepsInstrument(context->song, cell);
    if (cell->instrument != 0 && !keepsInstrument) resetChannelFromSample(channel, context->sample);
    if (cell->volume != 0) applyVolumeColumn(context->song, channel, cell->volume);
    int keyOffNow = cell->effect == EffectKeyOff && keyOffTick(context->song, cell->effectParam) == 0;
    if (cell->note == KeyOffNote || keyOffNow) releaseKey(context->song, channel, instrument);
    if (delayedKeyOffRestarts(context->song, cell)) restartInstrument(channel);
    if (keepsInstrument) {
        setChannelVolume(channel, context->sample->volume);
        channel->panning = static_cast<int32_t>(context->sample->panning);
        channel->updateFlags |= Panning | Instant;
    }
    stepChannelEnvelopes(context->song, channel, instrument);
    silenceReleasedWithoutEnvelope(context->song, channel, instrument);
    stepFadeout(channel, instrument);
}

void applyCell(RowContext* context) {
    takeInstrumentAndNote(context);
    startCell(context);
    applyCellState(context);
}
