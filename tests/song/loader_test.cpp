// The XM loader on small written modules: header and records field by field,
// cell unpacking, missing patterns, instruments without or with too many
// samples, loop kinds, 8- and 16-bit decoding and the loop frame.
#include <gtest/gtest.h>

#include "player/sequencer/sequencer.h"
#include "tests/song/support.h"

namespace {

// One of everything: used for the field-by-field round trip.
XmModule richModule() {
    // The 5 is the channel count, and expectations in RoundTripsEveryRecordField use it as a
    // literal: a pattern's cells run to rows * 5, with the cell of a row and channel at row * 5 +
    // channel.
    XmModule m = makeModule(5);
    m.orders = {1, 0, 1, 2};
    m.restartPosition = 2;
    m.flags = 0;
    m.speed = 3;
    m.bpm = 149;
    addPattern(m, 16);
    addPattern(m, 128);
    addPattern(m, 1);
    // The arguments after the module are pattern, row and channel. The cells sit at extremes: the
    // last row and channel of the 16-row pattern, the last row of the 128-row one and the single
    // row of the third. A cell lists note, instrument, volume, effect and parameter.
    cell(m, 0, 0, 0) = {49, 1, 0x40, 0x0C, 0x20};
    cell(m, 0, 15, 4) = {97, 0, 0, 0x0F, 0x03};
    cell(m, 1, 127, 2) = {12, 2, 0, 0, 0};
    cell(m, 2, 0, 1) = {96, 3, 0x10, 0x1B, 0xFF};
    // The forward loop plays frames 1 to 4, so the sixth frame, -32768, lies past the played part.
    // The loader puts the loop frame there, which is why expectSampleMatches stops comparing
    // before it.
    XmSample lead = makeSample16({1000, -2000, 3000, -4000, 32767, -32768}, XmLoop::Forward, 1, 4);
    lead.volume = 48;
    lead.finetune = -16;
    lead.panning = 200;
    lead.relativeNote = -12;
    XmSample bass = makeSample8({0, 50, 100, -100, 127, -128, 5}, XmLoop::PingPong, 2, 3);
    // addInstrument returns a one-based number, hence the first - 1 below. Keep the writes through
    // the reference above the next addInstrument, since growing the instrument list could leave it
    // dangling.
    int first = addInstrument(m, {lead, bass});
    XmInstrument& in = m.instruments[first - 1];
    for (int n = 0; n < 96; n++) in.sampleMap[n] = n < 48 ? 0 : 1;
    setEnvelope(in.volumeEnvelope, {{0, 64}, {10, 32}, {20, 48}, {40, 0}});
    // The bits are added with |= because setEnvelope has already switched the envelope on; a plain
    // assignment would drop EnvelopeOn, which the round trip expects back.
    in.volumeEnvelope.type |= EnvelopeSustain | EnvelopeLoop;
    in.volumeEnvelope.sustainPoint = 1;
    in.volumeEnvelope.loopStart = 1;
    in.volumeEnvelope.loopEnd = 2;
    setEnvelope(in.panningEnvelope, {{0, 32}, {30, 0}});
    in.vibratoType = 2;
    in.vibratoSweep = 10;
    in.vibratoDepth = 8;
    in.vibratoRate = 20;
    in.fadeout = 0x8001;  // doubled as a 16-bit value: 2
    // Two different kinds of empty: an instrument with no samples at all, then one with a single
    // sample of zero frames. The first must load with a sample count of 0, the second with a
    // sample whose data is null.
    addInstrument(m);
    addInstrument(m, makeSample8({}));
    return m;
}

// An ASSERT in this helper returns from the helper alone, so the calling test carries on with its
// next check.
void expectSampleMatches(const Sample* s, const XmSample& x) {
    // Fatal because the frame loop below indexes the loaded data by the module's frame count.
    ASSERT_EQ(s->length, x.frames.size());
    EXPECT_EQ(s->loopType, x.loop == XmLoop::Forward    ? ForwardLoop
                           : x.loop == XmLoop::PingPong ? PingPongLoop
                                                        : NoLoop);
    // A sample without a loop is expected to carry its whole extent as the loop range: start 0 and
    // length equal to the frame count.
    EXPECT_EQ(s->loopStart, x.loop == XmLoop::None ? 0 : x.loopStart);
    EXPECT_EQ(s->loopLength, x.loop == XmLoop::None ? x.frames.size() : x.loopLength);
    EXPECT_EQ(s->volume, x.volume);
    EXPECT_EQ(s->finetune, x.finetune);
    EXPECT_EQ(s->panning, x.panning);
    EXPECT_EQ(s->relativeNote, x.relativeNote);
    // The frame at the loop's end is the loop frame (checked by expectTrustworthy).
    size_t played = x.loop == XmLoop::None ? x.frames.size() : x.loopStart + x.loopLength;
    // Loaded frames are 16 bits wide whatever the module stored, so 8-bit values are compared
    // after scaling: 50 becomes 12800 and -128 becomes -32768.
    for (size_t k = 0; k < played; k++)
        EXPECT_EQ(s->data[k], x.bits == 16 ? x.frames[k] : x.frames[k] * 256) << "frame " << k;
}

// The module record holds 12 points, and all are compared, including those past the point count.
// The remaining slots of the loaded array must be zero; the OR of x and y is zero just when both
// are.
void expectEnvelopeMatches(const EnvelopePoint* points, const XmEnvelope& x) {
    for (int p = 0; p < 12; p++) {
        EXPECT_EQ(points[p].x, x.points[p].x);
        EXPECT_EQ(points[p].y, x.points[p].y);
    }
    for (int p = 12; p < MaxEnvelopePoints; p++) EXPECT_EQ(points[p].x | points[p].y, 0);
}

TEST(Loader, RoundTripsEveryRecordField) {
    XmModule m = richModule();
    SongPtr song = loadModule(m);
    ASSERT_TRUE(song);
    expectTrustworthy(song.get());
    EXPECT_EQ(song->songLength, 4);
    EXPECT_EQ(song->restartPosition, 2);
    EXPECT_EQ(song->channelCount, 5);
    EXPECT_EQ(song->usedPatternCount, 3);
    EXPECT_EQ(song->patternCount, 3);
    EXPECT_EQ(song->instrumentCount, 3);
    EXPECT_EQ(song->flags, 0);
    EXPECT_EQ(song->defaultSpeed, 3);
    EXPECT_EQ(song->defaultBpm, 149);
    // The conditional keeps m.orders from being indexed past its four entries; the rest of the
    // 256-entry table must be zero.
    for (int i = 0; i < 256; i++) EXPECT_EQ(song->orderTable[i], i < 4 ? m.orders[i] : 0);
    EXPECT_EQ(song->tickCallback, &sequencerTick);
    EXPECT_EQ(song->initialGlobalVolume, 64);
    // Playback state has to start at zero, apart from the defaults checked above. One OR covers
    // six fields, so a failure here doesn't tell which of them was set.
    EXPECT_EQ(song->globalVolume | song->tick | song->speed | song->bpm | song->row | song->order, 0);
    for (int p = 0; p < 3; p++) {
        // Stops the test on a wrong row count, since the cell loop would otherwise read beyond a
        // shorter loaded pattern.
        ASSERT_EQ(song->patterns[p].rowCount, m.patterns[p].rows);
        for (int c = 0; c < m.patterns[p].rows * 5; c++) {
            const Cell& got = song->patterns[p].cells[c];
            XmCell want = m.patterns[p].cells[c];
            // Key off is 97 in the module and 255 once loaded. It is the one note value
            // translated; the expected cell is a copy, so the module stays as written.
            if (want.note == 97) want.note = 255;
            EXPECT_EQ(got.note, want.note) << p << ":" << c;
            EXPECT_EQ(got.instrument, want.instrument) << p << ":" << c;
            EXPECT_EQ(got.volume, want.volume) << p << ":" << c;
            EXPECT_EQ(got.effect, want.effect) << p << ":" << c;
            EXPECT_EQ(got.effectParam, want.effectParam) << p << ":" << c;
        }
    }
    const Instrument& in = song->instruments[0];
    const XmInstrument& x = m.instruments[0];
    EXPECT_EQ(in.sampleCount, 2);
    for (int n = 0; n < 96; n++) EXPECT_EQ(in.sampleMap[n], x.sampleMap[n]);
    expectEnvelopeMatches(in.volumeEnvelope, x.volumeEnvelope);
    expectEnvelopeMatches(in.panningEnvelope, x.panningEnvelope);
    EXPECT_EQ(in.volumePointCount, 4);
    EXPECT_EQ(in.panningPointCount, 2);
    EXPECT_EQ(in.volumeSustainPoint, 1);
    EXPECT_EQ(in.volumeLoopStart, 1);
    EXPECT_EQ(in.volumeLoopEnd, 2);
    EXPECT_EQ(in.volumeType, EnvelopeOn | EnvelopeSustain | EnvelopeLoop);
    EXPECT_EQ(in.panningType, EnvelopeOn);
    EXPECT_EQ(in.vibratoType, 2);
    EXPECT_EQ(in.vibratoSweep, 10);
    EXPECT_EQ(in.vibratoDepth, 8);
    EXPECT_EQ(in.vibratoRate, 20);
    EXPECT_EQ(in.fadeout, 2);
    expectSampleMatches(in.samples[0], x.samples[0]);
    expectSampleMatches(in.samples[1], x.samples[1]);
    EXPECT_EQ(song->instruments[1].sampleCount, 0);
    const Sample* silent = song->instruments[2].samples[0];
    EXPECT_EQ(silent->data, nullptr);
    EXPECT_EQ(silent->loopType, NoLoop);
    EXPECT_EQ(silent->loopStart | silent->loopLength, 0u);
}

struct CellCase {
    const char* name;
    std::vector<uint8_t> data;  // packed data of a 1-row, 2-channel pattern
    Cell first, second;
};

// A first byte with bit 7 set is a flag byte: bits 0 to 4 say which of note, instrument, volume,
// effect and parameter follow, and absent fields are 0. So 0x88 0x0A gives just effect 0x0A, and
// 0x91 120 7 gives note 120 and parameter 7. Without bit 7 the byte is the note itself and the
// other four fields follow.
TEST(Loader, UnpacksCells) {
    const CellCase cases[] = {
        {"flag byte 0x80 is an empty cell of one byte", {0x80, 0x81, 49}, {}, {49, 0, 0, 0, 0}},
        {"unpacked note 0 takes four more bytes",
         {0, 5, 0x40, 0x0F, 3, 0x88, 0x0A},
         {0, 5, 0x40, 0x0F, 3},
         {0, 0, 0, 0x0A, 0}},
        {"key off and instrument above 128", {97, 129, 1, 2, 3, 0x83, 97, 128}, {255, 0, 1, 2, 3}, {255, 128, 0, 0, 0}},
        {"other notes stored as read", {0x81, 98, 0x91, 120, 7}, {98, 0, 0, 0, 0}, {120, 0, 0, 0, 7}},
    };
    // The cells end the file, so that the last bytes are read one by one near
    // the end; with bytes after them every cell is read in one go: the same cells.
    for (size_t padding : {0, 8}) {
        for (const CellCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << padding << " bytes after the cells");
            XmModule m = makeModule(2);
            addPattern(m, 1);
            // Replaces the packed cells that writeXm would build from the pattern, so that the
            // loader sees exactly these bytes.
            m.patterns[0].rawData = c.data;
            std::vector<uint8_t> file = writeXm(m);
            file.insert(file.end(), padding, 0);
            SongPtr song = loadBytes(file);
            ASSERT_TRUE(song);
            const Cell* cells = song->patterns[0].cells;
            const Cell* want[] = {&c.first, &c.second};
            for (int i = 0; i < 2; i++) {
                EXPECT_EQ(cells[i].note, want[i]->note);
                EXPECT_EQ(cells[i].instrument, want[i]->instrument);
                EXPECT_EQ(cells[i].volume, want[i]->volume);
                EXPECT_EQ(cells[i].effect, want[i]->effect);
                EXPECT_EQ(cells[i].effectParam, want[i]->effectParam);
            }
        }
    }
}

