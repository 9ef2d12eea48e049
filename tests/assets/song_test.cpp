// The committed song is what the composer writes, and its header has the shape
// that the intro's scene follows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/assets/bitmap_file.h"

namespace {

std::vector<uint8_t> committedSong() { return readWholeFile(std::string(ASSETS_DIR) + "/music/frostlumen.xm"); }

TEST(Song, CommittedFileIsWhatTheComposerWrites) {
    std::vector<uint8_t> made = generatedBytes(COMPOSE, "song.xm");
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == committedSong()) << "assets/music/frostlumen.xm differs: regenerate it";
    EXPECT_TRUE(made == generatedBytes(COMPOSE, "song.xm")) << "the composer is not repeatable";
}

TEST(Song, HeaderHasTheShapeTheSceneFollows) {
    std::vector<uint8_t> song = committedSong();
    ASSERT_GT(song.size(), 336u);
    EXPECT_EQ(std::string(song.begin(), song.begin() + 17), "Extended Module: ");
    struct Field {
        size_t offset;
        uint32_t value;
        const char* name;
    };
    const Field fields[] = {{64, 14, "song length"}, {66, 0, "restart position"}, {68, 18, "channels"},
                            {70, 11, "patterns"},    {72, 26, "instruments"},     {74, 1, "linear table"},
                            {76, 3, "speed"},        {78, 149, "tempo"}};
    for (const Field& field : fields) EXPECT_EQ(littleValue(song, field.offset, 2), field.value) << field.name;
    EXPECT_LE(song.size(), 96u * 1024) << "the song should stay small";
}

// Pattern rows from the pattern headers: ten of 128 rows and a 64-row one, last in the order table.
TEST(Song, PatternsAreTenOf128RowsAndTheTurnaroundOf64) {
    std::vector<uint8_t> song = committedSong();
    ASSERT_GT(song.size(), 336u);
    size_t offset = 60 + littleValue(song, 60, 4);
    int long128 = 0, short64 = -1;
    for (int p = 0; p < 11; p++) {
        uint32_t headerLength = littleValue(song, offset, 4), rows = littleValue(song, offset + 5, 2);
        if (rows == 128) long128++;
        if (rows == 64) short64 = p;
        offset += headerLength + littleValue(song, offset + 7, 2);
        ASSERT_LE(offset, song.size());
    }
    EXPECT_EQ(long128, 10);
    ASSERT_GE(short64, 0);
    EXPECT_EQ(song[80 + 13], short64) << "the 64-row pattern closes the order table";
    for (int order = 0; order < 13; order++) EXPECT_NE(song[80 + order], short64) << "order " << order;
}

// The output of a command, or empty when it cannot run.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// The number after a label in a player's report, -1 when the label is missing.
int countAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    at += label.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '.' || text[at] == ':')) at++;
    return std::atoi(text.c_str() + at);
}

// Two general-purpose players read the committed song with the counts the scene follows.
// (libxmp keeps one blank pattern beyond the module's own, so its pattern count is not compared.)
TEST(Song, OtherPlayersLoadItWithTheSameCounts) {
    std::string path = std::string(ASSETS_DIR) + "/music/frostlumen.xm";
    std::string openmpt = commandOutput("openmpt123 --info '" + path + "' 2>&1");
    std::string xmp = commandOutput("xmp --load-only -v '" + path + "' 2>&1");
    ASSERT_NE(openmpt.find("Orders"), std::string::npos) << "openmpt123 missing? " << openmpt;
    ASSERT_NE(xmp.find("Module length"), std::string::npos) << "xmp missing? " << xmp;
    EXPECT_EQ(countAfter(openmpt, "Orders"), 14);
    EXPECT_EQ(countAfter(openmpt, "Patterns"), 11);
    EXPECT_EQ(countAfter(openmpt, "Instruments"), 26);
    EXPECT_EQ(countAfter(openmpt, "Samples"), 26);
    EXPECT_EQ(countAfter(openmpt, "Channels"), 18);
    EXPECT_EQ(countAfter(xmp, "Module length"), 14);
    EXPECT_EQ(countAfter(xmp, "Instruments  "), 26);
    EXPECT_EQ(countAfter(xmp, "Samples  "), 26);
    EXPECT_EQ(countAfter(xmp, "Channels  "), 18);
}

}  // namespace
