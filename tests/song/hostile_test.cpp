// Modules beyond the format's limits and hostile input: each loads within the
// limits the sequencer and the mixer rely on, or is refused, without reading
// outside the data, leaking, or allocating without bound.
#include <gtest/gtest.h>

#include <functional>

#include "platform/native/testhooks.h"
#include "player/song/parse.h"
#include "tests/song/support.h"

namespace {

// Gives the smallest module that carries a sample: the tests find it at instruments[0].samples[0]
// after loading. The pattern has 4 empty rows on 2 channels.
XmModule oneSampleModule(XmSample sample) {
    XmModule m = makeModule(2);
    addPattern(m, 4);
    addInstrument(m, sample);
    return m;
}

// The volume envelope has 3 points and the panning envelope 2, so the highest valid indexes are 2
// and 1. Cases that patch in 3 or 2 are therefore exactly one past the end. Both envelopes start
// with all three type bits set, so that a dropped bit can be seen.
XmModule envelopeModule() {
    XmModule m = oneSampleModule(makeSample8({1, 2, 3}));
    XmInstrument& in = m.instruments[0];
    setEnvelope(in.volumeEnvelope, {{0, 64}, {4, 32}, {8, 0}});
    setEnvelope(in.panningEnvelope, {{0, 32}, {4, 0}});
    in.volumeEnvelope.type = EnvelopeOn | EnvelopeSustain | EnvelopeLoop;
    in.panningEnvelope.type = EnvelopeOn | EnvelopeSustain | EnvelopeLoop;
    return m;
}

// Both envelopes with all 12 stored points rising in x.
XmModule twelvePointModule() {
    XmModule m = envelopeModule();
    for (XmEnvelope* e : {&m.instruments[0].volumeEnvelope, &m.instruments[0].panningEnvelope}) {
        // x runs 0, 4, 8 up to 44. It has to rise, since the loader ends an envelope at the first
        // point that does not, and the count would then be lowered for that reason and not by the
        // limit of 12.
        for (int i = 0; i < 12; i++) e->points[i] = XmEnvelopePoint{static_cast<uint16_t>(4 * i), 32};
        e->pointCount = 12;
    }
    return m;
}

// Instrument header offsets of the envelope point counts and indexes.
enum { VolumeCount = 225, PanningCount = 226, VolumeSustain = 227, VolumeLoopEnd = 229, PanningLoopStart = 231 };
// Bytes of envelope values: the high byte of volume point 1's y, the low byte of
// panning point 0's y.
enum { VolumePoint1ValueHigh = 129 + 4 + 3, PanningPoint0Value = 177 + 2 };

// Changes one byte of the finished file, at an offset counted from the start of the first
// instrument header. Patching after writeXm leaves the rest of the file as the writer laid it out.
// A two-byte field is changed in one half only.
std::vector<uint8_t> patchedInstrument(XmModule m, size_t field, uint8_t value) {
    XmLayout layout;
    std::vector<uint8_t> file = writeXm(m, &layout);
    file[layout.instrumentHeaders[0] + field] = value;
    return file;
}

// file is a function, so each module is built when its case runs. check may be null and is called
// only for a song that loaded; a case with loads false ends once the refusal is confirmed.
struct OpenPointCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    bool loads;
    std::function<void(const Song*)> check;
};

// Here the offset counts from the start of the file, unlike in patchedInstrument, and two bytes
// are replaced. This lets a count disagree with what the file really contains.
std::vector<uint8_t> withHeader(XmModule m, size_t offset, uint16_t value) {
    std::vector<uint8_t> file = writeXm(m);
    patchU16(file, offset, value);
    return file;
}

XmModule patterns(int count, int rows) {
    XmModule m = makeModule(3);
    for (int i = 0; i < count; i++) addPattern(m, rows);
    return m;
}