// The first pattern has nothing but empty cells, so no cell data follows its header. If the loader
// consumed anything for it, the second pattern would be read from the wrong place and its note at
// cell 1 * 3 + 2 = 5 would not be found.
TEST(Loader, PackedSizeZeroConsumesOnlyTheHeader) {
    XmModule m = makeModule(3);
    m.orders = {0, 1};
    addPattern(m, 100);
    addPattern(m, 2);
    cell(m, 1, 1, 2) = {60, 1, 0, 0, 0};
    SongPtr song = loadModule(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[0].rowCount, 100);
    for (int c = 0; c < 300; c++) EXPECT_EQ(song->patterns[0].cells[c].note, 0);
    EXPECT_EQ(song->patterns[1].cells[5].note, 60);
}

// Eleven patterns are stored, 0 to 10, but the order list names 20. The pattern count therefore
// becomes 20 + 1 = 21, and patterns 11 to 20 are made up as empty ones of 64 rows.
TEST(Loader, OrderEntriesBeyondThePatternsGetEmptyPatterns) {
    XmModule m = makeModule(4);
    for (int i = 0; i < 11; i++) addPattern(m, 128);
    cell(m, 10, 127, 3) = {1, 1, 1, 1, 1};
    m.orders = {0, 20, 3};
    m.orders.resize(30, 255);  // past the song length: not counted
    // Limits the song to 0, 20, 3 although 30 entries are present. Counting the 255s would raise
    // the pattern count to 256.
    m.songLengthField = 3;
    SongPtr song = loadModule(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->usedPatternCount, 21);
    EXPECT_EQ(song->patternCount, 21);
    // The last cell of the last stored pattern, index 511, shows that the stored patterns survive
    // next to the added ones.
    EXPECT_EQ(song->patterns[10].cells[127 * 4 + 3].note, 1);
    for (int p = 11; p <= 20; p++) {
        EXPECT_EQ(song->patterns[p].rowCount, 64);
        for (int c = 0; c < 64 * 4; c++) EXPECT_EQ(song->patterns[p].cells[c].effect, 0);
    }
    expectTrustworthy(song.get());
}

