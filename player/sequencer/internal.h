// Pieces shared by the sequencer's own files: the per-channel context that the
// effect handlers work on, the row lookup and the position bounds.
#pragma once
#include <cstdint>
#include "player/sequencer/sequencer.h"
#include "player/song/effects.h"

// What a row-tick effect handler sees of one channel on one row.
struct RowContext {
    Song* song;
    Channel* channel;
    const Cell* cell;
    const Instrument* instrument;
    Sample* sample;
    uint8_t x;            // high nibble of the effect parameter
    uint8_t y;            // low nibble
    int32_t savedVolume;  // channel state before the cell was applied (note delay)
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
const Pattern* patternAt(const Song* song, int32_t order);
// The pattern of the current order entry, or null.
const Pattern* currentPattern(const Song* song);
// The cells of the current row (all empty when the row lies outside the
// pattern), or null when the pattern has no cells or the song no channels.
const Cell* currentRowCells(const Song* song);

// The instrument of a 0-based number, or emptyInstrument when it does not exist.
const Instrument* instrumentAt(const Song* song, uint8_t number);
// The instrument a channel plays: its own, or emptyInstrument when it does not exist.
const Instrument* resolveInstrument(const Song* song, const Channel* channel);
// The sample an instrument maps a 0-based note to, or emptySample.
Sample* sampleAt(const Instrument* instrument, uint8_t note);
// The sample the channel's note plays: the one the channel's instrument maps it
// to, or where the profile takes it from another instrument, that one's.
Sample* resolveSample(const Song* song, const Instrument* instrument, const Channel* channel);

// Effect dispatch: each applies its part of the cell's effect to the channel
// (and, for position, speed and global volume effects, to the song).
// The row-tick part of the effect column.
void applyRowEffect(RowContext* context);
// The row-tick part of an extended effect (Exy).
void applyRowExtendedEffect(RowContext* context);
// The later-tick part of an extended effect.
void applyTickExtendedEffect(TickContext* context);
// The later-tick part of a volume-column byte; touches only the channel.
void applyTickVolumeColumn(const Song* song, Channel* channel, uint8_t volumeByte);

// Shared small pieces of effects.
// Stores value in *field unless it is 0 (an effect's parameter 0 repeats the last one).
inline void remember(uint8_t* field, uint8_t value) {
    if (value != 0) *field = value;
}
int32_t volumeDown(int32_t volume, int32_t amount);  // not below 0
int32_t volumeUp(int32_t volume, int32_t amount);    // not above 64
// Sets the channel's volume and marks it for the voice update.
void setChannelVolume(Channel* channel, int32_t volume);
// Moves the vibrato phase on by its speed; touches only the channel.
void advanceVibrato(Channel* channel);
// Volume after a multi-retrigger with the given code, limited to 0..64.
int32_t retriggerVolume(int32_t volume, uint8_t code);
// Starts the note again from the multi-retrigger, its volume changed by the
// remembered volume code.
void retriggerNote(const Song* song, Channel* channel, uint8_t volumeByte);
// Puts the volume envelope at tick `position` (effect Lxx): its point, value
// and slope there; touches only the channel.
void setEnvelopePosition(Channel* channel, const Instrument* instrument, uint8_t position);
// The same for the panning envelope.
void setPanningEnvelopePosition(Channel* channel, const Instrument* instrument, uint8_t position);
// One tick of the channel's volume and panning envelopes, each when the
// instrument has it on and it has not ended; touches only the channel.
void stepChannelEnvelopes(const Song* song, Channel* channel, const Instrument* instrument);
// After a key-off: lowers fadeoutVolume by the instrument's fade-out, not
// below 0; touches only the channel.
void stepFadeout(Channel* channel, const Instrument* instrument);
// A key-off: the key is released (envelopes leave their sustain, fade-out
// starts) and, where key-offs mute the volume, an instrument without a volume
// envelope falls silent; touches only the channel.
void releaseKey(const Song* song, Channel* channel, const Instrument* instrument);
// Otherwise a released key without a volume envelope stays silent until a new
// instrument number; touches only the channel.
void silenceReleasedWithoutEnvelope(const Song* song, Channel* channel, const Instrument* instrument);
// The cell's own part of a row: instrument and note, their state, the volume
// column and key-off, envelopes and fade-out.
void applyCell(RowContext* context);

// Deterministic sines: |sin(p x 2 x 0.049087375f) x 256| for p in -32..31, and
// sin(p x 0.02454368770122528) x 64 for p in 0..255, both rounded ties to even.
int32_t modulatorSine(int32_t position);
int32_t autoVibratoSine(int32_t position);

// The period of a note (0-based, relative note applied) at a finetune: linear
// or Amiga, per the song's flags; touches nothing.
int32_t notePeriodOf(const Song* song, int32_t realNote, int32_t finetune);
