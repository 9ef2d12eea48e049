// The names of what a pattern cell can ask for: the effect column's types (with
// the letter a tracker shows for each), the extended effect's sub-commands and
// the volume column's ranges. The replayer, the XM writer's users and the tests
// all say these names instead of bare numbers.
#pragma once
#include <cstdint>

// The effect column's type byte.
enum EffectType : uint8_t {
    EffectArpeggio = 0x00,             // 0xy
    EffectPortamentoUp = 0x01,         // 1xx
    EffectPortamentoDown = 0x02,       // 2xx
    EffectTonePortamento = 0x03,       // 3xx
    EffectVibrato = 0x04,              // 4xy
    EffectTonePortamentoSlide = 0x05,  // 5xy: tone portamento plus volume slide
    EffectVibratoSlide = 0x06,         // 6xy: vibrato plus volume slide
    EffectTremolo = 0x07,              // 7xy
    EffectSetPanning = 0x08,           // 8xx
    EffectSampleOffset = 0x09,         // 9xx
    EffectVolumeSlide = 0x0A,          // Axy
    EffectPositionJump = 0x0B,         // Bxx
    EffectSetVolume = 0x0C,            // Cxx
    EffectPatternBreak = 0x0D,         // Dxy
    EffectExtended = 0x0E,             // Exy: sub-command x, see ExtendedCommand
    EffectSpeedTempo = 0x0F,           // Fxx
    EffectGlobalVolume = 0x10,         // Gxx
    EffectGlobalVolumeSlide = 0x11,    // Hxy
    EffectKeyOff = 0x14,               // Kxx
    EffectEnvelopePosition = 0x15,     // Lxx
    EffectPanningSlide = 0x19,         // Pxy
    EffectMultiRetrigger = 0x1B,       // Rxy
    EffectTremor = 0x1D,               // Txy
    EffectExtraFinePortamento = 0x21,  // X1y up, X2y down
};

// The extended effect's sub-command: the high nibble of its parameter.
enum ExtendedCommand : uint8_t {
    ExtendedFilter = 0x0,              // E0y (no effect here)
    ExtendedFinePortamentoUp = 0x1,    // E1y
    ExtendedFinePortamentoDown = 0x2,  // E2y
    ExtendedGlissando = 0x3,           // E3y (no effect here)
    ExtendedVibratoWaveform = 0x4,     // E4y
    ExtendedSetFinetune = 0x5,         // E5y
    ExtendedPatternLoop = 0x6,         // E6y
    ExtendedTremoloWaveform = 0x7,     // E7y
    ExtendedSetPanning = 0x8,          // E8y
    ExtendedRetrigger = 0x9,           // E9y
    ExtendedFineVolumeUp = 0xA,        // EAy
    ExtendedFineVolumeDown = 0xB,      // EBy
    ExtendedNoteCut = 0xC,             // ECy
    ExtendedNoteDelay = 0xD,           // EDy
    ExtendedPatternDelay = 0xE,        // EEy
};

// The parameter byte of an extended effect with sub-command `command` and value y.
constexpr uint8_t extendedParameter(ExtendedCommand command, uint8_t y) {
    return static_cast<uint8_t>(command << 4 | (y & 0x0F));
}

// The volume column's commands, each the first byte of its range; the low
// nibble is the command's value x. Bytes below 0x10 and 0x51..0x5F do nothing.
enum VolumeColumnCommand : uint8_t {
    VolumeColumnSetVolume = 0x10,      // 0x10..0x50: volume 0..64
    VolumeColumnSlideDown = 0x60,      // volume down by x on every later tick
    VolumeColumnSlideUp = 0x70,        // volume up by x on every later tick
    VolumeColumnFineDown = 0x80,       // volume down by x on the row tick
    VolumeColumnFineUp = 0x90,         // volume up by x on the row tick
    VolumeColumnVibratoSpeed = 0xA0,   // vibrato speed x
    VolumeColumnVibrato = 0xB0,        // vibrato with depth x
    VolumeColumnSetPanning = 0xC0,     // panning x * 16
    VolumeColumnPanningLeft = 0xD0,    // panning down by x on every tick
    VolumeColumnPanningRight = 0xE0,   // panning up by x on every tick
    VolumeColumnTonePortamento = 0xF0  // tone portamento, speed x * 16 when x is not 0
};

// The last byte of the set-volume range: volume 64.
constexpr uint8_t VolumeColumnSetVolumeLast = 0x50;

// The command a volume-column byte belongs to: VolumeColumnSetVolume for
// 0x10..0x50, the byte's high nibble above that, and 0 (nothing) below 0x10 or
// for 0x51..0x5F.
constexpr uint8_t volumeColumnCommand(uint8_t volumeByte) {
    if (volumeByte < VolumeColumnSetVolume) return 0;
    if (volumeByte <= VolumeColumnSetVolumeLast) return VolumeColumnSetVolume;
    if (volumeByte < VolumeColumnSlideDown) return 0;
    return volumeByte & 0xF0;
}