TEST(Loader, InstrumentWithoutSamplesConsumesItsHeaderSize) {
    XmModule m = makeModule(1);
    addInstrument(m);
    // The declared size is 35 bytes, while the writer's record for an instrument without samples
    // takes 29.
    m.instruments[0].headerSize = 29 + 6;  // six bytes the loader must skip
    addInstrument(m, makeSample8({7}));
    XmLayout layout;
    std::vector<uint8_t> file = writeXm(m, &layout);
    // The six bytes go right before the second instrument's header, which is the end of the first
    // one's declared 35 bytes. A loader that advanced by 29 would take the nines for the start of
    // the second instrument.
    file.insert(file.begin() + layout.instrumentHeaders[1], {9, 9, 9, 9, 9, 9});
    SongPtr song = loadBytes(file);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->instruments[0].sampleCount, 0);
    // Compares addresses: each unused slot points to the one shared emptySample and not to null.
    for (Sample* slot : song->instruments[0].samples) EXPECT_EQ(slot, &emptySample);
    ASSERT_EQ(song->instruments[1].sampleCount, 1);
    EXPECT_EQ(song->instruments[1].samples[0]->data[0], 7 * 256);
}

TEST(Loader, SeventeenSamplesFailTheLoad) {
    XmModule m = makeModule(1);
    addInstrument(m, makeSample8({1, 2}));
    std::vector<XmSample> many(16, makeSample8({3}));
    addInstrument(m, many);
    // Sixteen samples load, which pins the limit and shows that the module is otherwise acceptable
    // before the count alone is changed to 17.
    EXPECT_TRUE(loadModule(m));
    m.instruments[1].sampleCountField = 17;
    EXPECT_FALSE(loadModule(m));
}

