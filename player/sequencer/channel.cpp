// The channel table, the reset a new instrument number causes, and the lookup
// of the instrument and sample a channel plays.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

Channel channels[MaxChannels];

void restartInstrument(Channel* channel) {
    channel->volEnvValue = 64;
    channel->volEnvPoint = 0;
    channel->volEnvTick = 0;
    channel->volEnvSlope = 0;
    channel->volEnvDone = 0;
    channel->panEnvValue = 32;
    channel->panEnvPoint = 0;
    channel->panEnvTick = 0;
    channel->panEnvSlope = 0;
    channel->panEnvDone = 0;
    channel->panEnvHeld = 0;
    channel->keyReleased = 0;
    channel->fadeoutVolume = 65536;
    channel->autoVibratoPosition = 0;
    channel->autoVibratoSweepTicks = 0;
    channel->tremorCounter = 0;
    channel->retrigCount = 0;  // FT2's multi-retrigger counts from here
    // Waveform control 4..7 keeps the phase across new instruments.
    if ((channel->waveformControl & 0x0F) < 4) channel->vibratoPosition = 0;
    if ((channel->waveformControl >> 4) < 4) channel->tremoloPosition = 0;
}

void resetChannelFromSample(Channel* channel, const Sample* sample) {
    channel->volume = sample->volume;
    channel->panning = static_cast<int32_t>(sample->panning);
    restartInstrument(channel);
    channel->updateFlags |= Volume | Panning | Instant;
}

const Instrument* instrumentAt(const Song* song, uint8_t number) {
    if (number >= song->instrumentCount || !song->instruments) return &emptyInstrument;
    return &song->instruments[number];
}

const Instrument* resolveInstrument(const Song* song, const Channel* channel) {
    return instrumentAt(song, channel->instrument);
}

Sample* sampleAt(const Instrument* instrument, uint8_t note) {
    // Notes above the 96 of the sample map (cell notes 98..254) have no sample.
    if (note >= sizeof(instrument->sampleMap)) return &emptySample;
    uint8_t slot = instrument->sampleMap[note];
    if (slot >= MaxSamplesPerInstrument) return &emptySample;
    Sample* sample = instrument->samples[slot];
    return sample ? sample : &emptySample;
}

Sample* resolveSample(const Song* song, const Instrument* instrument, const Channel* channel) {
    if (takesSampleFromNamedInstrument(song, channel)) instrument = instrumentAt(song, channel->namedInstrument);
    return sampleAt(instrument, channel->note);
}
