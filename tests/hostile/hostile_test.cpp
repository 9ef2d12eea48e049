// Hostile modules end to end: each is either refused by loadSong or loads and
// plays four seconds through startPlayback and renderBlock without breaking a
// playback rule (position inside the order and pattern tables, ticks of at least
// one frame, steps below 256, finite output within 64 full-scale voices) and
// without a sanitizer report.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/native/testhooks.h"
#include "tests/hostile/modules.h"
#include "tests/hostile/playcheck.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Plays demands that the loader accept the module. PlaysOrRefused allows either outcome, but a
// module that does load must pass the same checks.
enum Expect { Plays, PlaysOrRefused };

// The count is of buffers beyond the first: the corpus test passes 29 and gets 30 for 60 seconds,
// so 1 plays about four seconds.
PlayCheck playFile(const Bytes& xm, int32_t extraBuffers = 1) { return playXm(xm.data(), xm.size(), extraBuffers); }

void expectWithinBounds(const Bytes& xm, Expect expect) {
    PlayCheck check = playFile(xm);
    if (expect == Plays) {
        ASSERT_TRUE(check.loaded) << "the module was refused";
    }
    // Under PlaysOrRefused a refusal ends the test here as a pass.
    if (!check.loaded) return;
    EXPECT_TRUE(check.started);
    EXPECT_EQ(check.faults, 0) << check.firstFault;
    EXPECT_GT(check.rowTicks, 0);
}

// Offsets inside an instrument header and a sample header.
enum {
    InstrumentHeaderSize = 0,
    SampleCountField = 27,
    VolumePoints = 129,
    VolumeCount = 225,
    PanningCount = 226,
    VolumeSustain = 227,
    VolumeLoopStart = 228,
    VolumeLoopEnd = 229,
    PanningSustain = 230,
    PanningLoopStart = 231,
    PanningLoopEnd = 232,
    VolumeType = 233,
    PanningType = 234,
    Fadeout = 239
};
enum { SampleLength = 0, SampleLoopStart = 4, SampleLoopLength = 8, SampleType = 14, SampleRelativeNote = 16 };
enum { PatternHeaderLength = 0, PatternRows = 5, PatternPackedSize = 7 };

// The offsets in layout describe the file as written, so a patch may overwrite bytes but not
// insert or remove them.
struct Patched {
    XmModule module;
    XmLayout layout;
    Bytes file;
};

// Patches go into the finished bytes, not the module, so that a field can contradict the data
// behind it.
Patched written(XmModule module) {
    Patched p{std::move(module), {}, {}};
    p.file = writeXm(p.module, &p.layout);
    return p;
}

Bytes withHeader16(XmModule m, size_t offset, uint16_t value) {
    Patched p = written(std::move(m));
    patchU16(p.file, offset, value);
    return p.file;
}

// The header size counts from offset 60, so 0xFFFFFF00 added in 32 bits leads backwards: 60 - 256
// is -196. With 0x7FFFFFF0 the sum is 0x8000002C, past the largest signed value.
Bytes withHeader32(XmModule m, size_t offset, uint32_t value) {
    Patched p = written(std::move(m));
    patchU32(p.file, offset, value);
    return p.file;
}

// The fields around the patched byte keep the writer's values, so an index such as a sustain point
// of 200 lies past the envelope's points.
Bytes withInstrumentByte(size_t field, uint8_t value) {
    Patched p = written(richModule());
    p.file[p.layout.instrumentHeaders[0] + field] = value;
    return p.file;
}

Bytes withInstrument32(size_t instrument, size_t field, uint32_t value) {
    Patched p = written(richModule());
    patchU32(p.file, p.layout.instrumentHeaders[instrument] + field, value);
    return p.file;
}

Bytes withSample32(size_t field, uint32_t value, size_t sample = 0) {
    Patched p = written(richModule());
    patchU32(p.file, p.layout.sampleHeaders[0][sample] + field, value);
    return p.file;
}

Bytes withSampleByte(size_t field, uint8_t value, size_t sample = 0) {
    Patched p = written(richModule());
    p.file[p.layout.sampleHeaders[0][sample] + field] = value;
    return p.file;
}

