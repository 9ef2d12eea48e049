// The rules of the two playback profiles; see profile.h.
#include "player/sequencer/profile.h"
#include "player/sequencer/internal.h"
#include <cmath>
#include "player/common.h"
#include "player/song/effects.h"

int32_t tickFrames(const Song* song, int32_t bpm, int32_t rate) {
    int32_t frames;
    if (playsAsFt2(song)) {
        frames = static_cast<int32_t>(static_cast<int64_t>(rate) * 5 / (2 * static_cast<int64_t>(bpm)));
    } else {
        double exact = (1000.0 / (bpm * static_cast<double>(0.4f))) * rate * static_cast<double>(0.001f);
        frames = roundToInt(exact);
    }
    return frames < 1 ? 1 : frames;
}

int32_t ft2ArpeggioStep(const Song* song) {
    int32_t speed = song->speed;
    if (speed <= 0) return 0;
    // FT2's counter: the speed on the row tick (and on each repetition of a
    // row under a pattern delay), down to 1 on the row's last tick.
    int32_t counter = speed - song->tick % speed;
    if (counter < 16) return counter % 3;
    // Entries 16 on are the vibrato table's: 0, then values above 1.
    return counter == 16 ? 0 : 2;
}

int32_t ft2ArpeggioDelta(const Song* song, const Channel* channel, int32_t finetune, int32_t semitones) {
    enum { HighestNote = 119 };
    int32_t period = channel->period;
    // Periods fall as notes rise: the highest note whose period is at or above
    // the current one (a bounded binary search), then the nearer of it and the
    // note above; a period exactly between the two keeps the lower note.
    int32_t low = 0, high = HighestNote;
    while (low < high) {
        int32_t middle = (low + high + 1) / 2;
        if (notePeriodOf(song, middle, finetune) >= period) low = middle;
        else high = middle - 1;
    }
    int32_t note = low;
    if (note < HighestNote &&
        notePeriodOf(song, note, finetune) - period > period - notePeriodOf(song, note + 1, finetune))
        note++;
    int32_t target = notePeriodOf(song, note + semitones, finetune);
    // The voice update subtracts a linear delta and adds an Amiga one.
    return (song->flags & LinearFrequencies) ? period - target : target - period;
}

int heldCellDue(const Song* song, const Cell* cell) {
    if (song->speed <= 0) return 0;
    int32_t delay = cell->effectParam & 0x0F;
    return delay < song->speed && song->tick % song->speed == delay;
}

void countTremorDown(Channel* channel) {
    enum : uint8_t { On = 0x80, Left = 0x7F };
    uint8_t phase = channel->tremorCounter & On;
    int32_t left = (channel->tremorCounter & Left) - 1;
    if (left < 0) {
        phase ^= On;
        left = (phase ? channel->tremorOnTicks : channel->tremorOffTicks) - 1;
        if (left < 0) left = 0;  // no tremor parameter yet
    }
    channel->tremorCounter = static_cast<uint8_t>(phase | left);
    channel->tremorMuted = phase ? 0 : 1;
    channel->updateFlags |= Volume | Instant;  // each phase's volume is taken at once
}

int endsTremorMute(const Cell* cell) {
    // The volume column's set-volume, slide and fine-slide ranges.
    if (cell->instrument != 0 || (cell->volume >= VolumeColumnSetVolume && cell->volume < VolumeColumnVibratoSpeed))
        return 1;
    switch (cell->effect) {
    case EffectTonePortamentoSlide: case EffectVibratoSlide: case EffectVolumeSlide: case EffectSetVolume: return 1;
    case EffectExtended:
        return (cell->effectParam >> 4) == ExtendedFineVolumeUp || (cell->effectParam >> 4) == ExtendedFineVolumeDown;
    default: return 0;
    }
}

int ft2TakeGlobalVolume(const Song* song, Channel* channel) {
    if (channel->globalVolume == song->globalVolume) return 0;
    channel->globalVolume = song->globalVolume;
    return 1;
}

int ft2DropsNote(const Song* song, const Channel* channel, const Cell* cell) {
    if (cell->note == 0 || cell->note == KeyOffNote) return 0;
    // The sample the note would play: next to a tone portamento the playing
    // one, else the one the cell's instrument (or the last named) maps it to.
    uint8_t note = static_cast<uint8_t>(cell->note - 1);
    const Sample* sample;
    if (aimsTonePortamento(song, cell)) {
        sample = resolveSample(song, resolveInstrument(song, channel), channel);
    } else {
        uint8_t number = cell->instrument != 0 ? static_cast<uint8_t>(cell->instrument - 1) : channel->namedInstrument;
        sample = sampleAt(instrumentAt(song, number), note);
    }
    int32_t realNote = note + sample->relativeNote;
    return realNote < -1 || realNote > 118;
}

int countRetriggerTick(Channel* channel) {
    channel->retrigCount += 1;
    if (channel->retrigCount < channel->retrigInterval) return 0;
    channel->retrigCount = 0;
    return 1;
}

int ft2RetriggersOnRow(Channel* channel, const Cell* cell, uint8_t previousInterval) {
    int counted = volumeColumnCommand(cell->volume) != VolumeColumnSetVolume;
    if (cell->note != 0 || cell->instrument != 0) {
        channel->retrigCount = static_cast<uint8_t>(counted);
        return 0;
    }
    if (!counted || previousInterval == 0 || channel->retrigInterval == 0) return 0;
    return countRetriggerTick(channel);
}

void ft2PanGains(int32_t gain, int32_t panning, int32_t* left, int32_t* right) {
    // sqrt is exact to the last bit in both builds (one SSE2 instruction).
    *left = roundToInt(gain * std::sqrt((256 - panning) / 256.0));
    *right = roundToInt(gain * std::sqrt(panning / 256.0));
}
