// frostlumen-render as a process: one pass of a song (with pattern loops and a
// jump back), a length in seconds, the row listing, the WAV header, and its
// errors and exit codes.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tools/xmwriter/xmwriter.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

class RenderTool : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("frostlumen-render-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ToolRun run(const std::string& arguments) {
        std::string command = std::string(FROSTLUMEN_RENDER) + " " + arguments + " >" + (dir / "out").string() +
                              " 2>" + (dir / "err").string();
        int status = std::system(command.c_str());
        return ToolRun{WEXITSTATUS(status), read(dir / "out"), read(dir / "err")};
    }

    std::string save(const std::string& name, const XmModule& module) {
        fs::path path = dir / name;
        saveFile(path.string(), writeXm(module));
        return path.string();
    }
};

uint32_t u32(const std::string& bytes, size_t at) {
    return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Speed 1: a row is one 882-frame tick. Patterns of 4 rows.
XmModule songOf(std::vector<uint8_t> orders, int patterns) {
    XmModule module = makeModule(1);
    module.speed = 1;
    module.orders = orders;
    for (int i = 0; i < patterns; i++) addPattern(module, 4);
    addInstrument(module, makeSample8(std::vector<int16_t>(100, 50), XmLoop::Forward, 0, 100));
    cell(module, 0, 0, 0).note = 49;
    cell(module, 0, 0, 0).instrument = 1;
    return module;
}

std::string rowsOf(std::initializer_list<std::pair<int, int>> positions) {
    std::string text;
    int frame = 0;
    for (auto [order, row] : positions) {
        text += std::to_string(frame) + " " + std::to_string(order) + " " + std::to_string(row) + "\n";
        frame += 882;
    }
    return text;
}

TEST_F(RenderTool, OnePassEndsWhereTheSongWrapsAround) {
    std::string module = save("wrap.xm", songOf({0, 1}, 2));
    ToolRun r = run(module + " -o " + (dir / "wrap.wav").string() + " --rows");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, rowsOf({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}));
    std::string wav = read(dir / "wrap.wav");
    ASSERT_EQ(wav.size(), 44u + 8 * 882 * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 20), 0x00020001u);  // PCM, 2 channels
    EXPECT_EQ(u32(wav, 24), 44100u);
    EXPECT_EQ(u32(wav, 28), 44100u * 4);
    EXPECT_EQ(u32(wav, 32), 0x00100004u);  // 4 bytes per frame, 16 bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 8u * 882 * 4);
    EXPECT_NE(wav.substr(44).find_first_not_of('\0'), std::string::npos) << "the note sounds";
}

// E60 / E62 repeat rows 0 and 1 three times: revisited rows of a pattern loop
// do not end the pass.
TEST_F(RenderTool, PatternLoopsDoNotEndThePass) {
    XmModule song = songOf({0}, 1);
    cell(song, 0, 0, 0).effect = 0x0E;
    cell(song, 0, 0, 0).effectParam = 0x60;
    cell(song, 0, 1, 0).effect = 0x0E;
    cell(song, 0, 1, 0).effectParam = 0x62;
    ToolRun r = run(save("loop.xm", song) + " -o " + (dir / "loop.wav").string() + " --rows");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, rowsOf({{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

// A position jump back to order 1 ends the pass at the jump's target.
TEST_F(RenderTool, AJumpBackEndsThePass) {
    XmModule song = songOf({0, 1, 2}, 3);
    cell(song, 2, 1, 0).effect = 0x0B;
    cell(song, 2, 1, 0).effectParam = 1;
    ToolRun r = run(save("jump.xm", song) + " --rows -o " + (dir / "jump.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, rowsOf({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}}));
    EXPECT_EQ(read(dir / "jump.wav").size(), 44u + 10 * 882 * 4);
}

TEST_F(RenderTool, SecondsSetTheLengthAndTheDefaultNameFollowsTheModule) {
    std::string module = save("short.song.xm", songOf({0, 1}, 2));
    ToolRun r = run(module + " --seconds 0.5");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(read(dir / "short.song.wav").size(), 44u + 22050 * 4);
}

struct ErrorCase {
    const char* name;
    std::string arguments;
    int code;
};

TEST_F(RenderTool, ErrorsGiveOneLineAndTheirExitCode) {
    std::ofstream(dir / "text.xm") << "This is not a module, only some text.\n";
    XmModule tooMany = songOf({0}, 1);
    tooMany.instruments[0].sampleCountField = 17;
    std::string rejected = save("rejected.xm", tooMany);
    std::string good = save("good.xm", songOf({0}, 1));
    const ErrorCase cases[] = {
        {"missing file", (dir / "none.xm").string(), 1},
        {"a directory", dir.string(), 1},
        {"not an XM module", (dir / "text.xm").string(), 2},
        {"rejected by the loader", rejected, 2},
        {"unwritable output", good + " -o " + (dir / "no" / "such" / "x.wav").string(), 1},
        {"bad seconds", good + " --seconds -3", 1},
        {"unknown option", good + " --loud", 1},
        {"two modules", good + " " + good, 1},
    };
    for (const ErrorCase& c : cases) {
        ToolRun r = run(c.arguments);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        ASSERT_FALSE(r.err.empty()) << c.name;
        EXPECT_EQ(r.err.rfind("frostlumen-render: ", 0), 0u) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line, not " << r.err;
    }
}

}  // namespace