// Each case breaks one rule of the format and states the value the loader puts in its place, or
// that it refuses the file. A change to one of these limits belongs in this table as well.
TEST(OpenPoints, DecidedLimits) {
    const OpenPointCase cases[] = {
        {"33 channels are refused", [] { return writeXm(makeModule(33)); }, false, nullptr},
        {"65535 channels are refused", [] { return withHeader(makeModule(2), XmChannelsOffset, 0xFFFF); }, false,
         nullptr},
        {"32 channels load", [] { return writeXm(makeModule(32)); }, true,
         [](const Song* s) { EXPECT_EQ(s->channelCount, 32); }},
        {"no channels load with empty rows",
         [] {
             // Eight rows of 0 channels hold no cells at all, yet the row count must stay 8 so
             // that the song keeps its timing.
             XmModule m = makeModule(0);
             addPattern(m, 8);
             return writeXm(m);
         },
         true, [](const Song* s) { EXPECT_EQ(s->patterns[0].rowCount, 8); }},
        {"song length above 256 is 256", [] { return withHeader(patterns(1, 1), XmSongLengthOffset, 300); }, true,
         [](const Song* s) { EXPECT_EQ(s->songLength, 256); }},
        {"song length 0xFFFF is 256", [] { return withHeader(patterns(1, 1), XmSongLengthOffset, 0xFFFF); }, true,
         [](const Song* s) { EXPECT_EQ(s->songLength, 256); }},
        {"song length 0 plays the first entry",
         [] {
             XmModule m = patterns(3, 1);
             // The single entry names the last of three patterns. The length of 0 becomes 1, and
             // the used pattern count is the highest pattern named plus one, so 3.
             m.orders = {2};
             m.songLengthField = 0;
             return writeXm(m);
         },
         true,
         [](const Song* s) {
             EXPECT_EQ(s->songLength, 1);
             EXPECT_EQ(s->usedPatternCount, 3);
         }},
        {"restart at the song length is 0",
         [] {
             XmModule m = patterns(1, 1);
             m.orders = {0, 0, 0};
             // Three orders have the positions 0 to 2, so 3 is the first invalid restart. The next
             // case uses 2, the last valid one.
             m.restartPosition = 3;
             return writeXm(m);
         },
         true, [](const Song* s) { EXPECT_EQ(s->restartPosition, 0); }},
        {"restart inside the song is kept",
         [] {
             XmModule m = patterns(1, 1);
             m.orders = {0, 0, 0};
             m.restartPosition = 2;
             return writeXm(m);
         },
         true, [](const Song* s) { EXPECT_EQ(s->restartPosition, 2); }},
        {"a pattern of 0 rows is 64 empty rows",
         [] {
             XmModule m = patterns(2, 0);
             m.orders = {0, 1};
             return writeXm(m);
         },
         true,
         [](const Song* s) {
             EXPECT_EQ(s->patterns[0].rowCount, 64);
             EXPECT_EQ(s->patterns[1].rowCount, 64);
         }},
        {"more than 12 envelope points are 12", [] { return patchedInstrument(twelvePointModule(), VolumeCount, 20); },
         true, [](const Song* s) { EXPECT_EQ(s->instruments[0].volumePointCount, 12); }},
        {"255 envelope points are 12", [] { return patchedInstrument(twelvePointModule(), PanningCount, 255); }, true,
         [](const Song* s) { EXPECT_EQ(s->instruments[0].panningPointCount, 12); }},
        {"a volume envelope value above 64 is 64",
         [] { return patchedInstrument(envelopeModule(), VolumePoint1ValueHigh, 0x12); }, true,
         [](const Song* s) { EXPECT_EQ(s->instruments[0].volumeEnvelope[1].y, 64); }},
        {"a panning envelope value above 64 is 64",
         [] { return patchedInstrument(envelopeModule(), PanningPoint0Value, 200); }, true,
         [](const Song* s) { EXPECT_EQ(s->instruments[0].panningEnvelope[0].y, 64); }},
        {"a volume envelope ends before its first point whose x goes backwards",
         [] {
             XmModule m = envelopeModule();
             // x goes 0, 10 and then back to 5, so only the first two points are kept and the
             // point at 20 is lost as well, although it lies beyond 10.
             setEnvelope(m.instruments[0].volumeEnvelope, {{0, 0}, {10, 64}, {5, 0}, {20, 32}});
             m.instruments[0].volumeEnvelope.type = EnvelopeOn | EnvelopeLoop;
             m.instruments[0].volumeEnvelope.loopStart = 1;
             // Loop end 3 is valid for the four points written but not for the two that remain.
             // The loop bit must go too, which means the loop is checked against the shortened
             // count.
             m.instruments[0].volumeEnvelope.loopEnd = 3;
             return writeXm(m);
         },
         true,
         [](const Song* s) {
             EXPECT_EQ(s->instruments[0].volumePointCount, 2);
             EXPECT_EQ(s->instruments[0].volumeType, EnvelopeOn);
         }},
        {"a panning envelope ends before its first point of repeated x",
         [] {
             XmModule m = envelopeModule();
             // The second 9 does not rise above the first, so an equal x ends the envelope just as
             // a smaller one does, and 3 points are left.
             setEnvelope(m.instruments[0].panningEnvelope, {{0, 32}, {6, 0}, {9, 64}, {9, 16}});
             return writeXm(m);
         },
         true, [](const Song* s) { EXPECT_EQ(s->instruments[0].panningPointCount, 3); }},
        {"a sustain point past the points drops the sustain bit",
         [] { return patchedInstrument(envelopeModule(), VolumeSustain, 3); }, true,
         [](const Song* s) { EXPECT_EQ(s->instruments[0].volumeType, EnvelopeOn | EnvelopeLoop); }},
        {"a loop end past the points drops the loop bit",
         [] { return patchedInstrument(envelopeModule(), VolumeLoopEnd, 200); }, true,
         [](const Song* s) { EXPECT_EQ(s->instruments[0].volumeType, EnvelopeOn | EnvelopeSustain); }},
        {"a loop start past the points drops the loop bit",
         [] { return patchedInstrument(envelopeModule(), PanningLoopStart, 2); }, true,
         [](const Song* s) { EXPECT_EQ(s->instruments[0].panningType, EnvelopeOn | EnvelopeSustain); }},
        {"a loop past the end is cut at the end",
         [] {
             // The loop starts at frame 2 of 6 and claims 100 frames. Only 6 - 2 = 4 exist, so its
             // length is cut to 4 and the loop is kept.
             return writeXm(oneSampleModule(makeSample16({1, 2, 3, 4, 5, 6}, XmLoop::Forward, 2, 100)));
         },
         true,
         [](const Song* s) {
             const Sample* x = s->instruments[0].samples[0];
             EXPECT_EQ(x->loopType, ForwardLoop);
             EXPECT_EQ(x->loopStart, 2u);
             EXPECT_EQ(x->loopLength, 4u);
             // Frame 6 lies just behind the data and repeats the frame at the loop start, data[2],
             // which is 3. It has to be derived from the corrected loop and not from the length of
             // 100.
             EXPECT_EQ(x->data[6], 3);
         }},
        {"a loop starting past the end is no loop",
         [] {
             return writeXm(oneSampleModule(makeSample8({1, 2, 3}, XmLoop::PingPong, 5, 2)));
         },
         true,
         [](const Song* s) {
             const Sample* x = s->instruments[0].samples[0];
             EXPECT_EQ(x->loopType, NoLoop);
             // Without a loop the loop length is the whole sample, 3 frames, and not the 2 from
             // the file.
             EXPECT_EQ(x->loopLength, 3u);
         }},
        {"a loop on an empty sample is no loop",
         [] { return writeXm(oneSampleModule(makeSample8({}, XmLoop::Forward, 0, 8))); }, true,
         [](const Song* s) {
             const Sample* x = s->instruments[0].samples[0];
             EXPECT_EQ(x->loopType, NoLoop);
             EXPECT_EQ(x->loopStart | x->loopLength, 0u);
         }},
        {"a sample volume above 64 is 64",
         [] {
             XmSample loud = makeSample8({1});
             loud.volume = 200;
             return writeXm(oneSampleModule(loud));
         },
         true, [](const Song* s) { EXPECT_EQ(s->instruments[0].samples[0]->volume, 64); }},
        {"a negative instrument count means no instruments",
         [] { return withHeader(oneSampleModule(makeSample8({1})), XmInstrumentCountOffset, 0x8000); }, true,
         [](const Song* s) { EXPECT_EQ(s->instruments, nullptr); }},
    };
    for (const OpenPointCase& c : cases) {
        SCOPED_TRACE(c.name);
        SongPtr song = loadBytes(c.file());
        // This compares the outcome both ways: a file that should be refused but loads fails the
        // case just like the reverse.
        ASSERT_EQ(song != nullptr, c.loads);
        if (!song) continue;
        // The general limits are checked for each loaded song before the case's own check, so a
        // correction that repairs one field and upsets another is still found.
        expectTrustworthy(song.get());
        if (c.check) c.check(song.get());
    }
}