// The width must be 2 or 4; with another the file stays as written. Four bytes at PatternRows
// would run on into the packed size at 7.
Bytes withPattern(size_t field, uint32_t value, int bytes) {
    Patched p = written(richModule());
    size_t at = p.layout.patternHeaders[0] + field;
    if (bytes == 2) patchU16(p.file, at, static_cast<uint16_t>(value));
    if (bytes == 4) patchU32(p.file, at, value);
    return p.file;
}

XmModule envelopeXModule(std::initializer_list<uint16_t> xs) {
    XmModule m = richModule();
    XmEnvelope& envelope = m.instruments[0].volumeEnvelope;
    uint8_t i = 0;
    // Values fall by 5 a point from 64, so the twelfth, the last the format has room for, is 64 -
    // 55 = 9 and still above zero.
    for (uint16_t x : xs) envelope.points[i++] = XmEnvelopePoint{x, static_cast<uint16_t>(64 - i * 5)};
    envelope.pointCount = i;
    envelope.type = 7;
    envelope.sustainPoint = 2;
    envelope.loopStart = 1;
    // The loop runs from point 1 to the last. With a single point the end is 0, before the start,
    // and sustain point 2 is past the count.
    envelope.loopEnd = static_cast<uint8_t>(i - 1);
    m.instruments[0].panningEnvelope = envelope;
    return m;
}

Bytes withEnvelopeX(std::initializer_list<uint16_t> xs) { return writeXm(envelopeXModule(xs)); }

// The envelope-position effect on the rows after the note, at positions before,
// between, on and past the points.
Bytes envelopePositions(std::initializer_list<uint16_t> xs) {
    XmModule m = envelopeXModule(xs);
    // With x at 0, 10, 5, 2, 20, position 7 lies before the second point but after the third and
    // fourth. The 1 after 255 moves back from past the end.
    const uint8_t positions[] = {0, 3, 7, 12, 40, 255, 1, 20};
    // Starts at row 1 because the whole cell is replaced, and row 0 has to keep its note.
    for (int row = 1; row <= 8; row++) cell(m, 0, row, 0) = XmCell{0, 0, 0, EffectEnvelopePosition, positions[row - 1]};
    return writeXm(m);
}

// The effect on every row of channel 0, with a note on row 0; speed and
// frequency table as given.
Bytes everyRow(uint8_t note, uint8_t effect, uint8_t param, int speed = 6, int linear = 1) {
    XmModule m = noteModule(32);
    m.speed = static_cast<uint16_t>(speed);
    m.flags = static_cast<uint16_t>(linear);
    for (int row = 0; row < 32; row++) {
        XmCell& c = cell(m, 0, row, 0);
        c.effect = effect;
        c.effectParam = param;
    }
    // Changes the note alone, so that row 0 keeps the effect the loop gave it.
    cell(m, 0, 0, 0).note = note;
    return writeXm(m);
}

// Each note from 98 to 254 once, with instrument 1, at speed 1.
Bytes highNotes() {
    // The format's notes end at 96, and 97 is key off. These 157 values fill rows 0 to 39 of four
    // channels: note 254 has index 156, which is row 39, channel 0.
    XmModule m = noteModule(40);
    m.channels = 4;
    m.patterns.clear();
    addPattern(m, 40);
    m.speed = 1;
    for (int note = 98; note <= 254; note++) {
        int index = note - 98;
        cell(m, 0, index / 4, index % 4) = XmCell{static_cast<uint8_t>(note), 1, 0, 0, 0};
    }
    return writeXm(m);
}

// A tick lasts 2.5 seconds divided by the BPM, so a BPM of 0 would divide by zero, and a speed of
// 0 gives rows without ticks for the pattern delays to repeat.
Bytes zeroTempoWithDelay() {
    XmModule m = noteModule(8);
    m.speed = 0;
    m.bpm = 0;
    cell(m, 0, 1, 1) = XmCell{0, 0, 0, EffectExtended, extendedParameter(ExtendedPatternDelay, 15)};
    cell(m, 0, 2, 1) = XmCell{0, 0, 0, EffectSpeedTempo, 0x00};
    cell(m, 0, 3, 1) = XmCell{49, 1, 0, EffectExtended, extendedParameter(ExtendedPatternDelay, 5)};
    return writeXm(m);
}

