// Row-tick part of the effect column: one small function per effect type,
// chosen by the switch in applyRowEffect.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

static void remember(uint8_t* field, uint8_t parameter) {
    if (parameter != 0) *field = parameter;
}

static void rowTonePortamento(RowContext* context) {
    Channel* channel = context->channel;
    remember(&channel->portaSpeed, context->cell->effectParam);
    channel->portaTarget = channel->notePeriod;
    channel->updateFlags &= ~(Trigger | Pitch);
}

static void rowTonePortamentoSlide(RowContext* context) {
    Channel* channel = context->channel;
    channel->portaTarget = channel->notePeriod;
    remember(&channel->volumeSlide, context->cell->effectParam);
    channel->updateFlags &= ~(Trigger | Pitch);
}

static void rowVibrato(RowContext* context) {
    Channel* channel = context->channel;
    if (context->x != 0) channel->vibratoSpeed = context->x;
    if (context->y != 0) channel->vibratoDepth = context->y;
    applyVibrato(channel);
}

static void rowVibratoSlide(RowContext* context) {
    remember(&context->channel->volumeSlide, context->cell->effectParam);
    applyVibrato(context->channel);
}

static void rowTremolo(RowContext* context) {
    Channel* channel = context->channel;
    if (context->x != 0) channel->tremoloSpeed = context->x;
    if (context->y != 0) channel->tremoloDepth = context->y;
}

static void rowSetPanning(RowContext* context) {
    context->channel->panning = context->cell->effectParam;
    context->channel->updateFlags |= Panning;
}

// An offset at or past the played end withholds the note and sends the sounding
// voice back to its start; otherwise the next start begins at the offset.
static void rowSampleOffset(RowContext* context) {
    Channel* channel = context->channel;
    if (ignoresOffset(context->song, context->cell)) return;
    uint8_t parameter = context->cell->effectParam;
    if (parameter != 0) channel->sampleOffset = parameter;
    uint64_t offset = static_cast<uint64_t>(channel->sampleOffset) * 256;
    const Sample* sample = context->sample;
    uint64_t end = static_cast<uint64_t>(sample->loopStart) + sample->loopLength;
    if (offset >= end && offsetPastEndStops(context->song)) {
        if (channel->updateFlags & Trigger) channel->updateFlags = (channel->updateFlags & ~Trigger) | Stop;
    } else if (offset >= end) {
        channel->updateFlags &= ~Trigger;
        channel->updateFlags |= Rewind;
    } else if (channel->voice) {
        channel->voice->startOffset = static_cast<uint32_t>(offset);
    }
}

static void rowPositionJump(RowContext* context) {
    Song* song = context->song;
    uint8_t target = context->cell->effectParam;
    song->nextRow = 0;
    song->nextOrder = target >= playedLength(song) ? 0 : target;
    context->positionJumped = 1;
}

static void rowSetVolume(RowContext* context) {
    context->channel->volume = context->cell->effectParam;
    context->channel->updateFlags |= Volume;
}

static void rowPatternBreak(RowContext* context) {
    Song* song = context->song;
    int32_t row = 10 * context->x + context->y;
    song->nextRow = row > 63 ? 0 : row;
    if (!context->positionJumped) song->nextOrder = song->order + 1;
    if (song->nextOrder >= playedLength(song)) song->nextOrder = 0;
}

static void rowSpeedTempo(RowContext* context) {
    uint8_t parameter = context->cell->effectParam;
    if (parameter < 32) context->song->speed = parameter;
    else setTempo(context->song, parameter);
}

static void rowGlobalVolume(RowContext* context) {
    uint8_t parameter = context->cell->effectParam;
    context->song->globalVolume = parameter > 64 ? 64 : parameter;
    context->channel->updateFlags |= Volume;
}

static void rowGlobalVolumeSlide(RowContext* context) {
    remember(&context->song->globalVolumeSlide, context->cell->effectParam);
}

static void rowEnvelopePosition(RowContext* context) {
    if (context->instrument->volumeType & EnvelopeOn)
        setEnvelopePosition(context->channel, context->instrument, context->cell->effectParam);
}

static void rowPanningSlide(RowContext* context) {
    uint8_t parameter = context->cell->effectParam;
    if (parameter == 0) return;
    context->channel->panningSlide = parameter;
    context->channel->updateFlags |= Panning;
}

static void rowMultiRetrigger(RowContext* context) {
    if (context->cell->effectParam == 0) return;
    context->channel->retrigVolumeCode = context->x;
    context->channel->retrigInterval = context->y;
}

static void rowTremor(RowContext* context) {
    Channel* channel = context->channel;
    if (context->cell->effectParam != 0) {
        channel->tremorOnTicks = context->x + 1;
        channel->tremorOffTicks = context->y + 1;
    }
    if (!countsTremorDown(context->song)) stepTremor(channel);
}

static void rowExtraFinePortamento(RowContext* context) {
    Channel* channel = context->channel;
    if (context->x == 1) {
        remember(&channel->extraFinePortaUp, context->y);
        channel->period -= channel->extraFinePortaUp;
    } else if (context->x == 2) {
        remember(&channel->extraFinePortaDown, context->y);
        channel->period += channel->extraFinePortaDown;
    }
}

void applyRowEffect(RowContext* context) {
    Channel* channel = context->channel;
    uint8_t parameter = context->cell->effectParam;
    switch (context->cell->effect) {
    case 0x01: remember(&channel->portaUpSpeed, parameter); break;
    case 0x02: remember(&channel->portaDownSpeed, parameter); break;
    case 0x03: rowTonePortamento(context); break;
    case 0x04: rowVibrato(context); break;
    case 0x05: rowTonePortamentoSlide(context); break;
    case 0x06: rowVibratoSlide(context); break;
    case 0x07: rowTremolo(context); break;
    case 0x08: rowSetPanning(context); break;
    case 0x09: rowSampleOffset(context); break;
    case 0x0A: remember(&channel->volumeSlide, parameter); break;
    case 0x0B: rowPositionJump(context); break;
    case 0x0C: rowSetVolume(context); break;
    case 0x0D: rowPatternBreak(context); break;
    case 0x0E: applyRowExtendedEffect(context); break;
    case 0x0F: rowSpeedTempo(context); break;
    case 0x10: rowGlobalVolume(context); break;
    case 0x11: rowGlobalVolumeSlide(context); break;
    case 0x15: rowEnvelopePosition(context); break;
    case 0x19: rowPanningSlide(context); break;
    case 0x1B: rowMultiRetrigger(context); break;
    case 0x1D: rowTremor(context); break;
    case 0x21: rowExtraFinePortamento(context); break;
    default: break;  // arpeggio and key-off act elsewhere; the rest has no row-tick part
    }
}
