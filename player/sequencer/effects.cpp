// Row-tick part of the effect column: one small function per effect type,
// chosen by the switch in applyRowEffect.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

// The period does not move on this tick: the row only stores the speed and sets the target, and
// applyTickEffect calls stepTonePortamento on the later ticks.
static void rowTonePortamento(RowContext* context) {
    Channel* channel = context->channel;
    if (!ignoresTonePortamentoParameter(context->song, context->cell))
        remember(&channel->portaSpeed, context->cell->effectParam);
    aimPortamento(context->song, channel);
    // With Trigger and Pitch cleared, the row's note serves as the slide's target instead of
    // starting the voice again or jumping to the new pitch.
    channel->updateFlags &= ~(Trigger | Pitch);
}

// The parameter belongs to the volume slide here, so the portamento takes no new speed from this
// cell. Later ticks step the portamento first and then the volume.
static void rowTonePortamentoSlide(RowContext* context) {
    Channel* channel = context->channel;
    aimPortamento(context->song, channel);
    remember(&channel->volumeSlide, context->cell->effectParam);
    channel->updateFlags &= ~(Trigger | Pitch);
}

static void rowVibrato(RowContext* context) {
    Channel* channel = context->channel;
    // Each nibble has its own memory: parameter 0x40 sets speed 4 and leaves the depth as it was.
    if (context->x != 0) channel->vibratoSpeed = context->x;
    if (context->y != 0) channel->vibratoDepth = context->y;
    // The row tick applies the vibrato without advancing its phase; tickVibrato does both on the
    // later ticks.
    applyVibrato(context->song, channel);
}

static void rowVibratoSlide(RowContext* context) {
    remember(&context->channel->volumeSlide, context->cell->effectParam);
    applyVibrato(context->song, context->channel);
}

static void rowTremolo(RowContext* context) {
    Channel* channel = context->channel;
    if (context->x != 0) channel->tremoloSpeed = context->x;
    if (context->y != 0) channel->tremoloDepth = context->y;
    if (tremoloOnRowTick(context->song)) setTremoloDelta(context->song, channel);
}

static void rowSetPanning(RowContext* context) {
    context->channel->panning = context->cell->effectParam;
    context->channel->updateFlags |= Panning | Instant;
}

// An offset at or past the played end withholds the note and sends the sounding
// voice back to its start; otherwise the next start begins at the offset.
static void rowSampleOffset(RowContext* context) {
    Channel* channel = context->channel;
    if (ignoresOffset(context->song, context->cell)) return;
    uint8_t parameter = context->cell->effectParam;
    if (parameter != 0) channel->sampleOffset = parameter;
    // Offsets count in steps of 256, so parameter 0x10 gives 4096. Parameter 0 reuses the
    // channel's last offset.
    uint64_t offset = static_cast<uint64_t>(channel->sampleOffset) * 256;
    const Sample* sample = context->sample;
    // The sum is widened to 64 bits so that a large loop start plus length cannot wrap. An end of
    // 0 makes even offset 0 count as past it.
    uint64_t end = static_cast<uint64_t>(sample->loopStart) + sample->loopLength;
    if (offset >= end && offsetPastEndStops(context->song)) {
        // Stop only replaces a pending Trigger; a row that starts no note leaves the flags alone.
        if (channel->updateFlags & Trigger) channel->updateFlags = (channel->updateFlags & ~Trigger) | Stop;
    } else if (offset >= end) {
        channel->updateFlags &= ~Trigger;
        channel->updateFlags |= Rewind;
    } else if (channel->voice) {
        channel->voice->startOffset = static_cast<uint32_t>(offset);
    }
}

// Resetting nextRow discards the row of a pattern break handled earlier. A break handled later
// with the same context sees positionJumped, so it keeps this order and changes only the row.
static void rowPositionJump(RowContext* context) {
    Song* song = context->song;
    uint8_t target = context->cell->effectParam;
    song->nextRow = 0;
    song->nextOrder = target >= playedLength(song) ? 0 : target;
    context->positionJumped = 1;
}

static void rowSetVolume(RowContext* context) {
    setChannelVolume(context->channel, context->cell->effectParam);
    context->channel->updateFlags |= Instant;
}

static void rowPatternBreak(RowContext* context) {
    Song* song = context->song;
    // The nibbles are read as decimal digits: 0x32 means row 32. Nibbles above 9 still count, so
    // 0x3F gives 45, and 0x6F gives 75, which falls back to row 0.
    int32_t row = 10 * context->x + context->y;
    song->nextRow = row > 63 ? 0 : row;
    if (!context->positionJumped) song->nextOrder = song->order + 1;
    if (song->nextOrder >= playedLength(song)) song->nextOrder = 0;
}

static void rowSpeedTempo(RowContext* context) {
    uint8_t parameter = context->cell->effectParam;
    // One parameter serves two settings: 0x1F sets speed 31, 0x20 sets tempo 32.
    if (parameter < 32)
        context->song->speed = parameter;
    else
        setTempo(context->song, parameter);
}

