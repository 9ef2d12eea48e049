// The ticks after the row tick: envelopes, fade-out, the volume column and the
// continuing part of each effect, then auto-vibrato and the voice update.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

void slideVolume(Channel* channel, uint8_t parameter) {
    int32_t x = parameter >> 4;
    int32_t y = parameter & 0x0F;
    if (x != 0) channel->volume = volumeUp(channel->volume, x);
    else if (y != 0) channel->volume = volumeDown(channel->volume, y);
    channel->updateFlags |= Volume;
}

// Arpeggio offset of n semitones, always upward in pitch.
static int32_t arpeggioDelta(const TickContext* context, int32_t semitones) {
    if (semitones == 0) return 0;
    if (context->song->flags & LinearFrequencies) return 64 * semitones;
    int32_t note = context->channel->realNote;
    int32_t finetune = context->sample->finetune;
    return amigaPeriod(note + semitones, finetune) - amigaPeriod(note, finetune);
}

static void tickArpeggio(TickContext* context) {
    if (context->cell->effectParam == 0) return;
    Channel* channel = context->channel;
    int32_t step = arpeggioStep(context->song);
    int32_t semitones = step == 0 ? 0 : (step == 1 ? context->x : context->y);
    channel->periodDelta = arpeggioDelta(context, semitones);
    channel->updateFlags |= Pitch;
}

static void tickPortamentoUp(Channel* channel) {
    channel->period -= 4 * channel->portaUpSpeed;
    if (channel->period < 56) channel->period = 56;
    channel->periodDelta = 0;
    channel->updateFlags |= Pitch;
}

static void tickPortamentoDown(Channel* channel) {
    channel->period += 4 * channel->portaDownSpeed;
    channel->periodDelta = 0;
    channel->updateFlags |= Pitch;
}

static void tickVibrato(Channel* channel) {
    applyVibrato(channel);
    advanceVibrato(channel);
}

static void tickGlobalVolumeSlide(Song* song) {
    int32_t x = song->globalVolumeSlide >> 4;
    int32_t y = song->globalVolumeSlide & 0x0F;
    if (x != 0) {
        song->globalVolume += x;
        if (song->globalVolume > 64) song->globalVolume = 64;
    } else if (y != 0) {
        song->globalVolume -= y;
        if (song->globalVolume < 0) song->globalVolume = 0;
    }
}

static void tickPanningSlide(Channel* channel) {
    int32_t x = channel->panningSlide >> 4;
    int32_t y = channel->panningSlide & 0x0F;
    if (x != 0) {
        channel->panning += x;
        if (channel->panning > 255) channel->panning = 255;
    } else if (y != 0) {
        channel->panning -= y;
        if (channel->panning < 0) channel->panning = 0;
    }
    channel->updateFlags |= Panning;
}

static void tickMultiRetrigger(TickContext* context) {
    Channel* channel = context->channel;
    if (channel->retrigInterval == 0 || context->song->tick % channel->retrigInterval != 0) return;
    if (channel->retrigVolumeCode != 0) {
        channel->volume = retriggerVolume(channel->volume, channel->retrigVolumeCode);
        channel->updateFlags |= Volume;
    }
    channel->updateFlags |= Trigger;
}

// Kxx past the row tick (FT2's rule): the key is released on tick xx.
static void tickKeyOff(TickContext* context) {
    if (context->song->tick != keyOffTick(context->song, context->cell->effectParam)) return;
    releaseKey(context->song, context->channel, context->instrument);
}

void applyTickEffect(TickContext* context) {
    Channel* channel = context->channel;
    switch (context->cell->effect) {
    case 0x00: tickArpeggio(context); break;
    case 0x01: tickPortamentoUp(channel); break;
    case 0x02: tickPortamentoDown(channel); break;
    case 0x03:
        channel->periodDelta = 0;
        stepTonePortamento(channel);
        break;
    case 0x04: tickVibrato(channel); break;
    case 0x05:
        channel->periodDelta = 0;
        stepTonePortamento(channel);
        slideVolume(channel, channel->volumeSlide);
        break;
    case 0x06:
        tickVibrato(channel);
        slideVolume(channel, channel->volumeSlide);
        break;
    case 0x07: applyTremolo(channel); break;
    case 0x0A: slideVolume(channel, channel->volumeSlide); break;
    case 0x0E: applyTickExtendedEffect(context); break;
    case 0x11: tickGlobalVolumeSlide(context->song); break;
    case 0x14: tickKeyOff(context); break;
    case 0x19: tickPanningSlide(channel); break;
    case 0x1B: tickMultiRetrigger(context); break;
    case 0x1D:
        if (countsTremorDown(context->song)) countTremorDown(channel);
        else stepTremor(channel);
        break;
    default: break;
    }
}

void applyTickVolumeColumn(Channel* channel, uint8_t volumeByte) {
    int32_t x = volumeByte & 0x0F;
    switch (volumeByte >> 4) {
    case 0x6: case 0x7: case 0xD: case 0xE: slideByVolumeColumn(channel, volumeByte); break;
    case 0xB:
        channel->vibratoDepth = x;
        tickVibrato(channel);
        break;
    case 0xF: stepTonePortamento(channel); break;
    default: break;
    }
}

// A cell held back by a note delay plays on its tick as on a row tick; without
// a note it plays the channel's last note again, as FT2 did. The volume
// column's fine slides belong to the row tick, which the delay skipped: they
// do nothing.
static void playHeldCell(TickContext* context) {
    Cell cell = *context->cell;
    if (cell.note == 0) cell.note = static_cast<uint8_t>(context->channel->note + 1);
    if (cell.volume >= 0x80 && cell.volume < 0xA0) cell.volume = 0;
    RowContext row = {};
    row.song = context->song;
    row.channel = context->channel;
    row.cell = &cell;
    row.x = context->x;
    row.y = context->y;
    applyCell(&row);
    applyAutoVibrato(row.channel, row.instrument);
    updateVoice(row.channel, row.sample, row.song);
}

static void processChannelTick(TickContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    context->x = cell->effectParam >> 4;
    context->y = cell->effectParam & 0x0F;
    if (playsHeldCellNow(context->song, cell)) {
        playHeldCell(context);
        return;
    }
    context->instrument = resolveInstrument(context->song, channel);
    context->sample = resolveSample(context->instrument, channel);
    channel->volumeDelta = 0;
    channel->periodDelta = 0;
    channel->updateFlags = 0;
    stepChannelEnvelopes(channel, context->instrument);
    stepFadeout(channel, context->instrument);
    applyTickVolumeColumn(channel, cell->volume);
    applyTickEffect(context);
    applyAutoVibrato(channel, context->instrument);
    updateVoice(channel, context->sample, context->song);
}

void processTickEffects(Song* song) {
    const Cell* rowCells = currentRowCells(song);
    if (!rowCells) return;
    TickContext context = {};
    context.song = song;
    int32_t count = processedChannels(song);
    for (int32_t c = 0; c < count; c++) {
        context.channel = &channels[c];
        context.cell = &rowCells[c];
        processChannelTick(&context);
    }
}
