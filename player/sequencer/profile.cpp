// The rules of the two playback profiles; see profile.h.
#include "player/sequencer/profile.h"
#include "player/sequencer/internal.h"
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
    channel->updateFlags |= Volume | Instant;  // each phase's volume is taken at once
}

int endsTremorMute(const Cell* cell) {
    // The volume column's set-volume, slide and fine-slide ranges.
    if (cell->instrument != 0 || (cell->volume >= VolumeColumnSetVolume && cell->volume < VolumeColumnVibratoSpeed))
        return 1;
    switch (cell->effect) {
    case EffectTonePortamentoSlide:
    case EffectVibratoSlide:
    case EffectVolumeSlide:
    case EffectSetVolume: return 1;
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

void holdFt2PeriodDelta(Channel* channel, const Cell* cell) {
    int ownOffset = (cell->effect == EffectArpeggio && cell->effectParam != 0) || cell->effect == EffectVibrato ||
                    cell->effect == EffectVibratoSlide;
    channel->heldPeriodDelta = ownOffset ? 0 : channel->periodDelta;
}

int countRetriggerTick(Channel* channel) {
    channel->retrigCount += 1;
    if (channel->retrigCount < channel->retrigInterval) return 0;
    channel->retrigCount = 0;
    return 1;
}

int ft2RowTickCountsRetrigger(const Channel* channel, uint8_t volume) {
    int32_t x = volume & 0x0F;
    switch (volumeColumnCommand(volume)) {
    case 0: return volume == 0;
    case VolumeColumnSetVolume: return volume == VolumeColumnSetVolume;
    case VolumeColumnFineDown:
    case VolumeColumnFineUp: return channel->volume == 0;
    case VolumeColumnVibratoSpeed:
    case VolumeColumnSetPanning: return x == 0;
    default: return 0;
    }
}

int ft2RetriggersOnRow(const Song* song, Channel* channel, const Cell* cell) {
    if (!ft2RowTickCountsRetrigger(channel, cell->volume)) return 0;
    if (channel->retrigInterval == 0 && !retriggersWithoutInterval(song)) return 0;
    return countRetriggerTick(channel);
}

int32_t multiRetriggerVolume(const Song* song, int32_t volume, uint8_t code) {
    if (playsAsFt2(song) && (code & 15) == 6) return (volume >> 1) + (volume >> 3) + (volume >> 4);
    return retriggerVolume(volume, code);
}

void ft2PanGains(int32_t gain, int32_t panning, int32_t* left, int32_t* right) {
    // sqrt is exact to the last bit in both builds (one SSE2 instruction).
    *left = roundToInt(gain * std::sqrt((256 - panning) / 256.0));
    *right = roundToInt(gain * std::sqrt(panning / 256.0));
}

namespace {

// The frequencies of the 768 steps of FT2's octave at octave 14, 8363 x 2^(7
// + (step + 1) / 768) cut to a whole number (1,071,430..2,140,928), built by
// the compiler with the double operations power() performs at run time: the
// series of 2^f about the nearest whole power (7 or 8, ties to 8), times it.
struct OctaveSteps {
    uint32_t top[768];
};

constexpr double exp2Series(double f) {
    constexpr double ln2 = 0.6931471805599453;
    double coefficients[17] = {};
    double value = 1.0;
    for (int k = 0; k < 17; k++) {
        coefficients[k] = value;
        value = value * ln2 / (k + 1);
    }
    double sum = coefficients[16];
    for (int k = 15; k >= 0; k--) sum = sum * f + coefficients[k];
    return sum;
}

constexpr OctaveSteps makeOctaveSteps() {
    OctaveSteps steps = {};
    for (int step = 0; step < 768; step++) {
        double exponent = 7.0 + (step + 1) / 768.0;
        double whole = exponent < 7.5 ? 7.0 : 8.0;
        double power = exp2Series(exponent - whole) * (whole == 7.0 ? 128.0 : 256.0);
        steps.top[step] = static_cast<uint32_t>(8363.0 * power);
    }
    return steps;
}

constexpr OctaveSteps octaveSteps = makeOctaveSteps();

}  // namespace

double ft2LinearFrequencyExact(int32_t period) {
    int32_t period16 = period & 0xFFFF;
    int32_t octave = ((9983 - period16) & 0xFFFF) / 768;
    int32_t step = 767 - period16 % 768;
    int32_t shift = (14 - octave) & 31;
    // The step's frequency at octave 14, shifted down exactly (a double holds it).
    double f = static_cast<double>(octaveSteps.top[step]) / static_cast<double>(1u << shift);
    // FT2 counted a voice's step in 1/65536 of a frame at 44,000 Hz: below one
    // such step the voice stands still.
    if (f < 44000.0 / 65536.0) return 0;
    double highest = 255.0 * outputRate;
    return f > highest ? highest : f;
}

int32_t ft2LinearFrequency(int32_t period) {
    double f = ft2LinearFrequencyExact(period);
    double highest = 255.0 * outputRate;
    return f >= highest ? static_cast<int32_t>(highest) : static_cast<int32_t>(f + 0.5);
}

void restartNote(const Song* song, Channel* channel, const Sample* sample) {
    channel->finetune = sample->finetune;
    channel->notePeriod = notePeriodOf(song, channel->realNote, channel->finetune);
    channel->period = channel->notePeriod;
    endHeldPeriodDelta(song, channel);
    restartInstrument(channel);
}

void ft2StepTonePortamento(Channel* channel, int32_t speed) {
    if (channel->portaDirection == 0) return;
    channel->periodDelta = 0;
    channel->heldPeriodDelta = 0;
    if (channel->portaDirection == 2) {
        channel->period -= speed;
        if (channel->period <= channel->portaTarget) {
            channel->period = channel->portaTarget;
            channel->portaDirection = 1;
        }
    } else {
        channel->period += speed;
        if (channel->period >= channel->portaTarget) channel->period = channel->portaTarget;
    }
    channel->updateFlags |= Pitch;
}

void ft2AutoVibrato(const Song* song, Channel* channel, const Instrument* instrument) {
    // The pitch is taken again on every tick, as the system's rule does too, so
    // that a period changed without a request for it reaches the voice (a tone
    // portamento's row withholds its note's pitch, and with it the end of a
    // vibrato's offset, which FT2 undid there).
    channel->updateFlags |= Pitch;
    int32_t depth = instrument->vibratoDepth;
    if (depth == 0) return;
    int32_t amplitude = depth << 8;
    if (instrument->vibratoSweep != 0) {
        // The ticks swept so far (the key down), counted until the amplitude is full.
        int32_t step = (depth << 8) / instrument->vibratoSweep;
        if (!channel->keyReleased && ((channel->autoVibratoSweepTicks * step) >> 8) <= depth)
            channel->autoVibratoSweepTicks += 1;
        int32_t swept = channel->autoVibratoSweepTicks * step;
        if ((swept >> 8) <= depth) amplitude = swept;
    }
    int32_t position = (channel->autoVibratoPosition + instrument->vibratoRate) & 255;
    channel->autoVibratoPosition = position;
    int32_t wave;
    switch (instrument->vibratoType) {
    case 1: wave = position > 127 ? 64 : -64; break;
    case 2: wave = (((position >> 1) + 64) & 127) - 64; break;
    case 3: wave = ((64 - (position >> 1)) & 127) - 64; break;
    default: wave = -autoVibratoSine(position); break;
    }
    int32_t offset = (wave * amplitude) >> 14;  // rounded down
    // Linear frequencies play the period less periodDelta, Amiga ones plus.
    channel->periodDelta += (song->flags & LinearFrequencies) ? -offset : offset;
}

int32_t ft2ArpeggioPeriod(const Song* song, int32_t period, int32_t finetune, int32_t semitones) {
    enum { HighestNote = 96, NoteSpan = 120 };
    int32_t note = 0;
    if (song->flags & LinearFrequencies) {
        // 64 a semitone from note 0's period: the nearest note, a tie to the higher.
        int32_t distance = notePeriodOf(song, 0, finetune) - period + 32;
        note = distance < 0 ? 0 : distance / 64;
        if (note > NoteSpan - 1) note = NoteSpan - 1;
    } else {
        // Periods fall as notes rise: find the first note at or above the
        // period's pitch, then take whichever of it and the one below lies nearer.
        int32_t low = 0, high = NoteSpan - 1;
        while (low < high) {
            int32_t middle = (low + high) / 2;
            if (notePeriodOf(song, middle, finetune) > period)
                low = middle + 1;
            else
                high = middle;
        }
        note = low;
        if (note > 0) {
            int32_t above = notePeriodOf(song, note, finetune), below = notePeriodOf(song, note - 1, finetune);
            if (below - period < period - above) note -= 1;
        }
    }
    // FT2's period table in sixteenths of a semitone: from the sixteenth two
    // below C-8 (at finetune 0) up, the arpeggio plays the one just below C-8.
    if ((note + semitones) * 16 + (finetune >> 3) >= HighestNote * 16 - 2) return notePeriodOf(song, HighestNote, -8);
    return notePeriodOf(song, note + semitones, finetune);
}

namespace {

// FT2's Amiga periods of octave 4 (notes 48..59) in sixteenths of a semitone:
// the ProTracker periods doubled, and its finetune steps between them. Each
// octave below doubles them, each octave above halves them (rounding down).
const int16_t ft2AmigaOctave[12 * 16] = {
    1712, 1706, 1700, 1694, 1688, 1682, 1676, 1670, 1664, 1658, 1652, 1646, 1640, 1634, 1628, 1622,  // C
    1616, 1610, 1604, 1598, 1592, 1587, 1582, 1576, 1570, 1564, 1558, 1553, 1548, 1542, 1536, 1530,  // C#
    1524, 1519, 1514, 1509, 1504, 1498, 1492, 1487, 1482, 1477, 1472, 1466, 1460, 1455, 1450, 1445,  // D
    1440, 1435, 1430, 1424, 1418, 1413, 1408, 1403, 1398, 1393, 1388, 1383, 1378, 1373, 1368, 1362,  // D#
    1356, 1353, 1350, 1345, 1340, 1335, 1330, 1325, 1320, 1315, 1310, 1306, 1302, 1297, 1292, 1286,  // E
    1280, 1276, 1272, 1268, 1264, 1260, 1256, 1251, 1246, 1242, 1238, 1233, 1228, 1224, 1220, 1214,  // F
    1208, 1205, 1202, 1198, 1194, 1189, 1184, 1180, 1176, 1172, 1168, 1164, 1160, 1155, 1150, 1145,  // F#
    1140, 1137, 1134, 1130, 1126, 1122, 1118, 1114, 1110, 1106, 1102, 1098, 1094, 1090, 1086, 1081,  // G
    1076, 1073, 1070, 1067, 1064, 1060, 1056, 1052, 1048, 1044, 1040, 1036, 1032, 1029, 1026, 1021,  // G#
    1016, 1013, 1010, 1007, 1004, 1000, 996,  992,  988,  985,  982,  978,  974,  971,  968,  964,   // A
    960,  957,  954,  951,  948,  944,  940,  937,  934,  930,  926,  923,  920,  917,  914,  910,   // A#
    906,  903,  900,  897,  894,  890,  886,  883,  880,  877,  874,  871,  868,  865,  862,  862,   // B
};

}  // namespace

int32_t ft2AmigaPeriod(int32_t note, int32_t finetune) {
    // Sixteenths of a semitone from C-4; finetune -128..127 moves by -16..15.
    int32_t step = (note - 48) * 16 + (finetune >> 3);
    int32_t octaves = step >= 0 ? step / 192 : -((-step + 191) / 192);
    int32_t period = ft2AmigaOctave[step - octaves * 192];
    if (octaves < 0) return octaves < -12 ? period << 12 : period << -octaves;
    return octaves > 15 ? 0 : period >> octaves;
}