static void rowGlobalVolume(RowContext* context) {
    uint8_t parameter = context->cell->effectParam;
    context->song->globalVolume = parameter > 64 ? 64 : parameter;
    // Only this channel is flagged here; on later ticks processChannelTick flags Volume on a
    // channel when takeGlobalVolume reports a change.
    context->channel->updateFlags |= Volume | Instant;
}

// The slide memory lies in the song, so all channels share it.
static void rowGlobalVolumeSlide(RowContext* context) {
    remember(&context->song->globalVolumeSlide, context->cell->effectParam);
}

// The parameter is a tick along the envelope, not a point number. A position past the last point
// takes that point's value and marks the envelope done.
static void rowEnvelopePosition(RowContext* context) {
    uint8_t position = context->cell->effectParam;
    if (volumeEnvelopeOn(context->song, context->instrument))
        setEnvelopePosition(context->channel, context->instrument, position);
    if (setsPanningEnvelopePosition(context->song, context->instrument))
        setPanningEnvelopePosition(context->channel, context->instrument, position);
}

static void rowPanningSlide(RowContext* context) {
    uint8_t parameter = context->cell->effectParam;
    // Zero leaves the stored slide in place, and tickPanningSlide carries on with it.
    if (parameter == 0) return;
    context->channel->panningSlide = parameter;
    context->channel->updateFlags |= Panning;
}

static void rowMultiRetrigger(RowContext* context) {
    Channel* channel = context->channel;
    // With code 9 and interval 3 stored, parameter 0x05 keeps code 9 under the nibble rule but
    // sets it to 0 under the other; both set interval 5.
    if (remembersRetriggerNibbles(context->song)) {
        if (context->x != 0) channel->retrigVolumeCode = context->x;
        if (context->y != 0) channel->retrigInterval = context->y;
    } else if (context->cell->effectParam != 0) {
        channel->retrigVolumeCode = context->x;
        channel->retrigInterval = context->y;
    }
    if (countsRetriggerTicks(context->song) && ft2RetriggersOnRow(context->song, channel, context->cell))
        retriggerNote(context->song, channel, context->cell->volume);
}

static void rowTremor(RowContext* context) {
    Channel* channel = context->channel;
    if (context->cell->effectParam != 0) {
        // Each nibble is stored plus one, so 0x21 gives 3 ticks on and 2 off, and neither count
        // can be 0.
        channel->tremorOnTicks = context->x + 1;
        channel->tremorOffTicks = context->y + 1;
    }
    // Under the count-down rule the row tick leaves the tremor alone; countTremorDown runs on
    // later ticks.
    if (!countsTremorDown(context->song)) stepTremor(channel);
}

static void rowExtraFinePortamento(RowContext* context) {
    Channel* channel = context->channel;
    if (context->x == 1) {
        remember(&channel->extraFinePortaUp, context->y);
        // The step is not multiplied by 4 as in the fine portamento: a stored 3 moves the period
        // by 3 here, by 12 there.
        channel->period -= channel->extraFinePortaUp;
    } else if (context->x == 2) {
        remember(&channel->extraFinePortaDown, context->y);
        channel->period += channel->extraFinePortaDown;
    }
    if (context->x == 1 || context->x == 2) endHeldPeriodDelta(context->song, channel);
}

// Portamento up, portamento down and volume slide only store their parameter here; applyTickEffect
// does the moving on later ticks.
void applyRowEffect(RowContext* context) {
    Channel* channel = context->channel;
    uint8_t parameter = context->cell->effectParam;
    switch (context->cell->effect) {
    case EffectPortamentoUp: remember(&channel->portaUpSpeed, parameter); break;
    case EffectPortamentoDown: remember(&channel->portaDownSpeed, parameter); break;
    case EffectTonePortamento: rowTonePortamento(context); break;
    case EffectVibrato: rowVibrato(context); break;
    case EffectTonePortamentoSlide: rowTonePortamentoSlide(context); break;
    case EffectVibratoSlide: rowVibratoSlide(context); break;
    case EffectTremolo: rowTremolo(context); break;
    case EffectSetPanning: rowSetPanning(context); break;
    case EffectSampleOffset: rowSampleOffset(context); break;
    case EffectVolumeSlide: remember(&channel->volumeSlide, parameter); break;
    case EffectPositionJump: rowPositionJump(context); break;
    case EffectSetVolume: rowSetVolume(context); break;
    case EffectPatternBreak: rowPatternBreak(context); break;
    case EffectExtended: applyRowExtendedEffect(context); break;
    case EffectSpeedTempo: rowSpeedTempo(context); break;
    case EffectGlobalVolume: rowGlobalVolume(context); break;
    case EffectGlobalVolumeSlide: rowGlobalVolumeSlide(context); break;
    case EffectEnvelopePosition: rowEnvelopePosition(context); break;
    case EffectPanningSlide: rowPanningSlide(context); break;
    case EffectMultiRetrigger: rowMultiRetrigger(context); break;
    case EffectTremor: rowTremor(context); break;
    case EffectExtraFinePortamento: rowExtraFinePortamento(context); break;
    default: break;  // arpeggio and key-off act elsewhere; the rest has no row-tick part
    }
}
