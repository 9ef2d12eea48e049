// The volume column: its row-tick part, its part on the later ticks, and the
// slides that act alike on both.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

// Only the lower bound is checked, as a slide nibble is 0 to 15 and can't raise the volume: 3 less
// 5 gives -2, which becomes 0.
int32_t volumeDown(int32_t volume, int32_t amount) {
    volume -= amount;
    return volume < 0 ? 0 : volume;
}

// The mirror case caps at 64, the top of the volume range: 60 plus 9 gives 69, which becomes 64.
int32_t volumeUp(int32_t volume, int32_t amount) {
    volume += amount;
    return volume > 64 ? 64 : volume;
}

// Stores the volume unclamped, so callers must pass 0 to 64. The Volume bit makes updateVoice work
// out the gains again; without it the new value would not reach the voice.
void setChannelVolume(Channel* channel, int32_t volume) {
    channel->volume = volume;
    channel->updateFlags |= Volume;
}

static void movePanning(const Song* song, Channel* channel, int32_t x, int left) {
    channel->panning = volumeColumnPanningSlide(song, channel->panning, x, left);
    channel->updateFlags |= Panning;
}

// The slides that act alike on the row tick (where the profile has them act
// there) and on every later tick.
static void slideByVolumeColumn(const Song* song, Channel* channel, uint8_t volumeByte) {
    int32_t x = volumeByte & 0x0F;
    switch (volumeColumnCommand(volumeByte)) {
    case VolumeColumnSlideDown: setChannelVolume(channel, volumeDown(channel->volume, x)); break;
    case VolumeColumnSlideUp: setChannelVolume(channel, volumeUp(channel->volume, x)); break;
    case VolumeColumnPanningLeft: movePanning(song, channel, x, 1); break;
    case VolumeColumnPanningRight: movePanning(song, channel, x, 0); break;
    default: break;
    }
}

void applyVolumeColumn(const Song* song, Channel* channel, uint8_t volumeByte) {
    int32_t x = volumeByte & 0x0F;
    switch (volumeColumnCommand(volumeByte)) {
    case VolumeColumnSetVolume:
        // The command test admits only 0x10 to 0x50 here, so the difference stays within 0 to 64:
        // 0x30 gives 32.
        setChannelVolume(channel, volumeByte - VolumeColumnSetVolume);
        // Added separately because setChannelVolume, which the slides share, raises Volume alone.
        channel->updateFlags |= Instant;
        break;
    case VolumeColumnSlideDown:
    case VolumeColumnSlideUp:
    case VolumeColumnPanningLeft:
    case VolumeColumnPanningRight:
        if (slidesVolumeColumnOnRowTick(song)) slideByVolumeColumn(song, channel, volumeByte);
        break;
    case VolumeColumnFineDown: setChannelVolume(channel, volumeDown(channel->volume, x)); break;
    case VolumeColumnFineUp: setChannelVolume(channel, volumeUp(channel->volume, x)); break;
    case VolumeColumnVibratoSpeed:
        channel->vibratoSpeed = volumeColumnVibratoParameter(song, channel->vibratoSpeed, x);
        break;
    case VolumeColumnVibrato:
        channel->vibratoDepth = volumeColumnVibratoParameter(song, channel->vibratoDepth, x);
        break;
    case VolumeColumnSetPanning:
        // The nibble reaches 15 * 16 = 240 at most, so this command can't set the full 255.
        channel->panning = x * 16;
        channel->updateFlags |= Panning | Instant;
        break;
    case VolumeColumnTonePortamento:
        // A zero nibble keeps the speed already stored.
        if (x != 0) channel->portaSpeed = x * 16;
        aimPortamento(song, channel);
        // Must follow whatever raised Trigger for this row: with the bit cleared, updateVoice
        // doesn't restart the sample, and the sounding note glides to its target.
        channel->updateFlags &= ~Trigger;
        break;
    default: break;
    }
}

// Set, fine and vibrato-speed commands fall to the default, so later ticks don't repeat them.
void applyTickVolumeColumn(const Song* song, Channel* channel, uint8_t volumeByte) {
    switch (volumeColumnCommand(volumeByte)) {
    case VolumeColumnSlideDown:
    case VolumeColumnSlideUp:
    case VolumeColumnPanningLeft:
    case VolumeColumnPanningRight: slideByVolumeColumn(song, channel, volumeByte); break;
    case VolumeColumnVibrato:
        channel->vibratoDepth = volumeColumnVibratoParameter(song, channel->vibratoDepth, volumeByte & 0x0F);
        // The offset is taken from the current phase before the phase moves on; swapping the two
        // calls would skip a step.
        applyVibrato(song, channel);
        advanceVibrato(channel);
        break;
    case VolumeColumnTonePortamento: stepTonePortamento(song, channel); break;
    default: break;
    }
}
