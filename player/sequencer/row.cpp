// Row processing: each channel's cell of the current row becomes channel state,
// a note start, the row-tick part of its effect, and a voice update.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

static int hasTonePortamento(const Cell* cell) { return cell->effect == 3 || cell->effect == 5; }
static int isNote(uint8_t note) { return note != 0 && note != KeyOffNote; }

int32_t notePeriodOf(const Song* song, int32_t realNote, int32_t finetune) {
    if (song->flags & LinearFrequencies) return 7680 - 64 * realNote - finetune / 2;
    return amigaPeriod(realNote, finetune);
}

// Steps 1..3: the cell's instrument and note, then what they resolve to.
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

// Steps 4..8: remembered state, the tremolo's last offset, the note's period.
static void startCell(RowContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    context->savedVolume = channel->volume;
    context->savedPeriod = channel->period;
    context->savedPanning = channel->panning;
    if (channel->lastEffect == 7 && cell->effect != 7) channel->volume += channel->volumeDelta;
    channel->lastEffect = cell->effect;
    if (endsTremorMute(cell)) channel->tremorMuted = 0;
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

void stepChannelEnvelopes(Channel* channel, const Instrument* instrument) {
    if ((instrument->volumeType & EnvelopeOn) && !channel->volEnvDone) {
        stepEnvelope(channel, &channel->volEnvTick, &channel->volEnvPoint, &channel->volEnvFixed,
                     &channel->volEnvValue, &channel->volEnvSlope, &channel->volEnvDone,
                     instrument->volumeEnvelope, instrument->volumePointCount,
                     instrument->volumeSustainPoint, instrument->volumeLoopStart,
                     instrument->volumeLoopEnd, instrument->volumeType, Volume);
    }
    if ((instrument->panningType & EnvelopeOn) && !channel->panEnvDone) {
        stepEnvelope(channel, &channel->panEnvTick, &channel->panEnvPoint, &channel->panEnvFixed,
                     &channel->panEnvValue, &channel->panEnvSlope, &channel->panEnvDone,
                     instrument->panningEnvelope, instrument->panningPointCount,
                     instrument->panningSustainPoint, instrument->panningLoopStart,
                     instrument->panningLoopEnd, instrument->panningType, Panning);
    }
}

void releaseKey(const Song* song, Channel* channel, const Instrument* instrument) {
    channel->keyReleased = 1;
    if (keyOffMutesVolume(song) && !(instrument->volumeType & EnvelopeOn)) {
        channel->volume = 0;
        channel->updateFlags |= Volume;
    }
}

void silenceReleasedWithoutEnvelope(const Song* song, Channel* channel, const Instrument* instrument) {
    if (keyOffMutesVolume(song)) return;
    if (!(instrument->volumeType & EnvelopeOn) && channel->keyReleased) channel->volEnvValue = 0;
}

void stepFadeout(Channel* channel, const Instrument* instrument) {
    if (!channel->keyReleased) return;
    channel->fadeoutVolume -= instrument->fadeout;
    if (channel->fadeoutVolume < 0) channel->fadeoutVolume = 0;
    channel->updateFlags |= Volume;
}

// Steps 9..14: instrument reset, volume column, key-off, envelopes, fade-out.
static void applyCellState(RowContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    const Instrument* instrument = context->instrument;
    int keepsInstrument = cell->instrument != 0 && keyOffKeepsInstrument(context->song, cell);
    if (cell->instrument != 0 && !keepsInstrument) resetChannelFromSample(channel, context->sample);
    if (cell->volume != 0) applyVolumeColumn(channel, cell->volume);
    int keyOffNow = cell->effect == 0x14 && keyOffTick(context->song, cell->effectParam) == 0;
    if (cell->note == KeyOffNote || keyOffNow) releaseKey(context->song, channel, instrument);
    if (keepsInstrument) {
        channel->volume = context->sample->volume;
        channel->panning = static_cast<int32_t>(context->sample->panning);
        channel->updateFlags |= Volume | Panning;
    }
    stepChannelEnvelopes(channel, instrument);
    silenceReleasedWithoutEnvelope(context->song, channel, instrument);
    stepFadeout(channel, instrument);
}

void applyCell(RowContext* context) {
    takeInstrumentAndNote(context);
    startCell(context);
    applyCellState(context);
}

static void processChannelRow(RowContext* context) {
    const Cell* cell = context->cell;
    context->x = cell->effectParam >> 4;
    context->y = cell->effectParam & 0x0F;
    // A cell held back to its delay tick plays this tick as one with its effect alone.
    Cell held = {0, 0, 0, cell->effect, cell->effectParam};
    if (holdsCellForDelay(context->song, cell)) context->cell = &held;
    applyCell(context);
    applyRowEffect(context);
    applyAutoVibrato(context->channel, context->instrument);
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

int32_t volumeDown(int32_t volume, int32_t amount) {
    volume -= amount;
    return volume < 0 ? 0 : volume;
}

int32_t volumeUp(int32_t volume, int32_t amount) {
    volume += amount;
    return volume > 64 ? 64 : volume;
}

void slideByVolumeColumn(Channel* channel, uint8_t volumeByte) {
    int32_t x = volumeByte & 0x0F;
    switch (volumeByte >> 4) {
    case 0x6:
        channel->volume = volumeDown(channel->volume, x);
        channel->updateFlags |= Volume;
        break;
    case 0x7:
        channel->volume = volumeUp(channel->volume, x);
        channel->updateFlags |= Volume;
        break;
    case 0xD:
        channel->panning -= x;
        channel->updateFlags |= Panning;
        break;
    case 0xE:
        channel->panning += x;
        channel->updateFlags |= Panning;
        break;
    default: break;
    }
}

void applyVolumeColumn(Channel* channel, uint8_t volumeByte) {
    int32_t x = volumeByte & 0x0F;
    switch (volumeByte >> 4) {
    case 0x1: case 0x2: case 0x3: case 0x4:
        channel->volume = volumeByte - 0x10;
        channel->updateFlags |= Volume;
        break;
    case 0x5:
        if (volumeByte != 0x50) break;
        channel->volume = 64;
        channel->updateFlags |= Volume;
        break;
    case 0x6: case 0x7: case 0xD: case 0xE: slideByVolumeColumn(channel, volumeByte); break;
    case 0x8:
        channel->volume = volumeDown(channel->volume, x);
        channel->updateFlags |= Volume;
        break;
    case 0x9:
        channel->volume = volumeUp(channel->volume, x);
        channel->updateFlags |= Volume;
        break;
    case 0xA: channel->vibratoSpeed = x; break;
    case 0xB: channel->vibratoDepth = x; break;
    case 0xC:
        channel->panning = x * 16;
        channel->updateFlags |= Panning;
        break;
    case 0xF:
        if (x != 0) channel->portaSpeed = x * 16;
        channel->portaTarget = channel->notePeriod;
        channel->updateFlags &= ~Trigger;
        break;
    default: break;
    }
}