// Pattern 0 remembers a loop start at row 50; pattern 1 (8 rows) loops back
// to it; both loop on every row of channel 1 as well.
Bytes loopFromLongerPattern() {
    XmModule m = noteModule(64);
    addPattern(m, 8);
    cell(m, 0, 50, 0) = XmCell{49, 1, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 0)};
    cell(m, 0, 52, 0) = XmCell{0, 0, 0, EffectPatternBreak, 0x00};
    // Pattern 1 has no row 50, so going back to the remembered row unchecked would read past its
    // cells.
    cell(m, 1, 2, 0) = XmCell{0, 0, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 3)};
    // Even rows set the loop start and odd rows ask for 15 repeats, so this channel's loops
    // compete with the one on channel 0.
    for (int row = 0; row < 8; row++)
        cell(m, 1, row, 1) = XmCell{0, 0, 0, EffectExtended, static_cast<uint8_t>(row % 2 ? 0x6F : 0x60)};
    m.orders = {0, 1};
    return writeXm(m);
}

// Every row jumps back to order 0 and also loops.
Bytes neverAdvances() {
    // The song has no end to reach; the test ends because playXm plays a set number of buffers.
    XmModule m = noteModule(4);
    for (int row = 0; row < 4; row++) {
        cell(m, 0, row, 0).effect = EffectPositionJump;
        cell(m, 0, row, 1) = XmCell{0, 0, 0, EffectExtended, static_cast<uint8_t>(row == 0 ? 0x60 : 0x6F)};
    }
    m.orders = {0, 0, 0};
    return writeXm(m);
}

// The parameter holds two decimal digits: 0x99 is row 99, and 0xFF is 15 x 10 + 15 = 165. Both are
// past the 16 and 4 rows of the patterns, and each pattern breaks into the other.
Bytes breakToRow(uint8_t param) {
    XmModule m = noteModule(16);
    addPattern(m, 4);
    cell(m, 0, 1, 1) = XmCell{0, 0, 0, EffectPatternBreak, param};
    cell(m, 1, 1, 1) = XmCell{0, 0, 0, EffectPatternBreak, param};
    m.orders = {0, 1, 0};
    return writeXm(m);
}

Bytes ordersNaming255() {
    XmModule m = richModule();
    m.orders = {0, 255, 1, 255};
    return writeXm(m);
}

// 65535 is the most a 16-bit row count can hold. At speed 1 and BPM 255 a row lasts 2.5 / 255
// seconds, so four seconds play some 408 rows; the note on the last row is there for the loader.
Bytes longPattern() {
    XmModule m = noteModule(65535);
    cell(m, 0, 65534, 1) = XmCell{60, 1, 0, 0, 0};
    m.speed = 1;
    m.bpm = 255;
    return writeXm(m);
}

Bytes sampleMapBeyondSamples() {
    XmModule m = richModule();
    // Values past 255 wrap: entry 84 is 254, and entry 85 is 257, stored as 1. The map thus mixes
    // high sample numbers with low ones.
    for (int n = 0; n < 96; n++) m.instruments[0].sampleMap[n] = static_cast<uint8_t>(2 + n * 3);
    return writeXm(m);
}

// A three-frame sample with the given loop, its note at the top of the range
// driven higher on every tick, so that each mixed frame steps over the loop
// many times.
Bytes tinyLoopAtTopPitch(XmLoop loop, uint32_t start, uint32_t length) {
    XmModule m = makeModule(2);
    addInstrument(m, makeSample16({12000, -12000, 6000}, loop, start, length));
    addPattern(m, 16);
    m.speed = 31;
    for (int row = 0; row < 16; row++) cell(m, 0, row, 0) = XmCell{0, 0, 0, EffectPortamentoUp, 0xFF};
    // Set after the loop, which writes whole cells and would wipe the note.
    cell(m, 0, 0, 0).note = 96;
    cell(m, 0, 0, 0).instrument = 1;
    cell(m, 0, 0, 1) = XmCell{96, 1, 0, EffectSampleOffset, 0x00};
    return writeXm(m);
}