// Header sizes that point backwards, into the middle of a field or past the end.
TEST(Hostile, HeaderSizesAnywhere) {
    // 0xFFFFFFC4 is -60 as a signed number. Added to a header size field at offset 60 in 32 bits
    // it gives 0, the start of the file. The two values next to it in the list wrap around as
    // well, or turn negative when read as signed.
    const uint32_t sizes[] = {0, 1, 4, 100, 275, 277, 5000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFC4u, 0xFFFFFFFFu};
    XmModule m = makeModule(4);
    addPattern(m, 4);
    cell(m, 0, 1, 1) = {49, 1, 0, 0, 0};
    addInstrument(m, makeSample8({1, 2, 3}, XmLoop::Forward, 0, 3));
    // An instrument without samples adds a second kind of header, whose size is patched separately
    // below.
    addInstrument(m);
    for (uint32_t size : sizes) {
        XmLayout layout;
        std::vector<uint8_t> base = writeXm(m, &layout);
        size_t fields[] = {XmHeaderSizeOffset, layout.instrumentHeaders[0], layout.instrumentHeaders[1],
                           layout.patternHeaders[0]};
        for (size_t field : fields) {
            SCOPED_TRACE(testing::Message() << "size " << size << " at " << field);
            // Each round starts from an unchanged copy, so exactly one size is wrong at a time.
            // Eleven sizes in four fields make 44 files.
            std::vector<uint8_t> file = base;
            patchU32(file, field, size);
            SongPtr song = loadBytes(file);
            // Loading and refusing are both accepted here, because a bad size may still lead to
            // something readable. Only a song that breaks the limits is a failure.
            if (song) expectTrustworthy(song.get());
        }
    }
}