struct SampleCase {
    const char* name;
    XmSample sample;
    uint8_t loopType;
    uint32_t length, loopStart, loopLength;
    std::vector<int16_t> frames;  // the first frames, then the frame after the played part
};

// Sets the stored type byte directly, apart from the sample's loop kind. This allows values XmLoop
// has no name for, such as 3, which loads as ping-pong.
XmSample typed(XmSample s, int type) {
    s.typeByte = type;
    return s;
}
// Supplies the stored delta bytes directly. The frames given to makeSample8 or makeSample16 then
// set the sample's form, and the test takes the byte length from these bytes.
XmSample rawBytes(XmSample s, std::vector<uint8_t> bytes) {
    s.rawData = bytes;
    s.useRawData = true;
    return s;
}
// The loop length is in bytes, so a 16-bit sample can be given one that is no whole number of
// frames: 1 byte rounds down to 0 frames, hence no loop.
XmSample loopBytes(XmSample s, int64_t loopLength) {
    s.loopLengthBytes = loopLength;
    return s;
}

// Stored values are running differences that wrap at the sample's width: bytes 1 1 254 add up to
// 1, 2, 0, then scale to 256, 512, 0. The frame after the played part is the loop start for a
// forward loop, the last played frame for ping-pong and 0 without a loop. With a forward loop over
// frames 0 and 1, frame 2 changes from 300 to 100.
TEST(Loader, DecodesSamplesAndWritesTheLoopFrame) {
    const std::vector<int16_t> four = {100, -200, 300, -400};
    const SampleCase cases[] = {
        {"8-bit bytes 1 1 254", rawBytes(makeSample8({0, 0, 0}), {1, 1, 254}), NoLoop, 3, 0, 3, {256, 512, 0, 0}},
        {"8-bit deltas wrap", rawBytes(makeSample8({0, 0}), {127, 2}), NoLoop, 2, 0, 2, {127 * 256, -127 * 256, 0}},
        {"16-bit deltas wrap",
         rawBytes(makeSample16({0, 0}), {0xFF, 0x7F, 0x02, 0x00}),
         NoLoop,
         2,
         0,
         2,
         {32767, -32767, 0}},
        {"forward loop to the end copies the loop start",
         makeSample16(four, XmLoop::Forward, 1, 3),
         ForwardLoop,
         4,
         1,
         3,
         {100, -200, 300, -400, -200}},
        {"ping-pong loop to the end copies the last frame",
         makeSample16(four, XmLoop::PingPong, 1, 3),
         PingPongLoop,
         4,
         1,
         3,
         {100, -200, 300, -400, -400}},
        {"forward loop inside the sample",
         makeSample16(four, XmLoop::Forward, 0, 2),
         ForwardLoop,
         4,
         0,
         2,
         {100, -200, 100}},
        {"type 3 is ping-pong",
         typed(makeSample8({1, 2, 3, 4}, XmLoop::Forward, 0, 2), 3),
         PingPongLoop,
         4,
         0,
         2,
         {256, 512, 512}},
        {"16-bit loop of one byte is no loop",
         loopBytes(makeSample16(four, XmLoop::Forward, 1, 0), 1),
         NoLoop,
         4,
         0,
         4,
         {100, -200, 300, -400, 0}},
        {"loop of length 0 is no loop",
         makeSample8({5, 6}, XmLoop::Forward, 1, 0),
         NoLoop,
         2,
         0,
         2,
         {5 * 256, 6 * 256, 0}},
        {"16-bit odd byte length rounds down",
         rawBytes(loopBytes(makeSample16({0}), 0), {1, 0, 2}),
         NoLoop,
         1,
         0,
         1,
         {1, 0}},
    };
    for (const SampleCase& c : cases) {
        XmModule m = makeModule(1);
        XmSample s = c.sample;
        // The length field has to follow the raw bytes, not the frame list: in the odd-length case
        // one frame stands beside three bytes, and the loader must round 3 / 2 down to 1.
        if (c.sample.useRawData) s.lengthBytes = static_cast<int64_t>(s.rawData.size());
        addInstrument(m, s);
        SongPtr song = loadModule(m);
        ASSERT_TRUE(song) << c.name;
        expectTrustworthy(song.get());
        const Sample* got = song->instruments[0].samples[0];
        EXPECT_EQ(got->loopType, c.loopType) << c.name;
        EXPECT_EQ(got->length, c.length) << c.name;
        EXPECT_EQ(got->loopStart, c.loopStart) << c.name;
        EXPECT_EQ(got->loopLength, c.loopLength) << c.name;
        EXPECT_EQ(got->bits, 16) << c.name;
        // The list may run one frame past the sample's length, since a loop to the end has its
        // loop frame at data[length]. It may also stop earlier, when the loop ends inside the
        // sample.
        for (size_t k = 0; k < c.frames.size(); k++) EXPECT_EQ(got->data[k], c.frames[k]) << c.name << " " << k;
    }
}

