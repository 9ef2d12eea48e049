// The XM writer: byte layout of the parts that loaders depend on, and acceptance
// of written files by two independent XM players (when they are installed).
#include "assets/xmwriter/xmwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <string>

namespace {

// Reads four bytes, lowest first; at + 3 must lie inside f. The top byte is widened to unsigned
// before the shift, because as an int a value from 0x80 up would run into the sign bit.
uint32_t u32At(const std::vector<uint8_t>& f, size_t at) {
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}
uint16_t u16At(const std::vector<uint8_t>& f, size_t at) { return static_cast<uint16_t>(f[at] | f[at + 1] << 8); }

// A module with something in every part: two patterns, an enveloped looping
// 16-bit instrument, an 8-bit one and one without samples.
XmModule richModule() {
    XmModule m = makeModule(6);
    m.orders = {0, 1, 0};
    m.speed = 3;
    m.bpm = 149;
    addPattern(m, 64);
    addPattern(m, 32);
    // The indexes are pattern, row and channel. The three cells cover a full note, a lone key-off
    // (97), and the last row and channel of the second pattern.
    cell(m, 0, 0, 0) = {49, 1, 0x40, 0x0C, 0x20};
    cell(m, 0, 4, 3) = {97, 0, 0, 0, 0};
    cell(m, 1, 31, 5) = {0, 2, 0, 0x0F, 0x06};
    std::vector<int16_t> wave;
    // A sawtooth with a period of 50 frames, from -25000 to 24000. The loop below covers frames 50
    // to 199, three whole periods, so it joins without a jump.
    for (int i = 0; i < 200; i++) wave.push_back(static_cast<int16_t>((i % 50) * 1000 - 25000));
    int lead = addInstrument(m, makeSample16(wave, XmLoop::Forward, 50, 150));
    // addInstrument returns the instrument's number as cells use it, counted from 1, so its place
    // in the vector is one less.
    setEnvelope(m.instruments[lead - 1].volumeEnvelope, {{0, 64}, {10, 32}, {40, 0}});
    m.instruments[lead - 1].fadeout = 512;
    addInstrument(m, makeSample8({0, 10, 20, 30, -40, -128, 127}, XmLoop::PingPong, 2, 4));
    addInstrument(m);
    return m;
}

TEST(XmWriter, HeaderFieldsAndLayout) {
    XmModule m = richModule();
    XmLayout layout;
    std::vector<uint8_t> f = writeXm(m, &layout);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 17), "Extended Module: ");
    EXPECT_EQ(f[37], 0x1A);
    EXPECT_EQ(u16At(f, 58), 0x0104);
    // The size counts from its own field at offset 60: 60 + 276 = 336, which is where the first
    // pattern header must start.
    EXPECT_EQ(u32At(f, XmHeaderSizeOffset), 276u);
    EXPECT_EQ(u16At(f, XmSongLengthOffset), 3);
    EXPECT_EQ(u16At(f, XmChannelsOffset), 6);
    EXPECT_EQ(u16At(f, XmPatternCountOffset), 2);
    EXPECT_EQ(u16At(f, XmInstrumentCountOffset), 3);
    EXPECT_EQ(u16At(f, XmSpeedOffset), 3);
    EXPECT_EQ(u16At(f, XmBpmOffset), 149);
    EXPECT_EQ(f[XmOrderTableOffset + 1], 1);
    ASSERT_EQ(layout.patternHeaders.size(), 2u);
    EXPECT_EQ(layout.patternHeaders[0], 336u);
    EXPECT_EQ(u32At(f, 336), 9u);
    EXPECT_EQ(u16At(f, 336 + 5), 64);
    ASSERT_EQ(layout.instrumentHeaders.size(), 3u);
    size_t first = layout.instrumentHeaders[0];
    // With samples the instrument header takes 263 bytes and the sample headers follow directly.
    // Without samples it stops after 29, as the third instrument shows below.
    EXPECT_EQ(u32At(f, first), 263u);
    EXPECT_EQ(u16At(f, first + 27), 1);
    EXPECT_EQ(u32At(f, first + 29), 40u);
    EXPECT_EQ(layout.sampleHeaders[0][0], first + 263);
    EXPECT_EQ(u32At(f, first + 263), 400u);      // 200 16-bit frames in bytes
    EXPECT_EQ(u32At(f, first + 263 + 4), 100u);  // loop start in bytes
    EXPECT_EQ(f[first + 263 + 14], 0x11);        // forward loop, 16-bit
    EXPECT_EQ(u32At(f, layout.instrumentHeaders[2]), 29u);
    EXPECT_EQ(layout.end, f.size());
    // The last instrument has no samples, so its short header is also the end of the file.
    EXPECT_EQ(layout.instrumentHeaders[2] + 29, f.size());
}