struct HostileCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    // A function rather than the bytes, so that a file is built when its own test runs, not at
    // program start.
    std::function<Bytes()> file;
    Expect expect;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// PlaysOrRefused marks cases that break a count, a size or the sample type, which the loader may
// turn down. Plays marks those that have to load, so a loader that grows stricter fails here.
const HostileCase hostileCases[] = {
    // Counts and sizes of the module header.
    {"PatternCount65535", [] { return withHeader16(richModule(), XmPatternCountOffset, 65535); }, PlaysOrRefused},
    {"InstrumentCount65535", [] { return withHeader16(richModule(), XmInstrumentCountOffset, 65535); }, PlaysOrRefused},
    {"InstrumentCount32767", [] { return withHeader16(richModule(), XmInstrumentCountOffset, 32767); }, PlaysOrRefused},
    {"ChannelCount0", [] { return withHeader16(richModule(), XmChannelsOffset, 0); }, PlaysOrRefused},
    {"ChannelCount33", [] { return withHeader16(richModule(), XmChannelsOffset, 33); }, PlaysOrRefused},
    {"ChannelCount65535", [] { return withHeader16(richModule(), XmChannelsOffset, 65535); }, PlaysOrRefused},
    {"SongLength0", [] { return withHeader16(richModule(), XmSongLengthOffset, 0); }, Plays},
    {"SongLength65535", [] { return withHeader16(richModule(), XmSongLengthOffset, 65535); }, Plays},
    {"RestartBeyondLength", [] { return withHeader16(richModule(), XmRestartOffset, 65535); }, Plays},
    {"HeaderSize0", [] { return withHeader32(richModule(), XmHeaderSizeOffset, 0); }, PlaysOrRefused},
    {"HeaderSizeBackwards", [] { return withHeader32(richModule(), XmHeaderSizeOffset, 0xFFFFFF00u); }, PlaysOrRefused},
    {"HeaderSizeFFFFFFFF", [] { return withHeader32(richModule(), XmHeaderSizeOffset, 0xFFFFFFFFu); }, PlaysOrRefused},
    {"HeaderSizePastEnd", [] { return withHeader32(richModule(), XmHeaderSizeOffset, 0x7FFFFFF0u); }, PlaysOrRefused},
    {"OrdersNamingPattern255", ordersNaming255, Plays},
    // Patterns.
    {"RowCount0", [] { return writeXm(noteModule(0)); }, Plays},
    {"RowCountPatched0", [] { return withPattern(PatternRows, 0, 2); }, PlaysOrRefused},
    {"RowCountPatched65535", [] { return withPattern(PatternRows, 65535, 2); }, PlaysOrRefused},
    {"RowCount65535", longPattern, Plays},
    {"PatternHeaderLengthFFFFFFFF", [] { return withPattern(PatternHeaderLength, 0xFFFFFFFFu, 4); }, Plays},
    {"PackedSize0WithData", [] { return withPattern(PatternPackedSize, 0, 2); }, PlaysOrRefused},
    // Instruments and samples.
    {"InstrumentHeaderSize0", [] { return withInstrument32(0, InstrumentHeaderSize, 0); }, PlaysOrRefused},
    {"InstrumentHeaderSizeFFFFFFFF", [] { return withInstrument32(0, InstrumentHeaderSize, 0xFFFFFFFFu); },
     PlaysOrRefused},
    {"InstrumentHeaderSizeNegative", [] { return withInstrument32(1, InstrumentHeaderSize, 0x80000000u); },
     PlaysOrRefused},
    {"SampleCount17", [] { return withInstrumentByte(SampleCountField, 17); }, PlaysOrRefused},
    {"SampleCount16", [] { return withInstrumentByte(SampleCountField, 16); }, PlaysOrRefused},
    {"SampleMapBeyondSamples", sampleMapBeyondSamples, Plays},
    {"SampleLengthBeyondData", [] { return withSample32(SampleLength, 100000); }, PlaysOrRefused},
    {"SampleLengthFFFFFFFF", [] { return withSample32(SampleLength, 0xFFFFFFFFu); }, PlaysOrRefused},
    {"Sample16LengthFFFFFFFF", [] { return withSample32(SampleLength, 0xFFFFFFFFu, 1); }, PlaysOrRefused},
    {"LoopStartBeyondSample", [] { return withSample32(SampleLoopStart, 1000); }, Plays},
    {"LoopLengthBeyondSample", [] { return withSample32(SampleLoopLength, 5000); }, Plays},
    {"LoopLengthFFFFFFFF", [] { return withSample32(SampleLoopLength, 0xFFFFFFFFu); }, Plays},
    {"LoopStartFFFFFFFF", [] { return withSample32(SampleLoopStart, 0xFFFFFFFFu); }, Plays},
    {"PingPongLoopFFFFFFFF", [] { return withSample32(SampleLoopLength, 0xFFFFFFFFu, 1); }, Plays},
    {"SampleTypeAllBits", [] { return withSampleByte(SampleType, 0xFF); }, PlaysOrRefused},
    {"RelativeNotePlus127", [] { return withSampleByte(SampleRelativeNote, 127); }, Plays},
    {"RelativeNoteMinus128", [] { return withSampleByte(SampleRelativeNote, 0x80); }, Plays},
    {"FadeoutFFFF", [] { return withInstrumentByte(Fadeout + 1, 0xFF); }, Plays},
    // Envelopes.
    {"VolumePoints13", [] { return withInstrumentByte(VolumeCount, 13); }, Plays},
    {"PanningPoints255", [] { return withInstrumentByte(PanningCount, 255); }, Plays},
    {"VolumeSustainPastPoints", [] { return withInstrumentByte(VolumeSustain, 200); }, Plays},
    {"VolumeLoopStartPastPoints", [] { return withInstrumentByte(VolumeLoopStart, 12); }, Plays},
    {"VolumeLoopEndPastPoints", [] { return withInstrumentByte(VolumeLoopEnd, 255); }, Plays},
    {"VolumeLoopEndBeforeStart", [] { return withInstrumentByte(VolumeLoopStart, 3); }, Plays},
    {"PanningSustainPastPoints", [] { return withInstrumentByte(PanningSustain, 2); }, Plays},
    {"PanningLoopPastPoints", [] { return withInstrumentByte(PanningLoopEnd, 40); }, Plays},
    {"EnvelopeTypesAllBits", [] { return withInstrumentByte(PanningType, 0xFF); }, Plays},
    {"EnvelopeXBackwards",
     [] {
         // The steps from 10 to 5 and from 5 to 2 have negative lengths, and the sustain point, at
         // x 5, follows a point with a larger x.
         return withEnvelopeX({0, 10, 5, 2, 20});
     },
     Plays},
    {"EnvelopeXAllEqual",
     [] {
         // Each segment is zero ticks long, so a slope worked out as rise over length would divide
         // by zero.
         return withEnvelopeX({0, 0, 0, 0});
     },
     Plays},
    {"EnvelopeXFromTop",
     [] {
         // The steps are -65535, +65535 and -65534, too large for signed 16 bits; cut to 16 bits,
         // the first becomes 1.
         return withEnvelopeX({65535, 0, 65535, 1});
     },
     Plays},
    {"VolumeEnvelopeValue65535",
     [] {
         // Envelope values run from 0 to 64, so this is about 1,024 times full volume and would
         // break the output bound if used as it stands.
         XmModule m = richModule();
         m.instruments[0].volumeEnvelope.points[1].y = 65535;
         return writeXm(m);
     },
     Plays},
    {"EnvelopeFirstPointLate",
     [] {
         // Ticks 0 to 29 come before the first point, so there is no earlier point to interpolate
         // from.
         return withEnvelopeX({30, 40, 50});
     },
     Plays},
    {"EnvelopePositionOnBackwardsX",
     [] {
         return envelopePositions({0, 10, 5, 2, 20});
     },
     Plays},
    {"EnvelopePositionOnEqualX",
     [] {
         return envelopePositions({0, 0, 0});
     },
     Plays},
    {"EnvelopePositionOnOnePoint", [] { return envelopePositions({4}); }, Plays},
    {"EnvelopePositionOnTwelvePoints",
     [] {
         // Twelve points fill the table, so a look at the point after the last would leave it.
         // Positions 12, 20, 40 and 255 fall in the last segment, 65525 ticks long, where the
         // value drops by 5.
         return envelopePositions({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 65535});
     },
     Plays},
    // Notes, tempo and positions.
    {"Notes98To254", highNotes, Plays},
    {"TempoAndSpeed0WithPatternDelay", zeroTempoWithDelay, Plays},
    {"Bpm65535", [] { return withHeader16(richModule(), XmBpmOffset, 65535); }, Plays},
    {"Speed65535", [] { return withHeader16(richModule(), XmSpeedOffset, 65535); }, Plays},
    {"PatternBreakToRow99", [] { return breakToRow(0x99); }, Plays},
    {"PatternBreakToRow165", [] { return breakToRow(0xFF); }, Plays},
    {"PositionJumpTo255", [] { return everyRow(49, 0x0B, 0xFF); }, Plays},
    {"JumpsAndLoopsNeverAdvance", neverAdvances, Plays},
    {"LoopStartFromLongerPattern", loopFromLongerPattern, Plays},
    {"PatternDelayEveryRow", [] { return everyRow(49, 0x0E, 0xEF, 31); }, Plays},
    {"NoteDelayBeyondSpeed", [] { return everyRow(49, 0x0E, 0xDF, 3); }, Plays},
    // Pitch driven to the extremes.
    {"PortamentoUpLinear", [] { return everyRow(96, 0x01, 0xFF, 31); }, Plays},
    {"PortamentoUpAmiga", [] { return everyRow(96, 0x01, 0xFF, 31, 0); }, Plays},
    {"PortamentoDownLinear", [] { return everyRow(1, 0x02, 0xFF, 31); }, Plays},
    {"PortamentoDownAmiga", [] { return everyRow(1, 0x02, 0xFF, 31, 0); }, Plays},
    {"FinePortamentoUpAmiga", [] { return everyRow(96, 0x0E, 0x1F, 1, 0); }, Plays},
    {"ExtraFinePortamentoUp", [] { return everyRow(96, 0x21, 0x1F, 1); }, Plays},
    {"TonePortamentoFull", [] { return everyRow(96, 0x03, 0xFF, 31, 0); }, Plays},
    {"VibratoDeepestFastest", [] { return everyRow(96, 0x04, 0xFF, 31); }, Plays},
    {"ArpeggioAboveTopNote", [] { return everyRow(96, 0x00, 0xFF, 31, 0); }, Plays},
    {"SampleOffsetBeyondEnd", [] { return everyRow(49, 0x09, 0xFF, 2); }, Plays},
    {"RetriggerInterval0", [] { return everyRow(49, 0x0E, 0x90, 4); }, Plays},
    {"MultiRetriggerInterval0", [] { return everyRow(49, 0x1B, 0xF0, 4); }, Plays},
    {"TremorZeroTimes", [] { return everyRow(49, 0x1D, 0x00, 4); }, Plays},
    {"PingPongLoopOfOneFrame", [] { return tinyLoopAtTopPitch(XmLoop::PingPong, 2, 1); }, Plays},
    {"ForwardLoopOfOneFrame", [] { return tinyLoopAtTopPitch(XmLoop::Forward, 0, 1); }, Plays},
    {"PingPongLoopOfWholeSample", [] { return tinyLoopAtTopPitch(XmLoop::PingPong, 0, 3); }, Plays},
    {"UnloopedSampleAtTopPitch", [] { return tinyLoopAtTopPitch(XmLoop::None, 0, 0); }, Plays},
    {"OneFrameLoopsOnEveryChannelEveryRow", [] { return writeXm(loopFloodModule(1)); }, Plays},
    {"GlobalVolumeFF", [] { return everyRow(49, 0x10, 0xFF, 4); }, Plays},
};

