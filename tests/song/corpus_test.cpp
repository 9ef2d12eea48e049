// Every real module of the corpus loads, and the song's counts match what a
// separate walk over the file's headers finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/corpus/corpus.h"
#include "tests/song/support.h"

namespace {

// Reads a little-endian value, or 0 when fewer than four bytes are left. The top byte is made
// unsigned before the shift because a byte of 0x80 or more shifted by 24 does not fit a signed
// int; the lower three fit.
uint32_t u32At(const std::vector<uint8_t>& f, size_t at) {
    if (at + 4 > f.size()) return 0;
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}
// Two bytes, low one first: 0x40 0x01 reads as 320. Past the end the result is 0, as in u32At.
uint16_t u16At(const std::vector<uint8_t>& f, size_t at) {
    return at + 2 > f.size() ? 0 : static_cast<uint16_t>(f[at] | f[at + 1] << 8);
}

// The fields hold what the file declares, before any of the loader's corrections. A pattern of 0
// rows stays 0 here, and the tests convert it where they compare.
struct HeaderWalk {
    uint16_t songLength, channels, patterns, instruments;
    std::vector<uint16_t> rows;
    std::vector<std::vector<uint32_t>> sampleFrames;  // per instrument
};

// Walks the headers the way the format describes them, trusting every length
// field (pattern header length, packed size, sample header size).
HeaderWalk walk(const std::vector<uint8_t>& f) {
    // The braces fill the fields in declaration order. The jump from offset 64 to 68 passes over a
    // header word that the walk does not need.
    HeaderWalk w{u16At(f, 64), u16At(f, 68), u16At(f, 70), u16At(f, 72), {}, {}};
    // The header size counts from its own field at offset 60, so a size of 276 puts the first
    // pattern header at 336.
    size_t at = 60 + u32At(f, 60);
    for (int p = 0; p < w.patterns; p++) {
        w.rows.push_back(u16At(f, at + 5));
        // Both lengths are read from the current header before at moves. Together they skip the
        // header and its packed cells without unpacking them.
        at += u32At(f, at) + u16At(f, at + 7);
    }
    for (int i = 0; i < w.instruments; i++) {
        uint16_t samples = u16At(f, at + 27);
        // The sample header size is read only when there are samples, since the header of an
        // instrument without samples may end before that field. It must also be read before at
        // leaves the instrument header.
        uint32_t sampleHeader = samples ? u32At(f, at + 29) : 0;
        at += u32At(f, at);
        std::vector<uint32_t> frames;
        size_t data = 0;
        for (int j = 0; j < samples; j++) {
            uint32_t bytes = u32At(f, at + j * sampleHeader);
            // All sample headers of an instrument come before the data of its first sample, so the
            // data sizes are only summed here and skipped together after the loop.
            data += bytes;
            // Sample lengths are in bytes in the file and in frames in the song. Bit 0x10 marks
            // 16-bit data, where 10 bytes are 5 frames.
            frames.push_back(f[at + j * sampleHeader + 14] & 0x10 ? bytes / 2 : bytes);
        }
        at += samples * sampleHeader + data;
        w.sampleFrames.push_back(frames);
    }
    return w;
}

std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const std::string& path : corpusPaths()) files.push_back(path);
    return files;
}

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
// cannot be opened gives an empty vector and no error.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Corpus, EveryModuleLoadsWithItsCounts) {
    std::vector<std::filesystem::path> files = corpusFiles();
    // Without a minimum, a missing corpus would leave the loop empty and the test would pass with
    // nothing checked.
    ASSERT_GE(files.size(), 10u);
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::vector<uint8_t> file = readFile(path);
        HeaderWalk w = walk(file);
        SongPtr song = loadBytes(file);
        ASSERT_TRUE(song);
        expectTrustworthy(song.get());
        EXPECT_EQ(song->songLength, w.songLength);
        EXPECT_EQ(song->channelCount, w.channels);
        // Orders may name patterns that the file does not contain. With 4 patterns in the header
        // and an order naming pattern 5, the song holds 6, so the larger of the two counts is
        // expected.
        EXPECT_EQ(song->patternCount, std::max<int32_t>(w.patterns, song->usedPatternCount));
        for (int p = 0; p < w.patterns; p++)
            EXPECT_EQ(song->patterns[p].rowCount, w.rows[p] ? w.rows[p] : 64) << "pattern " << p;
        ASSERT_EQ(song->instrumentCount, w.instruments);
        for (int i = 0; i < w.instruments; i++) {
            // A wrong count has to stop the test here, because the loop below uses the walk's
            // count to index the song's samples.
            ASSERT_EQ(song->instruments[i].sampleCount, static_cast<int32_t>(w.sampleFrames[i].size()))
                << "instrument " << i;
            for (size_t j = 0; j < w.sampleFrames[i].size(); j++)
                EXPECT_EQ(song->instruments[i].samples[j]->length, w.sampleFrames[i][j]) << i << "/" << j;
        }
    }
}