// The loader keeps the type of an envelope of fewer than two points as the
// module gives it (whether it plays is the playback profile's rule), with
// the sustain and loop bits only where their points exist.
TEST(Loader, KeepsTheTypeOfAnEnvelopeOfFewPoints) {
    XmModule m = makeModule(1);
    int n = addInstrument(m, makeSample8({1}));
    setEnvelope(m.instruments[n - 1].volumeEnvelope, {{0, 64}});
    // Assigned after setEnvelope so that it replaces the type set there. With one point, sustain
    // point 0 exists and its bit is kept; the panning envelope has no points, so it loses the loop
    // bit but stays on.
    m.instruments[n - 1].volumeEnvelope.type = EnvelopeOn | EnvelopeSustain;
    m.instruments[n - 1].panningEnvelope.type = EnvelopeOn | EnvelopeLoop;
    SongPtr song = loadModule(m);
    ASSERT_TRUE(song);
    const Instrument& in = song->instruments[0];
    EXPECT_EQ(in.volumeType, EnvelopeOn | EnvelopeSustain);
    EXPECT_EQ(in.volumePointCount, 1);
    EXPECT_EQ(in.volumeModulePoints, 1);
    EXPECT_EQ(in.panningType, EnvelopeOn);
    EXPECT_EQ(in.panningPointCount, 0);
    EXPECT_EQ(in.panningModulePoints, 0);
    EXPECT_EQ(in.volumeEnvelope[0].y, 64);
}

TEST(Loader, RejectsWhatIsNotAnExtendedModule) {
    EXPECT_EQ(loadSong(nullptr, sequencerTick), nullptr);
    // loadSong is given no size, so this buffer has to be turned down on its four zero bytes
    // alone.
    const uint8_t empty[4] = {};
    EXPECT_EQ(loadSong(empty, sequencerTick), nullptr);
    std::vector<uint8_t> file = writeXm(makeModule(2));
    // Index 9 is the capital M of the identification text, so the match is case-sensitive.
    file[9] = 'm';  // "Extended module: "
    EXPECT_FALSE(loadBytes(file));
    std::vector<uint8_t> shortId(file.begin(), file.begin() + 16);
    EXPECT_FALSE(loadBytes(shortId));
    // Releasing a null song is allowed and returns 0.
    EXPECT_EQ(releaseSong(nullptr), 0);
}

}  // namespace
