// The ticks after the row tick: envelopes, fade-out, the volume column and the
// continuing part of each effect (the FT2 profile steps the envelopes and the
// fade-out last), then auto-vibrato and the voice update.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

// "Up by x, else down by y": the slide parameter xy applied to value, kept
// at or below top when it goes up and at or above 0 when it goes down.
static int32_t slideWithin(int32_t value, uint8_t parameter, int32_t top) {
    int32_t x = parameter >> 4;
    int32_t y = parameter & 0x0F;
    if (x != 0) return value + x > top ? top : value + x;
    if (y != 0) return value - y < 0 ? 0 : value - y;
    return value;
}

static void slideVolume(Channel* channel, uint8_t parameter) {
    setChannelVolume(channel, slideWithin(channel->volume, parameter, 64));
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
    if (step != 0 && relocatesArpeggio(context->song)) {
        int32_t target = ft2ArpeggioPeriod(context->song, channel->period, channel->finetune, semitones);
        // The delta that plays the target: subtracted in linear mode, added in Amiga mode.
        channel->periodDelta =
            (context->song->flags & LinearFrequencies) ? channel->period - target : target - channel->period;
    } else {
        channel->periodDelta = arpeggioDelta(context, semitones);
    }
    channel->updateFlags |= Pitch;
}

static void tickPortamentoUp(const Song* song, Channel* channel) {
    channel->period -= 4 * channel->portaUpSpeed;
    int32_t lowest = lowestSlideUpPeriod(song);
    if (channel->period < lowest) channel->period = lowest;
    channel->periodDelta = 0;
    channel->updateFlags |= Pitch;
}

static void tickPortamentoDown(const Song* song, Channel* channel) {
    channel->period = slidDownPeriod(song, channel->period + 4 * channel->portaDownSpeed);
    channel->periodDelta = 0;
    channel->updateFlags |= Pitch;
}

static void tickVibrato(const Song* song, Channel* channel) {
    applyVibrato(song, channel);
    advanceVibrato(channel);
}

static void tickGlobalVolumeSlide(Song* song) {
    song->globalVolume = slideWithin(song->globalVolume, song->globalVolumeSlide, 64);
}

static void tickPanningSlide(Channel* channel) {
    channel->panning = slideWithin(channel->panning, channel->panningSlide, 255);
    channel->updateFlags |= Panning;
}

static void tickMultiRetrigger(TickContext* context) {
    Channel* channel = context->channel;
    if (channel->retrigInterval == 0 && !retriggersWithoutInterval(context->song)) return;
    int due = countsRetriggerTicks(context->song) ? countRetriggerTick(channel)
                                                  : context->song->tick % channel->retrigInterval == 0;
    if (due) retriggerNote(context->song, channel, context->cell->volume);
}

// Kxx past the row tick (FT2's rule): the key is released on tick xx, before
// that tick's envelope step, which already leaves a sustain point.
static void tickKeyOff(TickContext* context) {
    if (context->cell->effect != EffectKeyOff) return;
    if (context->song->tick != keyOffTick(context->song, context->cell->effectParam)) return;
    releaseKey(context->song, context->channel, context->instrument);
}

static void applyTickEffect(TickContext* context) {
    Channel* channel = context->channel;
    switch (context->cell->effect) {
    case EffectArpeggio: tickArpeggio(context); break;
    case EffectPortamentoUp: tickPortamentoUp(context->song, channel); break;
    case EffectPortamentoDown: tickPortamentoDown(context->song, channel); break;
    case EffectTonePortamento:
        // FT2's portamento ends an offset only where it moves (ft2StepTonePortamento).
        if (!keepsVolumeColumnVibratoOffset(context->song)) channel->periodDelta = 0;
        stepTonePortamento(context->song, channel);
        break;
    case EffectVibrato: tickVibrato(context->song, channel); break;
    case EffectTonePortamentoSlide:
        if (!keepsVolumeColumnVibratoOffset(context->song)) channel->periodDelta = 0;
        stepTonePortamento(context->song, channel);
        slideVolume(channel, channel->volumeSlide);
        break;
    case EffectVibratoSlide:
        tickVibrato(context->song, channel);
        slideVolume(channel, channel->volumeSlide);
        break;
    case EffectTremolo: applyTremolo(context->song, channel); break;
    case EffectVolumeSlide: slideVolume(channel, channel->volumeSlide); break;
    case EffectExtended: applyTickExtendedEffect(context); break;
    case EffectGlobalVolumeSlide: tickGlobalVolumeSlide(context->song); break;
    case EffectPanningSlide: tickPanningSlide(channel); break;
    case EffectMultiRetrigger: tickMultiRetrigger(context); break;
    case EffectTremor:
        if (countsTremorDown(context->song))
            countTremorDown(channel);
        else
            stepTremor(channel);
        break;
    default: break;
    }
}

// A cell held back by a note delay (FT2's rule) plays on its tick as on a row
// tick; without a note it plays the channel's last note again, as FT2 did.
// The volume column's later-tick part comes first, and the held cell keeps
// only part of the column (heldCellVolumeColumn); a note restarts the
// instrument also without an instrument number.
static void playHeldCell(TickContext* context) {
    Cell cell = *context->cell;
    if (cell.note == 0) cell.note = static_cast<uint8_t>(context->channel->note + 1);
    applyTickVolumeColumn(context->song, context->channel, cell.volume);
    cell.volume = heldCellVolumeColumn(cell.volume);
    RowContext row = {};
    row.song = context->song;
    row.channel = context->channel;
    row.cell = &cell;
    row.x = context->x;
    row.y = context->y;
    if (cell.instrument == 0 && cell.note != KeyOffNote) restartInstrument(row.channel);
    applyCell(&row);
    stepAutoVibrato(row.song, row.channel, row.instrument);
    updateVoice(row.channel, row.sample, row.song);
}

static void processChannelTick(TickContext* context) {
    Channel* channel = context->channel;
    const Cell* cell = context->cell;
    context->x = cell->effectParam >> 4;
    context->y = cell->effectParam & 0x0F;
    int globalVolumeMoved = takeGlobalVolume(context->song, channel);
    if (playsHeldCellNow(context->song, cell)) {
        playHeldCell(context);
        return;
    }
    context->instrument = resolveInstrument(context->song, channel);
    context->sample = resolveSample(context->song, context->instrument, channel);
    channel->volumeDelta = 0;
    channel->periodDelta = startingPeriodDelta(context->song, channel);
    channel->updateFlags = globalVolumeMoved ? Volume : 0;
    tickKeyOff(context);
    int envelopesLast = stepsEnvelopesAfterEffects(context->song);
    if (!envelopesLast) stepChannelEnvelopes(context->song, channel, context->instrument);
    if (!envelopesLast) stepFadeout(channel, context->instrument);
    applyTickVolumeColumn(context->song, channel, cell->volume);
    applyTickEffect(context);
    holdPeriodDelta(context->song, channel, cell);
    if (envelopesLast) stepChannelEnvelopes(context->song, channel, context->instrument);
    if (envelopesLast) stepFadeout(channel, context->instrument);
    stepAutoVibrato(context->song, channel, context->instrument);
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