// No real module reads as cut in either profile: the loader's report finds
// every pattern, instrument and sample the headers declare.
TEST(Corpus, EveryModuleIsReportedWhole) {
    for (const std::filesystem::path& path : corpusFiles()) {
        std::vector<uint8_t> blob = wrapBlob(readFile(path));
        HeaderWalk w = walk(readFile(path));
        int32_t samples = 0;
        for (const auto& frames : w.sampleFrames) samples += static_cast<int32_t>(frames.size());
        // Both profiles load the same blob, so a difference between them cannot come from the
        // input.
        for (uint8_t profile : {IntroProfile, Ft2Profile}) {
            SCOPED_TRACE(path.filename().string() + (profile == Ft2Profile ? " (ft2)" : " (intro)"));
            LoadReport report;
            Song* song = loadSongReporting(blob.data(), nullptr, profile, &report);
            ASSERT_TRUE(song);
            // The song is a raw pointer here, so it is released by hand. The report is a local
            // struct of its own and can still be read afterwards.
            releaseSong(song);
            EXPECT_GE(report.fileBytes, report.headerBytes);
            EXPECT_EQ(report.patterns, w.patterns);
            EXPECT_EQ(report.wholePatterns, w.patterns);
            EXPECT_EQ(report.wholeInstruments, w.instruments);
            EXPECT_EQ(report.samples, samples);
            EXPECT_EQ(report.wholeSamples, samples);
        }
    }
}

XmEnvelope envelopeOf(const EnvelopePoint* points, uint8_t count, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd,
                      uint8_t type) {
    XmEnvelope e;
    // All 12 points are copied whatever the count is, so points must refer to a full array. The
    // unused points then also match when the instruments are compared as bytes.
    for (int p = 0; p < 12; p++) e.points[p] = {points[p].x, points[p].y};
    e.pointCount = count;
    e.sustainPoint = sustain;
    e.loopStart = loopStart;
    e.loopEnd = loopEnd;
    e.type = type;
    return e;
}

XmSample sampleOf(const Sample& s) {
    XmLoop loop = s.loopType == ForwardLoop    ? XmLoop::Forward
                  : s.loopType == PingPongLoop ? XmLoop::PingPong
                                               : XmLoop::None;
    // Loaded frames are 16 bits wide whatever the file had, so each sample is written back as
    // 16-bit. Length and loop are in frames, and the extra frames behind the end are left out.
    XmSample x = makeSample16(std::vector<int16_t>(s.data, s.data + s.length), loop, s.loopStart, s.loopLength);
    x.volume = s.volume;
    x.finetune = s.finetune;
    x.panning = static_cast<uint8_t>(s.panning);
    x.relativeNote = s.relativeNote;
    return x;
}

// The module that the writer makes from a loaded song.
XmModule moduleOf(const Song* song) {
    XmModule m = makeModule(song->channelCount);
    // All 256 entries are written, and the song length is set apart from them, so entries beyond
    // the length survive the round trip too.
    m.orders.assign(song->orderTable, song->orderTable + 256);
    m.songLengthField = song->songLength;
    m.restartPosition = static_cast<uint16_t>(song->restartPosition);
    m.flags = song->flags;
    m.speed = static_cast<uint16_t>(song->defaultSpeed);
    m.bpm = static_cast<uint16_t>(song->defaultBpm);
    for (int p = 0; p < song->patternCount; p++) {
        addPattern(m, song->patterns[p].rowCount);
        for (int c = 0; c < song->patterns[p].rowCount * song->channelCount; c++) {
            const Cell& s = song->patterns[p].cells[c];
            // The song holds a key-off as 255 and the file as 97, so the note is turned back
            // before writing.
            m.patterns[p].cells[c] = {static_cast<uint8_t>(s.note == 255 ? 97 : s.note), s.instrument, s.volume,
                                      s.effect, s.effectParam};
        }
    }
    for (int i = 0; i < song->instrumentCount; i++) {
        const Instrument& in = song->instruments[i];
        std::vector<XmSample> samples;
        for (int j = 0; j < in.sampleCount; j++) samples.push_back(sampleOf(*in.samples[j]));
        // addInstrument returns a number that starts at 1, as cells use it, while the vector index
        // starts at 0.
        XmInstrument& x = m.instruments[addInstrument(m, samples) - 1];
        std::copy(in.sampleMap, in.sampleMap + 96, x.sampleMap);
        x.volumeEnvelope = envelopeOf(in.volumeEnvelope, in.volumePointCount, in.volumeSustainPoint, in.volumeLoopStart,
                                      in.volumeLoopEnd, in.volumeType);
        x.panningEnvelope = envelopeOf(in.panningEnvelope, in.panningPointCount, in.panningSustainPoint,
                                       in.panningLoopStart, in.panningLoopEnd, in.panningType);
        x.vibratoType = in.vibratoType;
        x.vibratoSweep = in.vibratoSweep;
        x.vibratoDepth = in.vibratoDepth;
        x.vibratoRate = in.vibratoRate;
        // The loaded fadeout is twice the file's value: 128 in the file is 256 in the song and
        // must be written as 128 again.
        x.fadeout = static_cast<uint16_t>(in.fadeout / 2);
    }
    return m;
}