struct PackCase {
    const char* name;
    XmCell cell;
    XmPacking packing;
    std::vector<uint8_t> bytes;  // the data of a 1-row, 1-channel pattern
};

// A packed cell starts with 0x80 plus one bit for each field that follows: note 1, instrument 2,
// volume 4, effect 8, parameter 16. Volume and parameter give 0x80 + 4 + 16 = 0x94. With all five
// present the flag byte would only add to the size, so the usual packing leaves it out.
TEST(XmWriter, PacksCells) {
    const PackCase cases[] = {
        {"note only", {49, 0, 0, 0, 0}, XmPacking::Usual, {0x81, 49}},
        {"volume and parameter", {0, 0, 0x30, 0, 7}, XmPacking::Usual, {0x94, 0x30, 7}},
        {"all present is plain", {1, 2, 3, 4, 5}, XmPacking::Usual, {1, 2, 3, 4, 5}},
        {"empty cell flagged", {}, XmPacking::AllFlagged, {0x80}},
        {"all present flagged", {1, 2, 3, 4, 5}, XmPacking::AllFlagged, {0x9F, 1, 2, 3, 4, 5}},
        {"plain empty", {}, XmPacking::Plain, {0, 0, 0, 0, 0}},
    };
    for (const PackCase& c : cases) {
        XmModule m = makeModule(1);
        addPattern(m, 1);
        cell(m, 0, 0, 0) = c.cell;
        m.patterns[0].packing = c.packing;
        std::vector<uint8_t> f = writeXm(m);
        // The module has no instruments, so what follows the 336-byte file header and the 9-byte
        // pattern header is cell data alone.
        std::vector<uint8_t> data(f.begin() + 336 + 9, f.end());
        EXPECT_EQ(data, c.bytes) << c.name;
        EXPECT_EQ(u16At(f, 336 + 7), c.bytes.size()) << c.name;
    }
}

// 128 rows of 8 empty cells would take 1024 flag bytes; the writer stores none, and the zero size
// stands for the empty pattern.
TEST(XmWriter, EmptyPatternHasPackedSizeZero) {
    XmModule m = makeModule(8);
    addPattern(m, 128);
    std::vector<uint8_t> f = writeXm(m);
    EXPECT_EQ(f.size(), 336u + 9u);
    EXPECT_EQ(u16At(f, 336 + 7), 0);
}

// Each stored value is the difference from the frame before, starting from 0 and wrapping at the
// sample's width. In 8 bits 2 to 0 gives -2, stored as 0xFE, and -128 to 127 gives 255, stored as
// 0xFF; a reader adding that as -1 wraps back to 127.
TEST(XmWriter, DeltaEncodesSamples) {
    XmModule m = makeModule(1);
    addInstrument(m, makeSample8({1, 2, 0, -128, 127}));
    addInstrument(m, makeSample16({256, 512, 0, -32768, 32767}));
    XmLayout layout;
    std::vector<uint8_t> f = writeXm(m, &layout);
    size_t a = layout.sampleData[0][0];
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + a, f.begin() + a + 5), (std::vector<uint8_t>{1, 1, 0xFE, 0x80, 0xFF}));
    size_t b = layout.sampleData[1][0];
    EXPECT_EQ(u16At(f, b), 256);
    EXPECT_EQ(u16At(f, b + 2), 256);
    EXPECT_EQ(u16At(f, b + 4), 0xFE00);
    EXPECT_EQ(u16At(f, b + 6), 0x8000);
    EXPECT_EQ(u16At(f, b + 8), 0xFFFF);
    EXPECT_EQ(b + 10, f.size());
}

