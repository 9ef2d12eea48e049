// The small generators several effects share: tone portamento, vibrato,
// tremolo, tremor and the multi-retrigger volume table.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

void stepTonePortamento(const Song* song, Channel* channel) {
    int32_t speed = 4 * channel->portaSpeed;
    if (stepsTonePortamentoByDirection(song)) {
        ft2StepTonePortamento(channel, speed);
        return;
    }
    if (channel->period < channel->portaTarget) {
        channel->period += speed;
        if (channel->period > channel->portaTarget) channel->period = channel->portaTarget;
    } else if (channel->period > channel->portaTarget) {
        channel->period -= speed;
        if (channel->period < channel->portaTarget) channel->period = channel->portaTarget;
    }
    channel->updateFlags |= Pitch;
}

// Phases run -32..31; one period is 64 steps.
static int8_t advancePhase(int8_t position, uint8_t speed) {
    int32_t next = position + speed;
    while (next > 31) next -= 64;
    return static_cast<int8_t>(next);
}

void advanceVibrato(Channel* channel) {
    channel->vibratoPosition = advancePhase(channel->vibratoPosition, channel->vibratoSpeed);
}

// Waveform 0 sine, 1 ramp, 2 square, at phase -32..31; values 0..256. The
// ramp climbs through its first half and falls through its second; which half
// it is in is the sign of rampHalf (the phase itself, except where a rule says
// otherwise).
static int32_t waveformValue(int32_t waveform, int32_t position, int32_t rampHalf) {
    switch (waveform) {
    case 0: return modulatorSine(position);
    case 1: return rampHalf >= 0 ? (position & 31) * 8 : 255 - (position & 31) * 8;
    default: return 255;
    }
}

void applyVibrato(const Song* song, Channel* channel) {
    int32_t position = channel->vibratoPosition;
    // Vibrato control 3 is a square (unlike the tremolo's, where it is a sine).
    int32_t waveform = channel->waveformControl & 3;
    if (waveform == 3) waveform = 2;
    int32_t depth = ((channel->vibratoDepth * waveformValue(waveform, position, position)) >> 5) & ~3;
    channel->periodDelta = position >= 0 ? -depth : depth;
    if (vibratoLowersPitchFirst(song)) channel->periodDelta = -channel->periodDelta;
    channel->updateFlags |= Pitch;
}

void setTremoloDelta(const Song* song, Channel* channel) {
    int32_t position = channel->tremoloPosition;
    int32_t waveform = (channel->waveformControl >> 4) & 3;
    if (waveform == 3) waveform = 0;
    int32_t value = waveformValue(waveform, position, tremoloRampHalf(song, channel));
    int32_t depth = (channel->tremoloDepth * value) >> 6;
    if (position >= 0) {
        channel->volumeDelta = channel->volume + depth > 64 ? 64 - channel->volume : depth;
    } else {
        channel->volumeDelta = depth > channel->volume ? -channel->volume : -depth;
    }
    channel->updateFlags |= Volume;
}

void applyTremolo(const Song* song, Channel* channel) {
    setTremoloDelta(song, channel);
    channel->tremoloPosition = advancePhase(channel->tremoloPosition, channel->tremoloSpeed);
}

void stepTremor(Channel* channel) {
    if (channel->tremorCounter >= channel->tremorOnTicks) channel->volumeDelta = -channel->volume;
    channel->tremorCounter += 1;
    if (channel->tremorCounter >= channel->tremorOnTicks + channel->tremorOffTicks) channel->tremorCounter = 0;
    channel->updateFlags |= Volume;
}

// Volume after a multi-retrigger with the given code, limited to 0..64.
int32_t retriggerVolume(int32_t volume, uint8_t code) {
    static const int8_t steps[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
    switch (code & 15) {
    case 6: volume = volume * 2 / 3; break;
    case 7: volume >>= 1; break;
    case 14: volume = volume * 3 / 2; break;
    case 15: volume *= 2; break;
    default: volume += steps[code & 15]; break;
    }
    return volume < 0 ? 0 : (volume > 64 ? 64 : volume);
}

void retriggerNote(const Song* song, Channel* channel, uint8_t volumeByte) {
    if (channel->retrigVolumeCode != 0)
        setChannelVolume(channel, multiRetriggerVolume(song, channel->volume, channel->retrigVolumeCode));
    if (retriggerKeepsVolumeColumn(song) && volumeColumnCommand(volumeByte) == VolumeColumnSetVolume)
        setChannelVolume(channel, volumeByte - VolumeColumnSetVolume);
    endHeldPeriodDelta(song, channel);
    channel->updateFlags |= Trigger;
}
