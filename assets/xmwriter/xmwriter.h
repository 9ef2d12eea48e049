// Builds FastTracker 2 Extended Module (XM) files from plain records, for tests,
// fuzz seeds and the song composer. The records hold musical values (notes,
// frames, loop points in frames); the writer does the on-disk work: header
// sizes, pattern packing, byte units for 16-bit samples and delta encoding.
// Every on-disk field that a test may want wrong has an override (-1 = computed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>
#include "player/song/effects.h"

struct XmCell {
    uint8_t note = 0;        // 0 none, 1..96, 97 key off
    uint8_t instrument = 0;  // 0 none, 1..128
    uint8_t volume = 0;      // volume-column byte
    uint8_t effect = 0;      // an EffectType
    uint8_t effectParam = 0;
};

// How a pattern's cells are stored.
enum class XmPacking {
    Usual,      // flag byte with the present fields, or the plain 5 bytes when all are present;
                // an all-empty pattern is written with packed size 0 and no data
    Plain,      // every cell as its plain 5 bytes
    AllFlagged  // every cell with a flag byte, even an empty one (0x80)
};

struct XmPattern {
    int32_t rows = 64;
    std::vector<XmCell> cells;  // rows x channels, row by row
    XmPacking packing = XmPacking::Usual;
    std::vector<uint8_t> rawData;  // when not empty, written instead of the packed cells
    int64_t headerLength = -1;     // pattern header length field (9)
    int64_t packedSize = -1;       // packed data size field (the data's byte count)
};

enum class XmLoop { None, Forward, PingPong };

struct XmSample {
    int bits = 8;                 // 8 or 16
    std::vector<int16_t> frames;  // signed PCM; 8-bit samples use -128..127
    uint32_t loopStart = 0;       // frames
    uint32_t loopLength = 0;      // frames
    XmLoop loop = XmLoop::None;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::string name;
    // Header overrides, in file units (bytes), and raw data written instead of the
    // delta-encoded frames.
    int64_t lengthBytes = -1;
    int64_t loopStartBytes = -1;
    int64_t loopLengthBytes = -1;
    int32_t typeByte = -1;
    std::vector<uint8_t> rawData;
    bool useRawData = false;
};

struct XmEnvelopePoint {
    uint16_t x = 0;
    uint16_t y = 0;
};

struct XmEnvelope {
    XmEnvelopePoint points[12];
    uint8_t pointCount = 0;
    uint8_t sustainPoint = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;
    uint8_t sampleMap[96] = {};  // sample index for each note
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;           // the module's value (the loader doubles it)
    int64_t headerSize = -1;        // 263 with samples, 29 without
    int32_t sampleCountField = -1;  // number of samples written in the header
    int64_t sampleHeaderSize = -1;  // 40
};

struct XmModule {
    std::string name = "frostlumen test";
    std::string trackerName = "FastTracker v2.00";
    uint16_t version = 0x0104;
    uint16_t channels = 4;
    uint16_t restartPosition = 0;
    uint16_t flags = 1;  // bit 0: linear frequency table
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<uint8_t> orders{0};  // up to 256 entries are written
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    int64_t headerSize = -1;         // 276
    int32_t songLengthField = -1;    // orders.size()
    int32_t patternCountField = -1;  // patterns.size()
    int32_t instrumentCountField = -1;
};

// Where the writer put each part of the file, for tests that cut or patch it.
struct XmLayout {
    std::vector<size_t> patternHeaders;
    std::vector<size_t> instrumentHeaders;
    std::vector<std::vector<size_t>> sampleHeaders;  // per instrument
    std::vector<std::vector<size_t>> sampleData;     // per instrument
    size_t end = 0;
};

// A module of the given channel count, speed 6, 125 BPM, linear table, one order
// entry naming pattern 0, no patterns and no instruments.
XmModule makeModule(int channels);
// Appends an empty pattern of the given rows; returns its number.
int addPattern(XmModule& module, int rows);
// The cell of a pattern at row and channel.
XmCell& cell(XmModule& module, int pattern, int row, int channel);
// Appends an instrument holding the given samples (every note maps to sample 0);
// returns its instrument number (1-based).
int addInstrument(XmModule& module, std::vector<XmSample> samples = {});
int addInstrument(XmModule& module, XmSample sample);
// Samples from signed frames; a loop is given in frames.
XmSample makeSample8(std::vector<int16_t> frames, XmLoop loop = XmLoop::None, uint32_t loopStart = 0,
                     uint32_t loopLength = 0);
XmSample makeSample16(std::vector<int16_t> frames, XmLoop loop = XmLoop::None, uint32_t loopStart = 0,
                      uint32_t loopLength = 0);
// Sets the envelope's points (at most 12) and turns it on.
void setEnvelope(XmEnvelope& envelope, std::initializer_list<XmEnvelopePoint> points);

// The complete XM file; layout, when given, receives the offsets of its parts.
std::vector<uint8_t> writeXm(const XmModule& module, XmLayout* layout = nullptr);
// The length-prefixed blob that loadSong takes: 32-bit LE count, then the bytes.
std::vector<uint8_t> wrapBlob(const std::vector<uint8_t>& xm);
// Writes a file; 1 on success.
int saveFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Raw patches after writing, for malformed files.
void patchBytes(std::vector<uint8_t>& file, size_t offset, std::initializer_list<uint8_t> bytes);
void patchU16(std::vector<uint8_t>& file, size_t offset, uint16_t value);
void patchU32(std::vector<uint8_t>& file, size_t offset, uint32_t value);

// Offsets of the module header fields, for patching.
enum XmHeaderOffset : size_t {
    XmHeaderSizeOffset = 60,
    XmSongLengthOffset = 64,
    XmRestartOffset = 66,
    XmChannelsOffset = 68,
    XmPatternCountOffset = 70,
    XmInstrumentCountOffset = 72,
    XmFlagsOffset = 74,
    XmSpeedOffset = 76,
    XmBpmOffset = 78,
    XmOrderTableOffset = 80,
};