void expectSameSamples(const Instrument& a, const Instrument& b) {
    ASSERT_EQ(a.sampleCount, b.sampleCount);
    for (int j = 0; j < a.sampleCount; j++) {
        const Sample& x = *a.samples[j];
        const Sample& y = *b.samples[j];
        EXPECT_EQ(x.length, y.length);
        EXPECT_EQ(x.loopStart, y.loopStart);
        EXPECT_EQ(x.loopLength, y.loopLength);
        EXPECT_EQ(x.loopType, y.loopType);
        EXPECT_EQ(x.volume, y.volume);
        EXPECT_EQ(x.finetune, y.finetune);
        EXPECT_EQ(x.panning, y.panning);
        EXPECT_EQ(x.relativeNote, y.relativeNote);
        if (x.length) {
            // The comparison takes in 8 frames beyond the length, which the loader fills itself,
            // for instance with the frames that follow a loop's end. Empty samples are left out by
            // the test above.
            EXPECT_EQ(0, std::memcmp(x.data, y.data, (x.length + 8) * sizeof(int16_t)));
        }
    }
}

// Everything but the sample pointers, compared as bytes.
void expectSameInstrument(const Instrument& a, const Instrument& b) {
    Instrument x = a, y = b;
    // Two loads hold their samples at different addresses, so the pointers are cleared in local
    // copies before the byte comparison. The originals keep theirs for expectSameSamples.
    for (int j = 0; j < MaxSamplesPerInstrument; j++) x.samples[j] = y.samples[j] = nullptr;
    EXPECT_EQ(0, std::memcmp(&x, &y, sizeof x));
    expectSameSamples(a, b);
}

void expectSameSong(const Song* a, const Song* b) {
    EXPECT_EQ(a->songLength, b->songLength);
    EXPECT_EQ(a->restartPosition, b->restartPosition);
    EXPECT_EQ(a->channelCount, b->channelCount);
    EXPECT_EQ(a->usedPatternCount, b->usedPatternCount);
    EXPECT_EQ(a->patternCount, b->patternCount);
    EXPECT_EQ(a->flags, b->flags);
    EXPECT_EQ(a->defaultSpeed, b->defaultSpeed);
    EXPECT_EQ(a->defaultBpm, b->defaultBpm);
    EXPECT_EQ(0, std::memcmp(a->orderTable, b->orderTable, 256));
    for (int p = 0; p < a->patternCount; p++) {
        // The row count sets the size of the memory comparison below, so a mismatch must end the
        // function before the cells are read.
        ASSERT_EQ(a->patterns[p].rowCount, b->patterns[p].rowCount);
        EXPECT_EQ(0, std::memcmp(a->patterns[p].cells, b->patterns[p].cells,
                                 a->patterns[p].rowCount * a->channelCount * sizeof(Cell)))
            << "pattern " << p;
    }
    ASSERT_EQ(a->instrumentCount, b->instrumentCount);
    for (int i = 0; i < a->instrumentCount; i++) {
        SCOPED_TRACE(testing::Message() << "instrument " << i);
        expectSameInstrument(a->instruments[i], b->instruments[i]);
    }
}

// Every corpus module, rebuilt with the writer from its loaded song, loads into
// the same song: the writer and the loader agree on real data.
TEST(Corpus, RewrittenModulesLoadTheSame) {
    for (const std::filesystem::path& path : corpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        SongPtr song = loadBytes(readFile(path));
        ASSERT_TRUE(song);
        // The second song has been through moduleOf, the writer and the loader. A value that any
        // of these steps changes shows as a difference from the first song.
        SongPtr again = loadModule(moduleOf(song.get()));
        ASSERT_TRUE(again);
        expectSameSong(song.get(), again.get());
    }
}

}  // namespace