// Every prefix of a module with all kinds of parts: cut at every header
// boundary, inside every header and inside the sample data.
TEST(Hostile, CutAnywhere) {
    XmModule m = makeModule(3);
    m.orders = {0, 1, 2};
    addPattern(m, 4);
    addPattern(m, 2);
    cell(m, 0, 0, 0) = {49, 1, VolumeColumnSetVolume + 48, EffectSpeedTempo, 6};
    cell(m, 1, 1, 2) = {50, 2, 0, 0, 0};
    // The parts differ on purpose: two samples of different widths, an envelope, then an
    // instrument without samples and one with a loop. Each adds header fields that a cut can fall
    // into.
    addInstrument(m, {makeSample16({5, 6, 7, 8}, XmLoop::PingPong, 1, 2), makeSample8({1, 2, 3})});
    setEnvelope(m.instruments[0].volumeEnvelope, {{0, 64}, {9, 0}});
    addInstrument(m);
    addInstrument(m, makeSample8({4, 5, 6, 7}, XmLoop::Forward, 0, 4));
    std::vector<uint8_t> file = writeXm(m);
    // The bound is inclusive, so the last round loads the complete file. Cut 0 gives an empty
    // input.
    for (size_t cut = 0; cut <= file.size(); cut++) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        SongPtr song = loadBytes(std::vector<uint8_t>(file.begin(), file.begin() + cut));
        // The file is refused only below 17 bytes. From there on it loads even though all counts
        // and lengths may be missing, for example at 17 bytes, where the header size field at
        // offset 60 is not reached.
        EXPECT_EQ(song != nullptr, cut >= 17);
        if (song) expectTrustworthy(song.get());
    }
}

TEST(Hostile, SampleDataCutShortKeepsTheLastFrame) {
    XmModule m = oneSampleModule(makeSample8({10, 20, 30, 40}));
    std::vector<uint8_t> file = writeXm(m);
    // The sample data end the file and use one byte per frame, so this removes the last two of the
    // four frames.
    file.resize(file.size() - 2);
    SongPtr song = loadBytes(file);
    ASSERT_TRUE(song);
    const Sample* s = song->instruments[0].samples[0];
    // The length stays as declared in the header and does not shrink to the two frames present.
    // The comparison below depends on that.
    ASSERT_EQ(s->length, 4u);
    // The missing deltas read as zero, so the decoded frames repeat the last one.
    const int16_t expected[] = {10 * 256, 20 * 256, 20 * 256, 20 * 256, 0};
    // The stored deltas are 10, 10 and then two missing ones read as 0, which sum to 10, 20, 20,
    // 20. Each is scaled by 256 for 16 bits. The fifth value is the first frame behind the end and
    // is 0 because there is no loop.
    for (int k = 0; k < 5; k++) EXPECT_EQ(s->data[k], expected[k]) << k;
}

