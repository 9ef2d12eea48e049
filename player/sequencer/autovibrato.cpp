// The instrument's auto-vibrato: a per-tick pitch offset from one of four
// waveforms, fading in over the instrument's sweep.
#include "player/sequencer/internal.h"

// Waveform value at phase 0..255, -64..64; types without a waveform give 0.
static int32_t autoVibratoWave(uint8_t type, int32_t position) {
    switch (type) {
    case 0: return autoVibratoSine(position);
    case 1: return position < 128 ? 64 : -64;
    case 2: return (128 - ((position + 128) % 256)) >> 1;
    case 3: return (128 - ((384 - position) % 256)) >> 1;
    default: return 0;
    }
}

void applyAutoVibrato(Channel* channel, const Instrument* instrument) {
    int32_t position = channel->autoVibratoPosition & 255;
    int32_t delta = instrument->vibratoDepth * autoVibratoWave(instrument->vibratoType, position);
    if (instrument->vibratoSweep != 0) delta = channel->autoVibratoSweepTicks * delta / instrument->vibratoSweep;
    channel->periodDelta += delta >> 6;
    channel->autoVibratoSweepTicks += 1;
    if (channel->autoVibratoSweepTicks > instrument->vibratoSweep)
        channel->autoVibratoSweepTicks = instrument->vibratoSweep;
    position += instrument->vibratoRate;
    if (position > 255) position -= 256;
    channel->autoVibratoPosition = position;
    channel->updateFlags |= Pitch;
}
