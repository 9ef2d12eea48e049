// The in-memory song: header values, order table, unpacked patterns, instruments
// with envelopes and 16-bit samples, plus the playback position that the
// sequencer moves and the tick callback through which the output side drives it.
#pragma once
#include <cstdint>

struct Song;
typedef void (*TickCallback)(Song* song);

// Sample loop kinds; the output side tests the Forward and PingPong bits.
enum SampleLoop : uint8_t { NoLoop = 1, ForwardLoop = 2, PingPongLoop = 4 };

struct Sample {
    int16_t* data;        // length + 8 frames; null when length is 0
    uint32_t length;      // frames
    uint32_t loopStart;   // frames
    uint32_t loopLength;  // frames; loopStart + loopLength ends the played part
    uint8_t volume;       // 0..64
    int8_t finetune;      // 1/128 semitone
    uint32_t panning;     // 0..255
    uint8_t bits;         // 16 once the data are widened
    uint8_t loopType;     // SampleLoop
    int8_t relativeNote;  // semitones
};

struct EnvelopePoint {
    uint16_t x;  // tick position
    uint16_t y;  // value
};

enum { MaxEnvelopePoints = 20, ModuleEnvelopePoints = 12, MaxSamplesPerInstrument = 16 };

struct Instrument {
    int32_t sampleCount;
    Sample* samples[MaxSamplesPerInstrument];
    uint8_t sampleMap[96];
    EnvelopePoint volumeEnvelope[MaxEnvelopePoints];
    EnvelopePoint panningEnvelope[MaxEnvelopePoints];
    uint8_t volumePointCount;
    uint8_t panningPointCount;
    uint8_t volumeSustainPoint;
    uint8_t volumeLoopStart;
    uint8_t volumeLoopEnd;
    uint8_t panningSustainPoint;
    uint8_t panningLoopStart;
    uint8_t panningLoopEnd;
    uint8_t volumeType;  // bit 0 on, bit 1 sustain, bit 2 loop, as the module gives them
    uint8_t panningType;
    uint8_t volumeModulePoints;   // the point counts the module gives, before they are
    uint8_t panningModulePoints;  // cut to the usable points (0..255)
    uint8_t vibratoType;
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
    uint16_t fadeout;  // twice the module's value
};

enum EnvelopeBits : uint8_t { EnvelopeOn = 1, EnvelopeSustain = 2, EnvelopeLoop = 4 };

enum { KeyOffNote = 255 };

struct Cell {
    uint8_t note;        // 0 none, 1..96, 255 key off
    uint8_t instrument;  // 0 none, 1..128
    uint8_t volume;      // volume-column byte
    uint8_t effect;
    uint8_t effectParam;
};
static_assert(sizeof(Cell) == 5, "a cell is five bytes");

struct Pattern {
    int32_t rowCount;
    Cell* cells;  // rowCount x channelCount, row by row
};

struct Song {
    Pattern* patterns;
    Instrument* instruments;
    int32_t tickSamplesLeft;
    int32_t samplesPerTick;
    int16_t songLength;
    int16_t restartPosition;
    int16_t channelCount;
    int32_t usedPatternCount;
    int32_t patternCount;
    int16_t instrumentCount;
    uint16_t flags;  // bit 0: linear frequency table
    int16_t defaultSpeed;
    int16_t defaultBpm;
    uint8_t orderTable[256];
    uint8_t initialGlobalVolume;
    int32_t globalVolume;
    uint8_t globalVolumeSlide;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t order;
    int32_t extraTicks;
    int32_t nextRow;
    int32_t nextOrder;
    TickCallback tickCallback;
    uint8_t profile;     // PlaybackProfile; set at load (loadSongFor)
    int32_t carriedRow;  // FT2: the loop start row the next pattern starts at
};

// How the sequencer and mixer play a song: by the system's own rules (what the
// intro's song is written for; a freshly loaded song has it), or as FastTracker 2
// played it, for modules written there.
enum PlaybackProfile : uint8_t { IntroProfile = 0, Ft2Profile = 1 };

inline int playsAsFt2(const Song* song) { return song->profile == Ft2Profile; }

// The loader's FT2 rule: a pattern's cells begin where its header's own size
// field says and its packed size says where the next pattern begins, as FT2
// read them; by the system's rule the cells follow the 9 header bytes and end
// where the last cell ends.
inline int readsPatternBySizeFields(const Song* song) { return playsAsFt2(song); }

enum SongFlags : uint16_t { LinearFrequencies = 1 };

enum { MaxChannels = 32 };

// Stand-ins for a missing sample or instrument; all zero, never freed.
extern Sample emptySample;
extern Instrument emptyInstrument;