// The override fields reach the file as given, even where they contradict the content: 300
// patterns are declared with none added, and 17 samples where there is one. This is how loader
// tests get headers that lie.
TEST(XmWriter, OverridesAndPatches) {
    XmModule m = makeModule(2);
    m.headerSize = 1000;
    m.patternCountField = 300;
    addInstrument(m, makeSample8({1, 2, 3}));
    m.instruments[0].sampleCountField = 17;
    XmLayout layout;
    std::vector<uint8_t> f = writeXm(m, &layout);
    EXPECT_EQ(u32At(f, XmHeaderSizeOffset), 1000u);
    EXPECT_EQ(u16At(f, XmPatternCountOffset), 300);
    EXPECT_EQ(u16At(f, layout.instrumentHeaders[0] + 27), 17);
    patchU32(f, XmHeaderSizeOffset, 0xFFFFFFFF);
    EXPECT_EQ(u32At(f, XmHeaderSizeOffset), 0xFFFFFFFFu);
    // The blob is the file behind a four-byte length, lowest byte first.
    std::vector<uint8_t> blob = wrapBlob(f);
    EXPECT_EQ(u32At(blob, 0), f.size());
    EXPECT_EQ(blob.size(), f.size() + 4);
}

// Runs a command and returns its standard output (empty when it cannot run).
std::string run(const std::string& command) {
    std::string text;
    // Error output is merged in, so what a tool complains about shows up in the failure messages
    // that print the text.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    return text;
}

// The shell's command -v prints the path or name it would run, which contains the tool's name, and
// prints nothing when it finds none.
bool installed(const char* tool) { return run(std::string("command -v ") + tool).find(tool) != std::string::npos; }

// The integer after the first occurrence of label (skipping dots, colons, blanks).
long fieldAfter(const std::string& text, const std::string& label) {
    // The first match counts, wherever it stands in the text. A missing label gives -1, which no
    // expected count equals; a label without a number after it gives 0.
    size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    at += label.size();
    while (at < text.size() && (text[at] == '.' || text[at] == ':' || text[at] == ' ')) at++;
    return std::strtol(text.c_str() + at, nullptr, 10);
}

// The rich module written to a file of this test's own: the readers' tests run
// in parallel processes (and in more than one build at a time), so a shared
// name would let one test rewrite the file while another's reader reads it.
std::string writtenFile() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string path = testing::TempDir() + "frostlumen_writer_check_" + test->name() + "_" +
                       std::to_string(static_cast<long>(getpid())) + ".xm";
    // An ASSERT cannot be used here, since it returns without a value. The caller removes the
    // file.
    EXPECT_TRUE(saveFile(path, writeXm(richModule())));
    return path;
}

TEST(XmWriter, OpenMptReadsTheCounts) {
    if (!installed("openmpt123")) GTEST_SKIP() << "openmpt123 not installed";
    std::string path = writtenFile();
    std::string info = run("openmpt123 --info " + path);
    // Removed before the checks, so the file is gone whatever they find.
    std::remove(path.c_str());
    EXPECT_NE(info.find("Type.......: xm"), std::string::npos) << info;
    EXPECT_EQ(fieldAfter(info, "Channels"), 6) << info;
    // Orders count the entries of {0, 1, 0}, so they come to 3 while only 2 patterns exist.
    EXPECT_EQ(fieldAfter(info, "Orders"), 3) << info;
    EXPECT_EQ(fieldAfter(info, "Patterns"), 2) << info;
    EXPECT_EQ(fieldAfter(info, "Instruments"), 3) << info;
    // The third instrument has no samples, which leaves one each from the first two.
    EXPECT_EQ(fieldAfter(info, "Samples"), 2) << info;
}

TEST(XmWriter, LibXmpReadsTheCounts) {
    if (!installed("xmp")) GTEST_SKIP() << "xmp not installed";
    std::string path = writtenFile();
    std::string info = run("xmp --load-only --nocmd --norc -q -v " + path);
    std::remove(path.c_str());
    EXPECT_NE(info.find("XM"), std::string::npos) << info;
    EXPECT_EQ(fieldAfter(info, "Module length"), 3) << info;
    EXPECT_EQ(fieldAfter(info, "Channels"), 6) << info;
    // libxmp appends one blank pattern of its own to every XM module.
    EXPECT_EQ(fieldAfter(info, "Patterns"), 3) << info;
    EXPECT_EQ(fieldAfter(info, "Instruments"), 3) << info;
    EXPECT_EQ(fieldAfter(info, "Samples"), 2) << info;
}

}  // namespace