class HostileModule : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileModule, RefusedOrPlaysWithinBounds) { expectWithinBounds(GetParam().file(), GetParam().expect); }

INSTANTIATE_TEST_SUITE_P(Cases, HostileModule, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Every boundary between header fields of a module that uses each part of the
// format, and a byte either side: the cut module is refused or plays.
std::vector<size_t> headerBoundaries(const XmLayout& layout) {
    // 17 ends the signature, 37 the song name and 80 the fixed fields; the 256-byte order table
    // ends at 336.
    std::vector<size_t> cuts = {0, 16, 17, 37, 58, 60, 64, 66, 68, 70, 72, 74, 76, 78, 80, 336};
    for (size_t at : layout.patternHeaders)
        for (size_t field : {0, 4, 5, 7, 9}) cuts.push_back(at + field);
    for (size_t at : layout.instrumentHeaders)
        for (size_t field : {0, 4, 27, 29, 33, 129, 177, 225, 233, 239, 241, 263}) cuts.push_back(at + field);
    for (const auto& headers : layout.sampleHeaders)
        for (size_t at : headers)
            for (size_t field : {0, 4, 8, 12, 14, 15, 16, 17, 40}) cuts.push_back(at + field);
    // With the byte either side this cuts before the data, after one byte and after two, so a
    // 16-bit sample is also cut inside a frame.
    for (const auto& data : layout.sampleData)
        for (size_t at : data) cuts.push_back(at + 1);
    cuts.push_back(layout.end - 1);
    return cuts;
}

TEST(HostileCut, EveryHeaderBoundary) {
    Patched p = written(richModule());
    for (size_t boundary : headerBoundaries(p.layout)) {
        // Boundary 0 is special because subtracting from an unsigned 0 would wrap to a huge cut.
        // Boundary 17 tries 16, 17 and 18. The size check leaves out the uncut file.
        for (size_t cut = boundary == 0 ? 0 : boundary - 1; cut <= boundary + 1 && cut < p.file.size(); cut++) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(p.file.size()));
            // The cut bytes get a block of their own, so that a read past the cut leaves the block
            // and the ASan build reports it. A shorter length over the whole file would hide such
            // a read.
            Bytes part(p.file.begin(), p.file.begin() + static_cast<std::ptrdiff_t>(cut));
            PlayCheck check = playFile(part, 0);
            // Without the whole 17-byte signature a file cannot pass for a module, so refusal is
            // required here, not just allowed.
            if (cut < 17) {
                EXPECT_FALSE(check.loaded);
            }
            if (!check.loaded) continue;
            EXPECT_TRUE(check.started);
            EXPECT_EQ(check.faults, 0) << check.firstFault;
        }
    }
}

// Heap blocks running out at every step of loading and starting: each step
// either fails cleanly (the song refused or playback not started, nothing left
// held, which the leak checker of the ASan build sees) or the whole run plays.
TEST(HostileAllocation, RunsOutAtEveryStep) {
    // Built before the limit is set, so that the limit meets loading and starting, not the writer.
    Bytes xm = writeXm(richModule());
    int played = 0;
    int32_t allowed = 0;
    // Raises the allowance by one until a run plays; 200 ends the loop if none does.
    for (; allowed < 200 && !played; allowed++) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        allocationsBeforeFailure = allowed;
        PlayCheck check = playFile(xm, 0);
        // The limit is global, so it is lifted at once, before the checks and later tests
        // allocate.
        allocationsBeforeFailure = -1;
        EXPECT_EQ(check.faults, 0) << check.firstFault;
        // Uses started, not loaded, because the song can load and playback still fail for want of
        // a block.
        played = check.started;
    }
    EXPECT_TRUE(played);
    // The song, the reader, the pattern array and the three blocks of the ring
    // at least were each refused once.
    EXPECT_GT(allowed, 6);
}

}  // namespace
