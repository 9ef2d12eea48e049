// The sequencer: per-channel state, the tick driver, row processing, effects,
// envelopes, pitch and the voice update that hands channel state to the mixer.
#pragma once
#include <cstdint>
#include "player/song/song.h"
#include "player/output/mixer.h"

enum ChannelUpdate : uint8_t {
    Pitch = 0x01,
    Volume = 0x02,
    Panning = 0x04,
    Trigger = 0x08,
    Rewind = 0x20,
    Stop = 0x40,     // the note ends at once: its voice is let go (and ramps out)
    Instant = 0x80,  // the volume or panning was set outright (a command, an instrument), not slid
};

struct Channel {
    uint8_t note;
    uint8_t updateFlags;
    Voice* voice;
    int32_t period;
    int32_t volume;
    int32_t panning;
    int32_t volumeDelta;
    int32_t periodDelta;
    int32_t heldPeriodDelta;  // FT2's rule: the offset the next tick keeps (keepsVolumeColumnVibratoOffset)
    int32_t volEnvTick;
    int32_t volEnvPoint;
    int32_t volEnvFixed;
    int32_t volEnvValue;
    int32_t volEnvSlope;
    uint8_t volEnvDone;
    int32_t panEnvTick;
    int32_t panEnvPoint;
    int32_t panEnvFixed;
    int32_t panEnvValue;
    int32_t panEnvSlope;
    uint8_t panEnvDone;
    uint8_t panEnvHeld;  // the panning envelope has held at its sustain point with the key down
    int32_t fadeoutVolume;
    int32_t autoVibratoPosition;
    int32_t autoVibratoSweepTicks;
    uint8_t keyReleased;
    uint8_t instrument;
    uint8_t realNote;
    int32_t notePeriod;
    uint8_t lastEffect;
    int32_t sampleOffset;
    uint8_t portaDownSpeed;
    uint8_t portaUpSpeed;
    uint8_t extraFinePortaDown;
    uint8_t extraFinePortaUp;
    uint8_t volumeSlide;
    uint8_t panningSlide;
    uint8_t retrigVolumeCode;
    uint8_t retrigInterval;
    uint8_t retrigCount;  // FT2: the multi-retrigger's ticks counted since it last fired
    int32_t portaTarget;
    uint8_t portaDirection;  // FT2: the way a note aimed the tone portamento (0 none, 1 up in period, 2 down)
    uint8_t portaSpeed;
    int8_t vibratoPosition;
    uint8_t vibratoSpeed;
    uint8_t vibratoDepth;
    int8_t tremoloPosition;
    uint8_t tremoloSpeed;
    uint8_t tremoloDepth;
    uint8_t tremorCounter;
    uint8_t tremorOnTicks;
    uint8_t tremorOffTicks;
    int32_t loopStartRow;
    int32_t loopCounter;
    uint8_t waveformControl;
    uint8_t fineVolumeSlide;      // EAx's memory, and EBx's by the system's rule
    uint8_t fineVolumeDownSlide;  // FT2: EBx's own memory
    uint8_t finePortaUp;
    uint8_t finePortaDown;
    uint8_t tremorMuted;      // FT2's tremor left the note silent until a volume command
    int8_t finetune;          // the finetune the channel's note started at
    int32_t globalVolume;     // FT2: the global volume as the channel's last turn found it
    uint8_t namedInstrument;  // the instrument column's last number, also one a key-off left unapplied
};

extern Channel channels[MaxChannels];

// Tick driver and row processing.
// One tick: a row tick (position move, processRow) or a later tick
// (processTickEffects), then the tick count moves on. Installed as tickCallback.
void sequencerTick(Song* song);
// The order and row that the next row tick plays: the pending position (or the
// current one where none is pending), with the fold-backs the tick applies.
void nextRowTickPosition(const Song* song, int32_t* order, int32_t* row);
// Sets bpm (a bpm below 1 plays as 125, one above 1000 as 1000) and samplesPerTick (at
// least 1) from outputRate.
void setTempo(Song* song, int32_t bpm);
// Reads the current row's cells into the channels and runs the row-tick effects.
void processRow(Song* song);
// The continuing part of the current row's effects on a later tick.
void processTickEffects(Song* song);
// The sample's volume and panning, and restarted envelopes, fade-out, auto-vibrato, tremor.
void resetChannelFromSample(Channel* channel, const Sample* sample);
// The same without the volume and panning: envelopes, key, fade-out,
// auto-vibrato and tremor start again.
void restartInstrument(Channel* channel);
// The row-tick part of a volume-column byte.
void applyVolumeColumn(const Song* song, Channel* channel, uint8_t volumeByte);

// Shared effect generators; each touches only the channel.
// Moves period toward portaTarget by 4 x portaSpeed, not past it (or as the
// profile's rule says, stepsTonePortamentoByDirection).
void stepTonePortamento(const Song* song, Channel* channel);
// Sets periodDelta from the vibrato's waveform, depth and phase.
void applyVibrato(const Song* song, Channel* channel);
// Sets volumeDelta from the tremolo's waveform and phase (volume stays in
// 0..64); touches only the channel.
void setTremoloDelta(const Song* song, Channel* channel);
// setTremoloDelta, then moves the phase on.
void applyTremolo(const Song* song, Channel* channel);
// Counts the tremor on, silencing through volumeDelta in the off ticks.
void stepTremor(Channel* channel);
// One multi-retrigger next to volumeByte (the cell's volume column): the
// volume changed by the retrigger's code (or set again from the volume column,
// where retriggerKeepsVolumeColumn), the note started again.

// Envelopes, pitch and the voice update.
// Adds the instrument's auto-vibrato to periodDelta and moves its sweep and
// phase on; touches only the channel.
void applyAutoVibrato(Channel* channel, const Instrument* instrument);
// The Amiga period of a note (0-based, relative note applied) at a finetune
// of -128..127; touches nothing.
int32_t amigaPeriod(int32_t note, int32_t finetune);
// x^y (every caller passes 2), computed in double without the C library.
long double power(double x, double y);
// Applies the channel's update bits to its voice (note start, gains, panning, step).
void updateVoice(Channel* channel, Sample* sample, Song* song);