TEST(Hostile, FailedAllocationAtEveryIndexReleasesEverything) {
    XmModule m = makeModule(2);
    // Order 3 names a pattern that the file does not have, so the loader must also make patterns
    // of its own. Together with the pattern of 0 rows and the empty sample this brings more kinds
    // of allocation into the count.
    m.orders = {0, 3};
    addPattern(m, 8);
    addPattern(m, 0);
    addInstrument(m, {makeSample16({1, 2}), makeSample8({3, 4, 5}, XmLoop::Forward, 0, 2), makeSample8({})});
    addInstrument(m);
    std::vector<uint8_t> file = writeXm(m);
    const int32_t plenty = 1 << 30;
    allocationsBeforeFailure = plenty;
    ASSERT_TRUE(loadBytes(file));
    // The counter goes down by one with each allocation, so the difference is how many a full load
    // needs. It is measured and not fixed, and so follows changes in the loader.
    int32_t used = plenty - allocationsBeforeFailure;
    EXPECT_GT(used, 10);
    for (int32_t n = 0; n < used; n++) {
        // n allocations succeed and the next one fails. Running n from 0 to used - 1 makes every
        // allocation of the load fail once.
        allocationsBeforeFailure = n;
        SongPtr song = loadBytes(file);
        // The counter is reset before the check so that only the load runs under the limit and not
        // the code that follows it.
        allocationsBeforeFailure = -1;
        // A load that lacks a single block must give no song at all, not one with a part missing.
        EXPECT_FALSE(song) << "allocation " << n;
    }
    allocationsBeforeFailure = -1;
}

TEST(Hostile, MemoryBound) {
    // 256 patterns of 256 rows on 32 channels: 10 MB of cells, well inside.
    XmModule big = makeModule(32);
    for (int i = 0; i < 256; i++) addPattern(big, 256);
    big.orders.assign(256, 255);
    SongPtr song = loadModule(big);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patternCount, 256);

    // 65535 pattern headers that all keep the 65535 rows of the first: the cut
    // data leave the working row count as it was.
    XmModule huge = makeModule(32);
    addPattern(huge, 0);
    huge.patterns[0].rows = 65535;
    // With 32 channels, 65535 patterns of 65535 rows would need more than 137 billion cells. The
    // file itself is small, so its size gives no hint of the memory asked for.
    huge.patternCountField = 65535;
    EXPECT_FALSE(loadModule(huge));

    // Samples whose frames do not fit the bound, up to a length of 0xFFFFFFFF.
    const int64_t lengths[] = {MaxLoadBytes, 0xFFFFFFFFll};
    for (int64_t bytes : lengths) {
        XmSample s = makeSample16({1});
        // Only the declared length grows; the file still carries one frame. The loader must refuse
        // on the declared size, before it tries to allocate.
        s.lengthBytes = bytes;
        EXPECT_FALSE(loadModule(oneSampleModule(s))) << bytes;
        // With 8 bits the same number of bytes means twice as many frames, and each becomes 16
        // bits wide in memory, so the bound has to hold after this doubling too.
        s.bits = 8;
        EXPECT_FALSE(loadModule(oneSampleModule(s))) << bytes;
    }
    // A large sample cut short loads with its missing frames zero.
    XmSample cut = makeSample8({9});
    cut.lengthBytes = 4 << 20;
    SongPtr loaded = loadModule(oneSampleModule(cut));
    ASSERT_TRUE(loaded);
    // The one frame present has the delta 9 and the rest read as 0, so the value 9 * 256 = 2304
    // carries on to the last of the 4194304 frames.
    EXPECT_EQ(loaded->instruments[0].samples[0]->data[(4 << 20) - 1], 9 * 256);
}

TEST(Hostile, ManyInstrumentsAndOrdersNamingPattern255) {
    XmModule m = makeModule(1);
    m.orders.assign(256, 255);
    // 0x7FFF is the highest count that is still positive in 16 signed bits, one below the 0x8000
    // that means no instruments. Only one instrument is written, so the loader has to fill in the
    // other 32766.
    m.instrumentCountField = 0x7FFF;
    addInstrument(m, makeSample8({1}));
    SongPtr song = loadModule(m);
    ASSERT_TRUE(song);
    // The highest pattern named is 255, so 256 patterns exist although the file contains none.
    EXPECT_EQ(song->patternCount, 256);
    EXPECT_EQ(song->instrumentCount, 0x7FFF);
    expectTrustworthy(song.get());
}

}  // namespace
