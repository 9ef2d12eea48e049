// Pieces shared by the sequencer's own files: the per-channel context that the
// effect handlers work on, the row lookup and the position bounds.
#pragma once
#include <cstdint>
#include "player/sequencer/sequencer.h"

// What a row-tick effect handler sees of one channel on one row.
struct RowContext {
    Song* song;
    Channel* channel;
    const Cell* cell;
    const Instrument* instrument;
    Sample* sample;
    uint8_t x;               // high nibble of the effect parameter
    uint8_t y;               // low nibble
    int32_t savedVolume;     // channel state before the cell was applied (note delay)
    int32_t savedPeriod;
    int32_t savedPanning;
    uint8_t positionJumped;  // a position jump came earlier in this row
};

// What a later-tick effect handler sees of one channel.
struct TickContext {
    Song* song;
    Channel* channel;
    const Cell* cell;
    const Instrument* instrument;
    Sample* sample;
    uint8_t x;
    uint8_t y;
};

// Channels actually processed: the song's count, never more than the table holds.
int32_t processedChannels(const Song* song);
// Order entries that can be played: songLength kept within the order table.
int32_t playedLength(const Song* song);
// Where playback continues after the last order entry: restartPosition when it
// names a played entry, else 0.
int32_t restartOrder(const Song* song);
// The pattern that the order entry at `order` names, or null.
const Pattern* currentPattern(const Song* song);
// The cells of the current row (all empty when the row lies outside the
// pattern), or null when the pattern has no cells or the song no channels.
const Cell* currentRowCells(const Song* song);

// The instrument a channel plays: its own, or emptyInstrument when it does not exist.
const Instrument* resolveInstrument(const Song* song, const Channel* channel);
// The sample an instrument maps the channel's note to, or emptySample.
Sample* resolveSample(const Instrument* instrument, const Channel* channel);

// The cell's own part of a row: instrument and note, their state, the volume
// column and key-off, envelopes and fade-out (steps 1..14).
void applyCell(RowContext* context);

// Effect dispatch.
void applyRowEffect(RowContext* context);
void applyRowExtendedEffect(RowContext* context);
void applyTickEffect(TickContext* context);
void applyTickExtendedEffect(TickContext* context);
void applyTickVolumeColumn(Channel* channel, uint8_t volumeByte);

// Shared small pieces of effects.
int32_t volumeDown(int32_t volume, int32_t amount);  // not below 0
int32_t volumeUp(int32_t volume, int32_t amount);    // not above 64
// The volume-column slides that act alike on the row tick and on every later
// tick: volume down and up (0x60..0x7F), panning left and right (0xD0..0xEF).
void slideByVolumeColumn(Channel* channel, uint8_t volumeByte);
void slideVolume(Channel* channel, uint8_t parameter);
void advanceVibrato(Channel* channel);
int32_t waveformValue(int32_t waveform, int32_t position);
int32_t retriggerVolume(int32_t volume, uint8_t code);
void setEnvelopePosition(Channel* channel, const Instrument* instrument, uint8_t position);
void stepChannelEnvelopes(Channel* channel, const Instrument* instrument);
void stepFadeout(Channel* channel, const Instrument* instrument);
// A key-off: the key is released (envelopes leave their sustain, fade-out
// starts) and, where key-offs mute the volume, an instrument without a volume
// envelope falls silent.
void releaseKey(const Song* song, Channel* channel, const Instrument* instrument);
// Otherwise a released key without a volume envelope stays silent until a new
// instrument number.
void silenceReleasedWithoutEnvelope(const Song* song, Channel* channel, const Instrument* instrument);

// Deterministic sines: |sin(p x 2 x 0.049087375f) x 256| for p in -32..31, and
// sin(p x 0.02454368770122528) x 64 for p in 0..255, both rounded ties to even.
int32_t modulatorSine(int32_t position);
int32_t autoVibratoSine(int32_t position);

// The period arithmetic of one note: linear or Amiga, per the song's flags.
int32_t notePeriodOf(const Song* song, int32_t realNote, int32_t finetune);
