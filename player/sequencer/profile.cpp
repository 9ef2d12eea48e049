// The rules of the two playback profiles; see profile.h.
#include "player/sequencer/profile.h"
#include <cmath>
#include "player/common.h"
#include "player/sequencer/internal.h"
#include "player/song/effects.h"
#include "player/output/output.h"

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
    channel->updateFlags |= Volume;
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

void ft2PanGains(int32_t gain, int32_t panning, int32_t* left, int32_t* right) {
    // sqrt is exact to the last bit in both builds (one SSE2 instruction).
    *left = roundToInt(gain * std::sqrt((256 - panning) / 256.0));
    *right = roundToInt(gain * std::sqrt(panning / 256.0));
}

int32_t ft2LinearFrequency(int32_t period) {
    int32_t period16 = period & 0xFFFF;
    int32_t octave = ((9983 - period16) & 0xFFFF) / 768;
    int32_t step = 767 - period16 % 768;
    int32_t shift = (14 - octave) & 31;
    // The step's frequency at octave 14: 8363 x 2^(7 + (step + 1) / 768), in
    // 1,071,430..2,140,928.
    double exponent = 7.0 + (step + 1) / 768.0;
    uint32_t top = static_cast<uint32_t>(8363.0 * static_cast<double>(power(2.0, exponent)));
    uint32_t f = top >> shift;
    double highest = 255.0 * outputRate;
    return f > highest ? static_cast<int32_t>(highest) : static_cast<int32_t>(f);
}

int32_t ft2ArpeggioPeriod(const Song* song, int32_t period, int32_t finetune, int32_t semitones) {
    enum { HighestNote = 96, NoteSpan = 120 };
    // Periods fall as notes rise, in both modes: find the first note at or
    // above the period's pitch, then take whichever of it and the one below
    // lies nearer.
    int32_t low = 0, high = NoteSpan - 1;
    while (low < high) {
        int32_t middle = (low + high) / 2;
        if (notePeriodOf(song, middle, finetune) > period) low = middle + 1;
        else high = middle;
    }
    int32_t note = low;
    if (note > 0) {
        int32_t above = notePeriodOf(song, note, finetune), below = notePeriodOf(song, note - 1, finetune);
        if (below - period < period - above) note -= 1;
    }
    int32_t target = notePeriodOf(song, note + semitones, finetune);
    int32_t highest = notePeriodOf(song, HighestNote, 0);
    return target < highest ? highest : target;
}
