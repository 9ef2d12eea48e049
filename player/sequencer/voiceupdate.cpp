// The voice update: applies a channel's update bits to the voice it drives:
// the note start (with the hand-over of a still-sounding note to the twin
// voice), the volume and gains, the panning, and the frequency and 32.32 step.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"
#include "player/common.h"
#include "player/output/output.h"

namespace {

// The other voice of a channel's pair: n + 32 below 32, n - 32 otherwise.
int32_t twinIndex(const Voice* voice) {
    int32_t index = voice->index;
    if (index < 0 || index >= VoiceCount) index = static_cast<int32_t>(voice - voices);
    int32_t twin = index < TwinOffset ? index + TwinOffset : index - TwinOffset;
    return twin < VoiceCount ? twin : index;
}

// A still-sounding voice keeps playing silently (the mixer ramps it down) while
// the channel moves to the twin, which starts as a copy of it.
Voice* handOver(Channel* channel, Voice* voice) {
    int32_t j = twinIndex(voice);
    Voice* twin = &voices[j];
    if (twin != voice) blockCopy(twin, voice, sizeof(Voice));
    twin->index = j;
    voice->volume = 0;
    voice->lastVolume = 0;
    voice->fineVolume = 0;
    voice->leftVolume = 0;
    voice->rightVolume = 0;
    voice->rampLength = 0;  // the let-go voice falls silent over the short ramp
    channel->voice = twin;
    return twin;
}

void startNote(Channel* channel, Voice* voice, Sample* sample) {
    if (voice->sample) voice = handOver(channel, voice);
    voice->sample = sample;
    uint64_t end = static_cast<uint64_t>(sample->loopStart) + sample->loopLength;
    if (voice->startOffset >= end) voice->startOffset = 0;
    voice->position = voice->startOffset;
    voice->positionFraction = 0;
    voice->direction = Forward;
    voice->startOffset = 0;
    voice->currentLeft = 0;
    voice->currentRight = 0;
    voice->rampFramesLeft = 0;
}

// Gains above this only arise from hostile envelope values; the bound keeps the
// integer gain arithmetic from overflowing.
constexpr double maxGain = 65535.0;

// The gain of a channel's volume, envelope, fade-out and a global volume, in
// units of 1/255, within maxGain.
inline double channelGain(const Channel* channel, int32_t volume, int32_t globalVolume) {
    double product = static_cast<double>(volume) * channel->volEnvValue;
    product *= channel->fadeoutVolume;
    product *= globalVolume;
    double gain = product * (255.0 / 34359738368.0);
    if (gain > maxGain) gain = maxGain;
    if (gain < -maxGain) gain = -maxGain;
    return gain;
}

// The voice's panning from the channel's and its panning envelope.
inline int32_t envelopedPanning(const Channel* channel) {
    int32_t panning = channel->panning;
    int32_t distance = panning < 128 ? 128 - panning : panning - 128;
    int32_t q = panning + (channel->panEnvValue - 32) * ((128 - distance) / 32);
    return q < 0 ? 0 : (q > 255 ? 255 : q);
}

// The gains and panning by the system's rules (the song's global volume,
// whole gains shared linearly; see panGains and voiceGain).
void setIntroGains(const Channel* channel, Voice* voice, uint8_t flags, int32_t globalVolume) {
    if (flags & Volume) {
        int32_t g = roundToInt(channelGain(channel, channel->volume + channel->volumeDelta, globalVolume));
        voice->volume = g;
        voice->lastVolume = g;
        voice->fineVolume = g * 256;
    }
    if (flags & Panning) {
        int32_t q = envelopedPanning(channel);
        voice->panning = q;
        voice->lastPanning = q;
    }
    int32_t whole = voice->fineVolume >> 8;
    voice->leftVolume = ((255 - voice->panning) * whole / 255) << 8;
    voice->rightVolume = (whole * voice->panning / 255) << 8;
}

// The same by FT2's rules: the tremor's mute, the channel's own global
// volume, fine gains by the square-root law, and the ramp's length.
void setFt2Gains(const Channel* channel, Voice* voice, const Song* song, uint8_t flags) {
    int32_t previousGain = voice->volume;
    if (flags & Volume) {
        int32_t volume = channel->tremorMuted ? 0 : channel->volume + channel->volumeDelta;
        double gain = channelGain(channel, volume, gainGlobalVolume(song, channel));
        int32_t g = roundToInt(gain);
        voice->volume = g;
        voice->lastVolume = g;
        voice->fineVolume = voiceGain(song, gain);
    }
    if (flags & Panning) {
        int32_t q = envelopedPanning(channel);
        voice->panning = q;
        voice->lastPanning = q;
    }
    panGains(song, voice->fineVolume, voice->panning, &voice->leftVolume, &voice->rightVolume);
    voice->rampLength = gainRampLength(song, flags, previousGain, voice->volume);
}

// The highest frequency played: the mixer needs fewer than 256 sample frames
// per output frame.
double maxFrequency() { return 255.0 * outputRate; }

int32_t linearFrequency(int32_t effectivePeriod) {
    double exponent = (4608 - effectivePeriod) * static_cast<double>(1.0f / 768.0f);
    if (exponent > 64.0) exponent = 64.0;
    if (exponent < -64.0) exponent = -64.0;
    double f = 8363.0 * static_cast<double>(power(2.0, exponent));
    if (f > maxFrequency()) f = maxFrequency();
    return roundToInt(f);
}

int32_t amigaFrequency(int32_t effectivePeriod) {
    int32_t f = 14317056 / effectivePeriod;
    return f > maxFrequency() ? static_cast<int32_t>(maxFrequency()) : f;
}

enum PitchMode : int32_t { AmigaPitch = 1, LinearPitch = 2 };

// The frequency and 32.32 step of one period, as last worked out. A period
// recurs tick after tick (vibrato, arpeggio, slides over the same range), and
// working it out costs a power series and two divisions; an entry holds the
// result for its period in one mode at one rate and lowest stepped frequency,
// so a hit gives exactly what the computation gives. (FT2's octave-shift rule
// reads its frequencies from a table and needs no memo.)
struct PitchMemo {
    int32_t period;
    int32_t mode;  // PitchMode; 0: empty
    int32_t rate;
    int32_t lowest;
    int32_t frequency;
    uint32_t step;
    uint32_t stepFraction;
};

enum { PitchMemoSize = 1024 };
PitchMemo pitchMemo[PitchMemoSize];

void setPitch(const Channel* channel, Voice* voice, const Song* song) {
    if ((song->flags & LinearFrequencies) && shiftsLinearFrequency(song)) {
        // FT2's octave-shift frequency comes from a table already, and its step
        // from that frequency in full (the rule has no lowest frequency).
        double exact = ft2LinearFrequencyExact(channel->period - channel->periodDelta);
        voice->frequency = static_cast<int32_t>(exact + 0.5);
        if (outputRate <= 0) return;
        double steps = exact / outputRate;
        uint32_t whole = static_cast<uint32_t>(steps);
        voice->step = whole;
        voice->stepFraction = static_cast<uint32_t>((steps - whole) * 4294967296.0);
        return;
    }
    int32_t mode = !(song->flags & LinearFrequencies) ? AmigaPitch : LinearPitch;
    int32_t period =
        mode == AmigaPitch ? channel->period + channel->periodDelta : channel->period - channel->periodDelta;
    int32_t lowest = lowestSteppedFrequency(song);
    PitchMemo& memo = pitchMemo[static_cast<uint32_t>(period) % PitchMemoSize];
    if (memo.period == period && memo.mode == mode && memo.rate == outputRate && memo.lowest == lowest) {
        voice->frequency = memo.frequency;
        voice->step = memo.step;
        voice->stepFraction = memo.stepFraction;
        return;
    }
    int32_t f = mode == AmigaPitch ? amigaFrequency(period) : linearFrequency(period);
    voice->frequency = f;
    if (outputRate <= 0) return;
    uint32_t stepped = f < lowest ? static_cast<uint32_t>(lowest) : static_cast<uint32_t>(f);
    uint32_t rate = static_cast<uint32_t>(outputRate);
    voice->step = stepped / rate;
    voice->stepFraction = static_cast<uint32_t>((static_cast<uint64_t>(stepped % rate) << 32) / rate);
    memo = PitchMemo{period, mode, outputRate, lowest, f, voice->step, voice->stepFraction};
}

void stopNote(Channel* channel, Voice* voice) {
    if (voice->sample) voice = handOver(channel, voice);
    voice->sample = nullptr;
}

void rewind(Voice* voice) {
    voice->position = 0;
    voice->positionFraction = 0;
    voice->startOffset = 0;
}

}  // namespace

void updateVoice(Channel* channel, Sample* sample, Song* song) {
    Voice* voice = channel->voice;
    if (!voice) return;
    // A zero period has no frequency; the voice keeps its step.
    if (channel->period + channel->periodDelta == 0) channel->updateFlags &= ~Pitch;
    uint8_t flags = channel->updateFlags;
    if (flags & Trigger) {
        startNote(channel, voice, sample);
        voice = channel->voice;
    }
    if (flags & Stop) {
        stopNote(channel, voice);
        voice = channel->voice;
    }
    if (flags & (Volume | Panning)) {
        if (playsAsFt2(song))
            setFt2Gains(channel, voice, song, flags);
        else
            setIntroGains(channel, voice, flags, song->globalVolume);
    }
    if (flags & Pitch) setPitch(channel, voice, song);
    if (flags & Rewind) rewind(voice);
}
