// frostlumen-render as a process: one pass of a song (with pattern loops, a
// jump back and long patterns), a length in seconds, passes, rates, the row
// listing, the WAV header on files, streams and failing writes, the files it
// refuses to overwrite, --info, --version, progress on a terminal, and its
// errors and exit codes.
#include <gtest/gtest.h>
#include <pty.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>
#include "assets/xmwriter/xmwriter.h"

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

    ToolRun run(const std::string& arguments) { return shell(tool() + " " + arguments); }

    // Runs a shell command line with its standard output and error captured.
    ToolRun shell(const std::string& line) {
        std::string command = "{ " + line + "; } >" + (dir / "out").string() + " 2>" + (dir / "err").string();
        int status = std::system(command.c_str());
        return ToolRun{WEXITSTATUS(status), read(dir / "out"), read(dir / "err")};
    }

    static std::string tool() { return FROSTLUMEN_RENDER; }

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
XmModule songOf(std::vector<uint8_t> orders, int patterns, int channels = 1) {
    XmModule module = makeModule(channels);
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
    cell(song, 0, 0, 0).effect = EffectExtended;
    cell(song, 0, 0, 0).effectParam = 0x60;
    cell(song, 0, 1, 0).effect = EffectExtended;
    cell(song, 0, 1, 0).effectParam = 0x62;
    ToolRun r = run(save("loop.xm", song) + " -o " + (dir / "loop.wav").string() + " --rows");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, rowsOf({{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

// Loops that FT2 plays for ever. An endless loop (E60, E61, E61: rows 1 to 3
// again and again) and a loop count that a break in the same row cuts short
// (the count lives on in FT2, so the next time round the loop does not jump).
// The intro ends the pass at the first row played again outside a repeating
// loop; the FT2 profile where the order, row and every loop count come back.
TEST_F(RenderTool, PassEndsOfLoopsThatFt2PlaysForEver) {
    XmModule endless = songOf({0}, 1);
    cell(endless, 0, 1, 0) = {0, 0, 0, EffectExtended, 0x60};
    cell(endless, 0, 2, 0) = {0, 0, 0, EffectExtended, 0x61};
    cell(endless, 0, 3, 0) = {0, 0, 0, EffectExtended, 0x61};
    XmModule cutShort = songOf({0, 1}, 2, 2);
    cell(cutShort, 0, 1, 0) = {0, 0, 0, EffectExtended, 0x60};
    cell(cutShort, 0, 2, 0) = {0, 0, 0, EffectExtended, 0x61};
    cell(cutShort, 0, 2, 1) = {0, 0, 0, EffectPatternBreak, 0};
    struct Case {
        const char* name;
        const XmModule& module;
        std::string intro;
        std::string ft2;
    } cases[] = {
        {"endless", endless, rowsOf({{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 1}, {0, 2}}),
         rowsOf({{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}})},
        {"cut short", cutShort,
         rowsOf({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 0}, {0, 1}, {0, 2}}),
         rowsOf({{0, 0},
                 {0, 1},
                 {0, 2},
                 {1, 0},
                 {1, 1},
                 {1, 2},
                 {1, 3},
                 {0, 0},
                 {0, 1},
                 {0, 2},
                 {1, 0},
                 {1, 1},
                 {1, 2},
                 {1, 3}})},
    };
    for (const Case& c : cases) {
        std::string module = save("loops.xm", c.module) + " --rows -o " + (dir / "loops.wav").string() + " --force";
        ToolRun intro = run(module);
        ToolRun ft2 = run(module + " --profile ft2");
        ASSERT_EQ(intro.code, 0) << intro.err;
        ASSERT_EQ(ft2.code, 0) << ft2.err;
        EXPECT_EQ(intro.out, c.intro) << c.name;
        EXPECT_EQ(ft2.out, c.ft2) << c.name;
    }
}

// A position jump back to order 1 ends the pass at the jump's target.
TEST_F(RenderTool, AJumpBackEndsThePass) {
    XmModule song = songOf({0, 1, 2}, 3);
    cell(song, 2, 1, 0).effect = EffectPositionJump;
    cell(song, 2, 1, 0).effectParam = 1;
    ToolRun r = run(save("jump.xm", song) + " --rows -o " + (dir / "jump.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, rowsOf({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}}));
    EXPECT_EQ(read(dir / "jump.wav").size(), 44u + 10 * 882 * 4);
}

// D05 in a 4-row pattern names a row past the end of the next pattern: row 0
// plays, and the listing and the pass end name row 0, in both profiles. The
// jump back to order 1 then ends the pass at the row the break led to.
TEST_F(RenderTool, ABreakPastThePatternEndListsTheRowThatPlays) {
    XmModule song = songOf({0, 1, 2}, 3);
    cell(song, 0, 1, 0).effect = EffectPatternBreak;
    cell(song, 0, 1, 0).effectParam = 0x05;
    cell(song, 2, 0, 0).effect = EffectPositionJump;
    cell(song, 2, 0, 0).effectParam = 1;
    std::string module = save("break.xm", song) + " --rows -o " + (dir / "break.wav").string() + " --force";
    for (const char* profile : {"intro", "ft2"}) {
        ToolRun r = run(module + " --profile " + profile);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, rowsOf({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}})) << profile;
        EXPECT_EQ(read(dir / "break.wav").size(), 44u + 7 * 882 * 4) << profile;
    }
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
        {"two modules and one -o", good + " " + good + " -o " + (dir / "one.wav").string(), 1},
        {"two modules and one row listing", good + " " + good + " --rows", 1},
        {"standard input twice", "- -", 1},
        {"a start order past the song", good + " --start-order 1", 1},
        {"a start order out of range", good + " --start-order 256", 1},
        {"a muted channel the module lacks", good + " --mute 2", 1},
        {"a soloed channel the module lacks", good + " --solo 1-2", 1},
        {"a channel list with a zero", good + " --mute 0", 1},
        {"a channel past 32", good + " --solo 33", 1},
        {"a backward range", good + " --mute 3-2", 1},
        {"a list ending in a comma", good + " --mute 1,", 1},
        {"stems of two modules", good + " " + good + " --stems " + (dir / "stems").string(), 1},
        {"stems into a file", good + " --force --stems " + good, 1},
        {"bad loops", good + " --loops 0", 1},
        {"too many loops", good + " --loops 101", 1},
        {"rate too low", good + " --rate 7999", 1},
        {"rate too high", good + " --rate 192001", 1},
        {"rate not a number", good + " --rate 44.1k", 1},
        {"rows and a WAV on standard output", good + " --rows -o -", 1},
        {"seconds and loops", good + " --seconds 2 --loops 2", 1},
        {"unknown profile", good + " --profile it2", 1},
        {"longer than a WAV holds", good + " --rate 192000 --seconds 6000", 1},
        {"a full device", good + " -o /dev/full", 1},
    };
    for (const ErrorCase& c : cases) {
        ToolRun r = run(c.arguments);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        ASSERT_FALSE(r.err.empty()) << c.name;
        EXPECT_EQ(r.err.rfind("frostlumen-render: ", 0), 0u) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line, not " << r.err;
    }
}

// Three patterns of 4 rows at speed 1 (882 frames a row); instrument 1 holds
// two looped samples (notes below middle C play the second), instrument 2 one;
// a note of each sample in pattern 0, a key-off in pattern 2 (pattern 1 is empty).
XmModule threeParts() {
    XmModule module = makeModule(2);
    module.speed = 1;
    module.orders = {0, 1, 2};
    for (int i = 0; i < 3; i++) addPattern(module, 4);
    addInstrument(module, {makeSample8(std::vector<int16_t>(100, 50), XmLoop::Forward, 0, 100),
                           makeSample16(std::vector<int16_t>(100, -3000), XmLoop::Forward, 0, 100)});
    for (int note = 0; note < 48; note++) module.instruments[0].sampleMap[note] = 1;
    addInstrument(module, makeSample8(std::vector<int16_t>(100, -40), XmLoop::Forward, 0, 100));
    cell(module, 0, 0, 0) = {49, 1, 0, 0, 0};
    cell(module, 0, 1, 1) = {30, 1, 0, 0, 0};
    cell(module, 0, 2, 0) = {49, 2, 0, 0, 0};
    cell(module, 2, 3, 1) = {97, 0, 0, 0, 0};
    return module;
}

std::string infoValue(const std::string& info, const std::string& key);

struct RefusalCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    std::string message;  // after "frostlumen-render: PATH "
};

std::vector<uint8_t> headerPatched(XmModule module, size_t offset, uint16_t value) {
    std::vector<uint8_t> file = writeXm(module);
    patchU16(file, offset, value);
    return file;
}

// What is not a module that can play is refused with exit 2 and one line
// saying why, in both profiles and by --info, and leaves no WAV.
TEST_F(RenderTool, WhatCannotPlayIsRefused) {
    XmLayout at;
    std::vector<uint8_t> whole = writeXm(threeParts(), &at);
    auto cutAt = [whole](size_t bytes) { return std::vector<uint8_t>(whole.begin(), whole.begin() + bytes); };
    const RefusalCase cases[] = {
        {"the id text alone", [&] { return cutAt(17); }, "is cut short: the file ends at byte 17, inside its header"},
        {"cut before the header's size", [&] { return cutAt(62); },
         "is cut short: the file ends at byte 62, inside its header"},
        {"cut in the order table", [&] { return cutAt(200); },
         "is cut short: the file ends at byte 200, inside its header of 336 bytes"},
        {"a header size past the end", [&] { return headerPatched(threeParts(), XmHeaderSizeOffset, 0x7000); },
         "is cut short: the file ends at byte " + std::to_string(whole.size()) + ", inside its header of 28732 bytes"},
        {"the header alone", [&] { return cutAt(at.patternHeaders[0]); },
         "holds no pattern data: the file ends at byte 336, before the end of its first pattern"},
        {"cut inside the first pattern", [&] { return cutAt(at.patternHeaders[0] + 12); },
         "holds no pattern data: the file ends at byte 348, before the end of its first pattern"},
        {"no patterns",
         [] {
             XmModule module = makeModule(2);
             addInstrument(module, makeSample8({1, 2, 3}));
             return writeXm(module);
         },
         "holds no pattern data: its header gives 0 patterns"},
        {"no channels", [] { return headerPatched(threeParts(), XmChannelsOffset, 0); },
         "cannot play: its header gives 0 channels (1 to 32 can play)"},
        {"33 channels", [] { return headerPatched(threeParts(), XmChannelsOffset, 33); },
         "cannot play: its header gives 33 channels (1 to 32 can play)"},
        {"speed 0", [] { return headerPatched(threeParts(), XmSpeedOffset, 0); },
         "cannot play: its header gives speed 0 (1 to 32767 can play)"},
        {"a speed read as negative", [] { return headerPatched(threeParts(), XmSpeedOffset, 0x8000); },
         "cannot play: its header gives speed 32768 (1 to 32767 can play)"},
        {"tempo 0", [] { return headerPatched(threeParts(), XmBpmOffset, 0); },
         "cannot play: its header gives tempo 0 BPM (1 to 32767 can play)"},
        {"a tempo read as negative", [] { return headerPatched(threeParts(), XmBpmOffset, 0xFFFF); },
         "cannot play: its header gives tempo 65535 BPM (1 to 32767 can play)"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string module = (dir / "refused.xm").string();
        ASSERT_TRUE(saveFile(module, c.file()));
        std::string expected = "frostlumen-render: " + module + " " + c.message + "\n";
        for (std::string options : {"", "--profile ft2 ", "--info "}) {
            ToolRun r = run(options + module + " -o " + (dir / "refused.wav").string());
            EXPECT_EQ(r.code, 2) << options;
            EXPECT_EQ(r.err, expected) << options;
            EXPECT_FALSE(fs::exists(dir / "refused.wav")) << options;
        }
    }
    // The edges that play: 1 and 32 channels, speed 1 and 32767, tempo 1 and 32767.
    const struct {
        int channels;
        uint16_t speed, tempo;
    } edges[] = {{1, 6, 125}, {32, 6, 125}, {4, 1, 125}, {4, 32767, 125}, {4, 6, 1}, {4, 6, 32767}};
    for (auto [channels, speed, tempo] : edges) {
        XmModule module = songOf({0}, 1, channels);
        module.speed = speed;
        module.bpm = tempo;
        ToolRun r = run(save("edge.xm", module) + " --info");
        EXPECT_EQ(r.code, 0) << channels << " " << speed << " " << tempo << ": " << r.err;
        EXPECT_EQ(r.err, "");
    }
}

struct CutCase {
    const char* name;
    size_t cut;
    std::string missing;  // what the line after "the file ends at byte N: " says
};

// A file that ends before the parts it declares plays what it holds and says
// on standard error where it ends and what is missing; a whole one says nothing.
TEST_F(RenderTool, ACutModulePlaysWhatItHoldsAndSaysSo) {
    XmLayout at;
    std::vector<uint8_t> whole = writeXm(threeParts(), &at);
    std::string wholeModule = (dir / "whole.xm").string();
    ASSERT_TRUE(saveFile(wholeModule, whole));
    ToolRun full = run(wholeModule + " -o " + (dir / "whole.wav").string());
    ASSERT_EQ(full.code, 0) << full.err;
    EXPECT_EQ(full.err, "");
    std::string fullWav = read(dir / "whole.wav");
    ASSERT_EQ(fullWav.size(), 44u + 12 * 882 * 4);
    const CutCase cases[] = {
        {"at the second pattern", at.patternHeaders[1], "2 of 3 patterns and all 2 instruments are missing"},
        {"inside the last pattern", at.patternHeaders[2] + 10, "1 of 3 patterns and all 2 instruments are missing"},
        {"inside the first instrument", at.instrumentHeaders[0] + 30, "all 2 instruments are missing"},
        {"inside the first sample's data", at.sampleData[0][0] + 50,
         "1 of 2 instruments and all 2 samples are missing"},
        {"at the second instrument", at.instrumentHeaders[1], "1 of 2 instruments is missing"},
        {"one byte short", whole.size() - 1, "1 of 3 samples is missing"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string module = (dir / "cut.xm").string();
        ASSERT_TRUE(saveFile(module, std::vector<uint8_t>(whole.begin(), whole.begin() + c.cut)));
        std::string said = "frostlumen-render: " + module + ": the file ends at byte " + std::to_string(c.cut) + ": " +
                           c.missing + "\n";
        ToolRun r = run(module + " --force -o " + (dir / "cut.wav").string());
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, said);
        ToolRun info = run(module + " --info --profile ft2");
        EXPECT_EQ(info.code, 0);
        EXPECT_EQ(info.err, said);
        EXPECT_EQ(infoValue(info.out, "channels"), "2");
        if (c.cut < at.instrumentHeaders[0]) continue;
        // Whole patterns keep the song's length; the samples the file holds sound.
        std::string wav = read(dir / "cut.wav");
        ASSERT_EQ(wav.size(), fullWav.size());
        if (c.cut >= at.instrumentHeaders[1]) {
            EXPECT_EQ(wav.substr(44, 882 * 4 * 2), fullWav.substr(44, 882 * 4 * 2)) << "instrument 1's two samples";
        }
    }
    ToolRun embedded = run("--info");
    EXPECT_EQ(embedded.code, 0);
    EXPECT_EQ(embedded.err, "") << "the embedded song is whole";
}

// Input larger than a module can be is refused: a regular file by its size,
// unread; a stream once one byte more than the bound has come; and what does
// not begin as an XM module after its first bytes. Exactly the bound is read.
TEST_F(RenderTool, OversizeInputIsRefused) {
    const uint64_t bound = 64u << 20;
    auto sparse = [this](const char* name, uint64_t size) {
        fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << "Extended Module: ";
        fs::resize_file(path, size);
        return path.string();
    };
    auto stream = [this](uint64_t size) {
        fs::path fifo = dir / "stream.xm";
        fs::remove(fifo);
        mkfifo(fifo.c_str(), 0600);
        return "{ printf 'Extended Module: '; head -c " + std::to_string(size - 17) + " /dev/zero; } >" +
               fifo.string() + " & " + tool() + " --info " + fifo.string();
    };
    const struct {
        const char* name;
        std::string line;
        std::string message;
    } cases[] = {
        {"an endless device", tool() + " --info /dev/zero", "/dev/zero is not an XM module"},
        {"a sparse file of 2 GB", tool() + " --info " + sparse("huge.xm", 2ull << 30),
         (dir / "huge.xm").string() + " is too large for an XM module"},
        {"a file one byte over", tool() + " --info " + sparse("over.xm", bound + 1),
         (dir / "over.xm").string() + " is too large for an XM module"},
        {"a file at the bound", tool() + " --info " + sparse("bound.xm", bound),
         (dir / "bound.xm").string() + " cannot play: its header gives 0 channels (1 to 32 can play)"},
        {"a stream one byte over", stream(bound + 1), (dir / "stream.xm").string() + " is too large for an XM module"},
        {"a stream at the bound", stream(bound),
         (dir / "stream.xm").string() + " cannot play: its header gives 0 channels (1 to 32 can play)"},
        {"standard input one byte over",
         "{ printf 'Extended Module: '; head -c " + std::to_string(bound - 16) + " /dev/zero; } | " + tool() +
             " --info -",
         "standard input is too large for an XM module"},
    };
    for (const auto& c : cases) {
        ToolRun r = shell(c.line);
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_EQ(r.err, "frostlumen-render: " + c.message + "\n") << c.name;
    }
}

// The system's reason follows every "cannot read" and "cannot write".
TEST_F(RenderTool, ReadAndWriteErrorsSayWhy) {
    std::string good = save("good.xm", songOf({0}, 1));
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {(dir / "none.xm").string(), "cannot read " + (dir / "none.xm").string() + ": No such file or directory"},
        {dir.string(), "cannot read " + dir.string() + ": Is a directory"},
        {good + " -o " + (dir / "no" / "x.wav").string(),
         "cannot write " + (dir / "no" / "x.wav").string() + ": No such file or directory"},
        {good + " -o " + dir.string(), "cannot write " + dir.string() + ": Is a directory"},
        {good + " -o /dev/full", "cannot write /dev/full: No space left on device"},
    };
    for (const auto& c : cases) {
        ToolRun r = run(c.arguments);
        EXPECT_EQ(r.code, 1) << c.arguments;
        EXPECT_EQ(r.err, "frostlumen-render: " + c.message + "\n");
    }
}

// Speed 1 at 125 BPM: 882 frames a row, so 300 rows last exactly 6 s.
XmModule longPattern(int rows) {
    XmModule module = makeModule(1);
    module.speed = 1;
    addPattern(module, rows);
    addInstrument(module, makeSample8(std::vector<int16_t>(100, 50), XmLoop::Forward, 0, 100));
    cell(module, 0, 0, 0).note = 49;
    cell(module, 0, 0, 0).instrument = 1;
    return module;
}

// "Duration...: 00:06.000" from openmpt123 --info, in seconds; -1 without it.
double peerDuration(const std::string& module) {
    std::string command = "openmpt123 --info '" + module + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    double seconds = -1;
    while (std::fgets(line, sizeof line, pipe)) {
        int minutes = 0;
        double rest = 0;
        if (std::sscanf(line, "Duration...: %d:%lf", &minutes, &rest) == 2) seconds = minutes * 60 + rest;
    }
    pclose(pipe);
    return seconds;
}

std::string infoValue(const std::string& info, const std::string& key) {
    size_t at = info.find(key + ": ");
    if (at == std::string::npos || (at > 0 && info[at - 1] != '\n')) return "(missing)";
    size_t end = info.find('\n', at);
    return info.substr(at + key.size() + 2, end - at - key.size() - 2);
}

// A pattern longer than 256 rows plays whole: the pass ends where the song
// wraps, not at row 256 (whose low byte matches row 0).
TEST_F(RenderTool, PatternsLongerThan256RowsPlayWhole) {
    std::string module = save("rows300.xm", longPattern(300));
    ToolRun r = run(module + " --rows -o " + (dir / "rows300.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read(dir / "rows300.wav").size(), 44u + 300 * 882 * 4);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 300);
    EXPECT_NE(r.out.find("\n263718 0 299\n"), std::string::npos);
    ToolRun info = run(module + " --info");
    EXPECT_EQ(infoValue(info.out, "duration"), "6.000");
    double peer = peerDuration(module);
    if (peer >= 0) {
        EXPECT_NEAR(peer, 6.0, 0.002) << "openmpt123's duration of the same module";
    }

    ToolRun longest = run(save("rows4096.xm", longPattern(4096)) + " --info");
    ASSERT_EQ(longest.code, 0) << longest.err;
    EXPECT_EQ(infoValue(longest.out, "duration"), "81.920");  // 4096 x 882 frames
}

// A write that fails part-way (the file-size limit cuts it at 1,024,000 bytes)
// leaves a file whose header describes exactly the frames in it, which are the
// render's first frames. When not even the header fits, no file is left. The
// same whether the signal the limit raises is ignored by the caller or left to
// kill the tool (the tool ignores it itself, so the write fails instead).
TEST_F(RenderTool, AFailedWriteLeavesAnHonestFileOrNone) {
    std::string module = save("tone.xm", songOf({0, 1}, 2));
    ASSERT_EQ(run(module + " --seconds 10 -o " + (dir / "whole.wav").string()).code, 0);
    std::string whole = read(dir / "whole.wav");
    for (std::string trap : {"trap '' XFSZ; ", ""}) {
        fs::path cut = dir / "cut.wav";
        // bash counts the limit in KiB.
        ToolRun r = shell("bash -c \"ulimit -f 1000; " + trap + "exec " + tool() + " " + module +
                          " --seconds 10 --force -o " + cut.string() + "\"");
        EXPECT_EQ(r.code, 1) << trap;
        EXPECT_EQ(r.err, "frostlumen-render: cannot write " + cut.string() + ": File too large\n") << trap;
        std::string wav = read(cut);
        ASSERT_EQ(wav.size(), 1024000u) << trap;
        EXPECT_EQ(u32(wav, 4), wav.size() - 8);
        EXPECT_EQ(u32(wav, 40), wav.size() - 44);
        EXPECT_EQ(wav.substr(44), whole.substr(44, wav.size() - 44));
        EXPECT_EQ(wav.substr(0, 4), whole.substr(0, 4));

        fs::path none = dir / "none.wav";
        r = shell("bash -c \"ulimit -f 0; " + trap + "exec " + tool() + " " + module + " --seconds 10 -o " +
                  none.string() + "\"");
        EXPECT_EQ(r.code, 1) << trap;  // (the limit keeps its message out of the captured standard error too)
        EXPECT_FALSE(fs::exists(none)) << trap;
    }
}

// The largest regular file in dir other than the modules: the output being written.
uintmax_t largestOutput(const fs::path& dir) {
    uintmax_t largest = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".xm" || !entry.is_regular_file(error)) continue;
        largest = std::max(largest, entry.file_size(error) == uintmax_t(-1) ? 0 : entry.file_size(error));
    }
    return largest;
}

// Starts the tool with a shell line of arguments (and a file-size limit of 100 MB
// as a guard), waits until its output holds at least `bytes`, sends `signal`
// and returns the exit status. `ignored`: a signal the child starts with ignored.
int stopToolMidway(const std::string& line, const fs::path& dir, int signal, int ignored = 0) {
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGINT, SIG_DFL);
        if (ignored) std::signal(ignored, SIG_IGN);
        std::string command = "ulimit -f 100000; exec " + line + " 2>" + (dir / "err").string();
        execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (largestOutput(dir) < (1u << 20) && std::chrono::steady_clock::now() < deadline) usleep(500);
    if (ignored) {
        kill(child, ignored);
        usleep(20000);
    }
    // Held while the signal is sent, so that a busy machine cannot let the
    // render run on to its end (or to the guard) first.
    if (signal != SIGKILL) kill(child, SIGSTOP);
    kill(child, signal);
    if (signal != SIGKILL) kill(child, SIGCONT);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// SIGINT, SIGTERM and SIGHUP end a render at a block's end: the file holds the
// render's first frames, whole, under a header that describes exactly them
// (written at the start with the final sizes for a length in seconds, with
// stream sizes for passes), and the tool exits with 128 + the signal's number.
// A SIGHUP ignored at the start (as under nohup) stays ignored.
TEST_F(RenderTool, ASignalEndsTheRenderWithAnHonestFile) {
    std::string tone = save("tone.xm", songOf({0, 1}, 2));
    std::string slow = save("slow.xm", longPattern(4096));  // 81.92 s a pass
    const struct {
        const char* name;
        std::string arguments;
        std::string reference;
        int signal;
        int ignored;
    } cases[] = {
        {"SIGINT, seconds", tone + " --seconds 20000", tone, SIGINT, 0},
        {"SIGINT, 100 passes", slow + " --loops 100", slow, SIGINT, 0},
        {"SIGTERM", tone + " --seconds 20000", tone, SIGTERM, 0},
        {"SIGHUP", tone + " --seconds 20000", tone, SIGHUP, 0},
        {"SIGTERM after an ignored SIGHUP", tone + " --seconds 20000", tone, SIGTERM, SIGHUP},
    };
    for (const auto& c : cases) {
        fs::path out = dir / "stopped.wav";
        fs::path first = dir / "first.wav";
        ASSERT_EQ(run(c.reference + " --rate 8000 --seconds 1 --force -o " + first.string()).code, 0);
        std::string reference = read(first).substr(44);
        fs::remove(first);
        int status =
            stopToolMidway(tool() + " " + c.arguments + " --rate 8000 -o " + out.string(), dir, c.signal, c.ignored);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << c.name << ": " << read(dir / "err");
        EXPECT_NE(read(dir / "err").find("frostlumen-render: stopped by SIG"), std::string::npos) << c.name;
        std::string wav = read(out);
        ASSERT_GE(wav.size(), 44u + reference.size()) << c.name;
        EXPECT_EQ(u32(wav, 4), wav.size() - 8) << c.name;
        EXPECT_EQ(u32(wav, 40), wav.size() - 44) << c.name;
        EXPECT_EQ((wav.size() - 44) % 4, 0u) << c.name;
        EXPECT_LT(wav.size(), 90000000u) << c.name << ": the render went on";
        EXPECT_EQ(wav.substr(44, reference.size()), reference) << c.name;
        fs::remove(out);
    }
}

// Runs the tool with its standard output on a pipe whose reader has already
// gone, or on /dev/full, and SIGPIPE ignored; returns the exit status, and the
// standard error in *err.
int runWithBrokenOutput(const std::string& arguments, bool full, const fs::path& dir, std::string* err) {
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (full) {
            ends[1] = open("/dev/full", O_WRONLY);
        } else if (pipe(ends) == 0) {
            close(ends[0]);
        }
        dup2(ends[1], 1);
        std::string command =
            "exec " + std::string(FROSTLUMEN_RENDER) + " " + arguments + " 2>" + (dir / "err").string();
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(dir / "err");
    *err = std::string(std::istreambuf_iterator<char>(in), {});
    return status;
}

// Every write of the row listing is checked, the last flush too (a short
// listing is written only then): a full device and a pipe without a reader
// end the render with exit 1 and the reason, however long the listing.
TEST_F(RenderTool, TheRowListingChecksItsWrites) {
    std::string brief = save("brief.xm", songOf({0}, 1));   // 4 rows, one flush at the end
    std::string slow = save("slow.xm", longPattern(4096));  // 4096 rows
    const struct {
        const char* name;
        std::string module;
        bool full;
        std::string reason;
    } cases[] = {
        {"short listing, full device", brief, true, "No space left on device"},
        {"long listing, full device", slow, true, "No space left on device"},
        {"short listing, no reader", brief, false, "Broken pipe"},
        {"long listing, no reader", slow, false, "Broken pipe"},
    };
    for (const auto& c : cases) {
        std::string err;
        int status =
            runWithBrokenOutput(c.module + " --rows --force -o " + (dir / "rows.wav").string(), c.full, dir, &err);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
        EXPECT_EQ(err, "frostlumen-render: cannot write standard output: " + c.reason + "\n") << c.name;
        std::string wav = read(dir / "rows.wav");
        ASSERT_GE(wav.size(), 44u) << c.name;
        EXPECT_EQ(u32(wav, 40), wav.size() - 44) << c.name;
    }
}

// The WAV is written beside its name and takes it once whole: of two renders
// to one path the last to finish wins whole, and a killed render leaves no file
// under the name, or the one that was there before, untouched.
TEST_F(RenderTool, AFileUnderTheNameIsOneWholeRender) {
    std::string tone = save("tone.xm", songOf({0, 1}, 2));
    std::string other = save("other.xm", longPattern(64));
    fs::path out = dir / "shared.wav";
    fs::path reference = dir / "reference.wav";
    std::string longRender = tool() + " " + tone + " --seconds 600 --rate 8000 --force -o ";
    ASSERT_EQ(shell(longRender + reference.string()).code, 0);
    std::string whole = read(reference);
    fs::remove(reference);

    // The long render is under way when the short one starts, and ends after it.
    pid_t first = fork();
    if (first == 0) {
        execl("/bin/sh", "sh", "-c", (longRender + out.string()).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (largestOutput(dir) < (1u << 20) && std::chrono::steady_clock::now() < deadline) usleep(200);
    kill(first, SIGSTOP);  // held until the short render has ended, however busy the machine
    ToolRun second = run(other + " --rate 8000 --force -o " + out.string());
    kill(first, SIGCONT);
    int status = 0;
    waitpid(first, &status, 0);
    ASSERT_EQ(second.code, 0) << second.err;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(read(out) == whole) << "the file is not the last render whole";

    for (bool existed : {false, true}) {
        fs::path killed = dir / "killed.wav";
        if (existed) std::ofstream(killed) << "the file that was there";
        int status = stopToolMidway(tool() + " " + tone + " --seconds 20000 --rate 8000 --force -o " + killed.string(),
                                    dir, SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(status)) << existed;
        if (existed)
            EXPECT_EQ(read(killed), "the file that was there");
        else
            EXPECT_FALSE(fs::exists(killed));
        fs::remove(killed);
    }
}

// With the WAV going to a named file, a row listing whose reader has gone
// (head -1) fails with EPIPE instead of a silent death by SIGPIPE: exit 1 with
// the reason, and the WAV settled as after any failed write.
TEST_F(RenderTool, AClosedPipeEndsTheRowListingWithItsReason) {
    std::string module = save("slow.xm", longPattern(4096));  // 4096 rows a pass, 40960 listed lines
    fs::path out = dir / "rows.wav";
    ToolRun r = shell("bash -c '" + tool() + " " + module + " --loops 10 --rate 8000 --rows -o " + out.string() +
                      " | head -1; exit ${PIPESTATUS[0]}'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "0 0 0\n");
    EXPECT_EQ(r.err, "frostlumen-render: cannot write standard output: Broken pipe\n");
    std::string wav = read(out);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(u32(wav, 40), wav.size() - 44);
    EXPECT_LT(wav.size(), 44u + 10 * 4096 * 160 * 4) << "the render ends with the listing";
}

// The module itself is never the output, whatever the path and --force; any
// other existing file is replaced only with --force.
TEST_F(RenderTool, RefusesToOverwriteTheModuleOrAnExistingFile) {
    std::string module = save("song.wav", songOf({0}, 1));  // a module with a .wav name
    std::string original = read(module);
    fs::create_symlink(module, dir / "link.wav");
    fs::create_hard_link(module, dir / "hard.wav");
    fs::create_directories(dir / "sub");
    const std::string refused[] = {
        module,  // the default output is the module's own name
        module + " -o " + module,
        module + " --force -o " + module,
        module + " --force -o " + (dir / "link.wav").string(),  // through a symbolic link
        module + " --force -o " + (dir / "hard.wav").string(),  // through a hard link
        module + " --force -o " + (dir / "sub" / ".." / "song.wav").string(),
    };
    for (const std::string& arguments : refused) {
        ToolRun r = run(arguments);
        EXPECT_EQ(r.code, 1) << arguments;
        EXPECT_NE(r.err.find("it is the module itself"), std::string::npos) << arguments << ": " << r.err;
        EXPECT_EQ(read(module), original) << arguments;
    }

    fs::path existing = dir / "existing.wav";
    std::ofstream(existing) << "keep me";
    ToolRun r = run(module + " -o " + existing.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "frostlumen-render: " + existing.string() + " exists; give --force to replace it\n");
    EXPECT_EQ(read(existing), "keep me");
    r = run(module + " --force -o " + existing.string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read(existing).size(), 44u + 4 * 882 * 4);
}

// -o - writes the same WAV to standard output: on a pipe with stream sizes
// when the length is not known beforehand, and with the true sizes on a file
// or for a length in seconds.
TEST_F(RenderTool, WavOnStandardOutput) {
    std::string module = save("wrap.xm", songOf({0, 1}, 2));
    ASSERT_EQ(run(module + " -o " + (dir / "file.wav").string()).code, 0);
    std::string file = read(dir / "file.wav");

    ToolRun seekable = run(module + " -o -");
    ASSERT_EQ(seekable.code, 0) << seekable.err;
    EXPECT_EQ(seekable.out, file);

    ToolRun piped = shell(tool() + " " + module + " -o - | cat");
    ASSERT_EQ(piped.code, 0) << piped.err;
    ASSERT_EQ(piped.out.size(), file.size());
    EXPECT_EQ(u32(piped.out, 4), 0xFFFFFFFFu);
    EXPECT_EQ(u32(piped.out, 40), 0xFFFFFFFFu);
    EXPECT_EQ(piped.out.substr(8, 32), file.substr(8, 32));
    EXPECT_EQ(piped.out.substr(44), file.substr(44));

    ASSERT_EQ(run(module + " --seconds 0.25 -o " + (dir / "quarter.wav").string()).code, 0);
    ToolRun quarter = shell(tool() + " " + module + " --seconds 0.25 -o - | cat");
    ASSERT_EQ(quarter.code, 0) << quarter.err;
    EXPECT_EQ(quarter.out, read(dir / "quarter.wav"));
}

// --info: one "key: value" line per fact, the one-pass duration equal to the
// length of the render, and a module's text fields kept on one line.
TEST_F(RenderTool, InfoTellsWhatTheModuleHolds) {
    XmModule song = makeModule(3);
    song.name = "Line\nbreak title";
    song.trackerName = "TestTracker 1.0";
    song.speed = 2;
    song.bpm = 150;
    song.flags = 0;
    song.orders = {0, 1, 0};
    addPattern(song, 4);
    addPattern(song, 4);
    addInstrument(song, makeSample8(std::vector<int16_t>(100, 50), XmLoop::Forward, 0, 100));
    addInstrument(song, {makeSample8(std::vector<int16_t>(10, 1)), makeSample8(std::vector<int16_t>(10, 2))});
    cell(song, 0, 0, 0).note = 49;
    cell(song, 0, 0, 0).instrument = 1;
    std::string module = save("info.xm", song);
    ToolRun r = run(module + " --info");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "file: " + module + "\n" + "size: " + std::to_string(fs::file_size(module)) + "\n" +
                  "title: Line?break title\n"
                  "tracker: TestTracker 1.0\n"
                  "channels: 3\n"
                  "orders: 3\n"
                  "patterns: 2\n"
                  "instruments: 2\n"
                  "samples: 3\n"
                  "frequencies: amiga\n"
                  "speed: 2\n"
                  "bpm: 150\n"
                  "profile: intro\n"
                  "duration: 0.400\n");  // 12 rows of 2 ticks of 735 frames (125 / 150 x 882)
    EXPECT_EQ(infoValue(run(module + " --info --profile ft2").out, "profile"), "ft2");
    EXPECT_EQ(infoValue(run(module + " --info --profile intro").out, "profile"), "intro");
    ASSERT_EQ(run(module + " -o " + (dir / "info.wav").string()).code, 0);
    EXPECT_EQ(read(dir / "info.wav").size(), 44u + 24 * 735 * 4);
    EXPECT_EQ(infoValue(run(module + " --info --loops 3").out, "duration"), "1.200");
    EXPECT_EQ(infoValue(run(module + " --info --rate 48000").out, "duration"), "0.400");

    std::ofstream(dir / "text.xm") << "not a module";
    EXPECT_EQ(run((dir / "text.xm").string() + " --info").code, 2);
}

// Every pass after the first plays from where the song jumps back to: here the
// restart position, order 1.
TEST_F(RenderTool, LoopsRenderWholePasses) {
    XmModule song = songOf({0, 1}, 2);
    song.restartPosition = 1;
    std::string module = save("restart.xm", song);
    ToolRun r = run(module + " --loops 3 --rows -o " + (dir / "loops.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, rowsOf({{0, 0},
                             {0, 1},
                             {0, 2},
                             {0, 3},
                             {1, 0},
                             {1, 1},
                             {1, 2},
                             {1, 3},
                             {1, 0},
                             {1, 1},
                             {1, 2},
                             {1, 3},
                             {1, 0},
                             {1, 1},
                             {1, 2},
                             {1, 3}}));
    EXPECT_EQ(read(dir / "loops.wav").size(), 44u + 16 * 882 * 4);
}

// Zero crossings per second of the left channel, from frame 'from' on.
double crossingsPerSecond(const std::string& wav, uint32_t rate, size_t from) {
    size_t frames = (wav.size() - 44) / 4;
    int crossings = 0;
    int16_t previous = 0;
    for (size_t i = from; i < frames; i++) {
        int16_t value = int16_t(uint8_t(wav[44 + i * 4]) | uint8_t(wav[45 + i * 4]) << 8);
        if (i > from && (previous < 0) != (value < 0)) crossings++;
        previous = value;
    }
    return crossings * double(rate) / double(frames - from);
}

// --rate: the header, the length and the pitch follow the rate; a tone keeps
// its frequency in Hz at every rate.
TEST_F(RenderTool, RateSetsTheFramesPerSecond) {
    XmModule tone = makeModule(1);
    std::vector<int16_t> square;
    for (int i = 0; i < 64; i++) square.push_back(i < 32 ? 100 : -100);
    addPattern(tone, 64);
    addInstrument(tone, makeSample8(square, XmLoop::Forward, 0, 64));
    cell(tone, 0, 0, 0).note = 49;
    cell(tone, 0, 0, 0).instrument = 1;
    std::string module = save("tone.xm", tone);
    double reference = 0;
    for (uint32_t rate : {8000u, 22050u, 44100u, 96000u, 192000u}) {
        fs::path out = dir / ("rate" + std::to_string(rate) + ".wav");
        ToolRun r = run(module + " --seconds 1 --rate " + std::to_string(rate) + " -o " + out.string());
        ASSERT_EQ(r.code, 0) << rate << ": " << r.err;
        std::string wav = read(out);
        ASSERT_EQ(wav.size(), 44 + rate * 4) << rate;
        EXPECT_EQ(u32(wav, 24), rate);
        EXPECT_EQ(u32(wav, 28), rate * 4);
        double hz = crossingsPerSecond(wav, rate, rate / 10);
        if (rate == 8000) reference = hz;
        EXPECT_NEAR(hz, reference, reference * 0.01) << rate;
        fs::remove(out);
    }
    EXPECT_GT(reference, 100);
}

// --start-order N starts at order N: the listing begins there, and the pass
// ends where the song comes back to a row it has played (after the wrap to the
// restart position, order 0), in both profiles; --info measures the same pass.
TEST_F(RenderTool, StartOrderStartsThere) {
    std::string module = save("start.xm", songOf({0, 1, 2}, 3));
    for (const char* profile : {"intro", "ft2"}) {
        std::string arguments = module + " --start-order 1 --profile " + profile;
        ToolRun r = run(arguments + " --rows --force -o " + (dir / "start.wav").string());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(
            r.out,
            rowsOf({{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}))
            << profile;
        EXPECT_EQ(read(dir / "start.wav").size(), 44u + 12 * 882 * 4) << profile;
        ToolRun last = run(module + " --start-order 2 --info --profile " + profile);
        EXPECT_EQ(infoValue(last.out, "duration"), "0.240") << profile;  // orders 2, 0 and 1
    }
}

// Two channels, speed 1, four 4-row patterns. Channel 2 sounds (two notes, so
// that the second hands the first over to the twin voice) and holds every
// effect that moves the song: F02 (speed 2), D02 (a break to row 2) and B00
// (the jump back that ends the pass).
XmModule movingChannels(bool firstSounds, bool secondSounds) {
    XmModule module = makeModule(2);
    module.speed = 1;
    module.orders = {0, 1, 2};
    for (int i = 0; i < 3; i++) addPattern(module, 4);
    std::vector<int16_t> square;
    for (int i = 0; i < 64; i++) square.push_back(i < 32 ? 60 : -60);
    addInstrument(module, makeSample8(square, XmLoop::Forward, 0, 64));
    if (firstSounds) cell(module, 0, 0, 0) = {49, 1, 0, 0, 0};
    if (secondSounds) {
        cell(module, 0, 0, 1) = {61, 1, 0, 0, 0};
        cell(module, 0, 2, 1) = {56, 1, 0, 0, 0};
    }
    cell(module, 0, 1, 1).effect = EffectSpeedTempo;
    cell(module, 0, 1, 1).effectParam = 2;
    cell(module, 1, 1, 1).effect = EffectPatternBreak;
    cell(module, 1, 1, 1).effectParam = 0x02;
    cell(module, 2, 3, 1).effect = EffectPositionJump;
    cell(module, 2, 3, 1).effectParam = 0;
    return module;
}

// A muted channel is silent in the mix while its effects still act: the render
// is the module's with that channel's notes taken out (its effects kept), byte
// for byte, and the row listing is the whole module's. --solo hears only the
// channels it names; ranges and lists name channels as xmp does.
TEST_F(RenderTool, MutedChannelsAreSilentAndTheirEffectsAct) {
    std::string both = save("both.xm", movingChannels(true, true));
    std::string firstAlone = (dir / "first.wav").string();
    std::string secondAlone = (dir / "second.wav").string();
    ASSERT_EQ(run(save("first.xm", movingChannels(true, false)) + " -o " + firstAlone).code, 0);
    ASSERT_EQ(run(save("second.xm", movingChannels(false, true)) + " -o " + secondAlone).code, 0);
    ToolRun whole = run(both + " --rows --force -o " + (dir / "both.wav").string());
    ASSERT_EQ(whole.code, 0) << whole.err;
    ASSERT_NE(read(dir / "both.wav"), read(firstAlone));
    const struct {
        std::string options;
        std::string expected;
    } cases[] = {
        {"--mute 2", firstAlone},
        {"--solo 1", firstAlone},
        {"--mute 1", secondAlone},
        {"--solo 2", secondAlone},
        {"--solo 1-2 --mute 2", firstAlone},
        {"--solo 1,2 --mute 1", secondAlone},
    };
    for (const auto& c : cases) {
        fs::path out = dir / "muted.wav";
        ToolRun r = run(both + " " + c.options + " --rows --force -o " + out.string());
        ASSERT_EQ(r.code, 0) << c.options << ": " << r.err;
        EXPECT_EQ(r.out, whole.out) << c.options;
        EXPECT_TRUE(read(out) == read(c.expected)) << c.options;
    }
    ToolRun none = run(both + " --mute 1-2 --force -o " + (dir / "none.wav").string());
    ASSERT_EQ(none.code, 0);
    EXPECT_EQ(read(dir / "none.wav").substr(44).find_first_not_of('\0'), std::string::npos) << "all muted";
}

// A WAV file's format, frame count and data, found by walking its chunks.
struct WavData {
    uint16_t format = 0;
    uint16_t bits = 0;
    uint32_t factFrames = 0;
    std::string data;
};

WavData readWav(const std::string& bytes) {
    WavData wav;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string tag = bytes.substr(at, 4);
        uint32_t size = u32(bytes, at + 4);
        if (tag == "fmt ") {
            wav.format = uint16_t(uint8_t(bytes[at + 8]) | uint8_t(bytes[at + 9]) << 8);
            wav.bits = uint16_t(uint8_t(bytes[at + 22]) | uint8_t(bytes[at + 23]) << 8);
        }
        if (tag == "fact") wav.factFrames = u32(bytes, at + 8);
        if (tag == "data") {
            wav.data = bytes.substr(at + 8, size);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

std::vector<float> floatsOf(const std::string& data) {
    std::vector<float> values(data.size() / 4);
    std::memcpy(values.data(), data.data(), values.size() * 4);
    return values;
}

// Six loud channels that clip together: --float keeps the mix before clipping
// (values past 1.0) in a format-3 WAV with its fact chunk, and each value,
// scaled to 16 bits, rounded and clamped, is the 16-bit render's.
TEST_F(RenderTool, FloatOutputIsTheMixBeforeClipping) {
    XmModule loud = makeModule(6);
    loud.speed = 1;
    addPattern(loud, 8);
    std::vector<int16_t> square;
    for (int i = 0; i < 64; i++) square.push_back(i < 32 ? 127 : -127);
    addInstrument(loud, makeSample8(square, XmLoop::Forward, 0, 64));
    for (int c = 0; c < 6; c++) cell(loud, 0, 0, c) = {uint8_t(49 + c % 2 * 12), 1, 0, 0, 0};
    std::string module = save("loud.xm", loud);
    ASSERT_EQ(run(module + " -o " + (dir / "pcm.wav").string()).code, 0);
    ToolRun r = run(module + " --float -o " + (dir / "float.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    std::string bytes = read(dir / "float.wav");
    WavData wav = readWav(bytes);
    EXPECT_EQ(wav.format, 3);
    EXPECT_EQ(wav.bits, 32);
    EXPECT_EQ(u32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(u32(bytes, 28), 44100u * 8);
    std::vector<float> values = floatsOf(wav.data);
    std::string pcm = read(dir / "pcm.wav").substr(44);
    ASSERT_EQ(values.size() * 2, pcm.size());
    EXPECT_EQ(wav.factFrames, values.size() / 2);
    float largest = 0;
    size_t differ = 0;
    for (size_t i = 0; i < values.size(); i++) {
        largest = std::max(largest, std::fabs(values[i]));
        float scaled = std::nearbyint(std::clamp(values[i] * 32768.0f, -32768.0f, 32767.0f));
        int16_t expected = int16_t(uint8_t(pcm[2 * i]) | uint8_t(pcm[2 * i + 1]) << 8);
        if (int16_t(scaled) != expected) differ++;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(largest, 1.0f) << "the mix clips, and the float file keeps it whole";
}

// --stems DIR: one WAV per channel that sounds, named after the instrument it
// plays most (its name's letters and digits) or "channel"; a channel that plays
// only silence, or is muted, has none. In float output the stems sum to the mix
// within float rounding; stems follow the 16-bit format otherwise.
TEST_F(RenderTool, StemsSumToTheMix) {
    XmModule song = makeModule(4);
    song.speed = 2;
    addPattern(song, 16);
    std::vector<int16_t> saw, silence(64, 0);
    for (int i = 0; i < 64; i++) saw.push_back(int16_t(i * 4 - 128));
    addInstrument(song, makeSample8(saw, XmLoop::Forward, 0, 64));
    addInstrument(song, makeSample8(saw, XmLoop::PingPong, 8, 40));
    addInstrument(song, makeSample8(silence, XmLoop::Forward, 0, 64));
    addInstrument(song, makeSample8(saw, XmLoop::Forward, 0, 64));
    song.instruments[0].name = " Bass drum #1!";
    song.instruments[1].name = "lead";
    song.instruments[3].name = "~~~";
    for (int row = 0; row < 16; row += 4) {
        cell(song, 0, row, 0) = {uint8_t(37 + row), 1, 0, 0, 0};
        cell(song, 0, row + 1, 1) = {61, 2, 0x30, 0, 0};
        cell(song, 0, row + 2, 2) = {49, 3, 0, 0, 0};
        cell(song, 0, row + 3, 3) = {52, 4, 0, EffectSetPanning, 0x20};
    }
    cell(song, 0, 6, 1) = {66, 1, 0, 0, 0};  // channel 2 plays instrument 1 once, instrument 2 four times
    std::string module = save("stems.xm", song);
    fs::path stems = dir / "stems";
    ToolRun r = run(module + " --float --stems " + stems.string() + " -o " + (dir / "mix.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(stems)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"01-Bass-drum-1.wav", "02-lead.wav", "04-channel.wav"}));
    std::vector<float> mix = floatsOf(readWav(read(dir / "mix.wav")).data);
    std::vector<double> sum(mix.size(), 0.0);
    for (const std::string& name : names) {
        WavData stem = readWav(read(stems / name));
        EXPECT_EQ(stem.format, 3) << name;
        std::vector<float> values = floatsOf(stem.data);
        ASSERT_EQ(values.size(), mix.size()) << name;
        for (size_t i = 0; i < values.size(); i++) sum[i] += values[i];
    }
    double largest = 0, worst = 0;
    for (size_t i = 0; i < mix.size(); i++) {
        largest = std::max(largest, std::fabs(double(mix[i])));
        worst = std::max(worst, std::fabs(sum[i] - mix[i]));
    }
    EXPECT_GT(largest, 0.05);
    EXPECT_LT(worst, 4e-7) << "the stems do not add up to the mix";

    fs::remove_all(stems);
    r = run(module + " --mute 1 --stems " + stems.string() + " --force -o " + (dir / "mix.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(stems / "01-Bass-drum-1.wav"));
    WavData lead = readWav(read(stems / "02-lead.wav"));
    EXPECT_EQ(lead.format, 1);
    EXPECT_EQ(lead.bits, 16);
    r = run(module + " --mute 1 --stems " + stems.string() + " --force -o " + (dir / "mix.wav").string());
    EXPECT_EQ(r.code, 0) << "--force replaces the stems too: " << r.err;
    r = run(module + " --mute 1 --stems " + stems.string() + " -o " + (dir / "other.wav").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("02-lead.wav exists"), std::string::npos) << r.err;
}

// "--" ends the options, so a module whose name starts with "-" can be given.
TEST_F(RenderTool, DoubleDashEndsTheOptions) {
    fs::path module = dir / "-dash.xm";
    saveFile(module.string(), writeXm(songOf({0}, 1)));
    ToolRun r = shell("cd " + dir.string() + " && " + tool() + " -o dash.wav -- -dash.xm");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read(dir / "dash.wav").size(), 44u + 4 * 882 * 4);
    r = shell("cd " + dir.string() + " && " + tool() + " -o dash2.wav -dash.xm");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("unknown or incomplete option \"-dash.xm\""), std::string::npos) << r.err;
}

TEST_F(RenderTool, HelpAndVersion) {
    ToolRun help = run("--help");
    ASSERT_EQ(help.code, 0);
    for (const char* option :
         {"-o OUT.wav",    "\"-\"",     "--force", "--seconds", "--loops", "--rate",         "--rows",
          "--info",        "--version", "--help",  "  --  ",    "beside",  "frostlumen.wav", "Exit codes",
          "--start-order", "--mute",    "--solo",  "--stems",   "--float", "standard input", "128 + N"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    ToolRun version = run("--version");
    ASSERT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("frostlumen-render 1.0.2.9", 0), 0u) << version.out;
    EXPECT_TRUE(version.out == "frostlumen-render 1.0.2.9\n" || version.out.find(" (commit ") == 25) << version.out;
}

// Runs a shell line with standard output and error on a new terminal; returns
// the exit code and, in *shown, what the terminal showed.
int runOnTerminal(const std::string& line, std::string* shown) {
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return -1;
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(terminal, chunk, sizeof chunk)) > 0) shown->append(chunk, size_t(got));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    return WEXITSTATUS(status);
}

// "-" reads the module from standard input, a pipe or a file. Without -o the
// WAV of standard input or of a device (a FIFO here, and /dev/stdin, which
// names the file standard input comes from) goes to standard output, never to
// a file beside it; on a terminal it is refused with a line asking for -o, as
// is -o - there.
TEST_F(RenderTool, StandardInputAndDevices) {
    std::string module = save("piped.xm", songOf({0, 1}, 2));
    ASSERT_EQ(run(module + " -o " + (dir / "file.wav").string()).code, 0);
    std::string file = read(dir / "file.wav");
    fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string line;
    } toStdout[] = {
        {"- from a file", tool() + " - < " + module},
        {"- from a pipe, -o -", "cat " + module + " | " + tool() + " -o - -"},
        {"/dev/stdin", tool() + " /dev/stdin < " + module},
        {"a FIFO", "{ cat " + module + " > " + fifo.string() + " & } ; " + tool() + " " + fifo.string()},
    };
    for (const auto& c : toStdout) {
        ToolRun r = shell(c.line);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out == file) << c.name;
    }
    EXPECT_FALSE(fs::exists("/dev/stdin.wav"));
    if (fs::exists("/dev/stdin.wav")) fs::remove("/dev/stdin.wav");
    EXPECT_FALSE(fs::exists(dir / "fifo.wav"));
    ToolRun named = shell("cat " + module + " | " + tool() + " - -o " + (dir / "stdin.wav").string());
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(read(dir / "stdin.wav"), file);
    ToolRun text = shell("echo not a module | " + tool() + " - -o " + (dir / "text.wav").string());
    EXPECT_EQ(text.code, 2);
    EXPECT_EQ(text.err, "frostlumen-render: standard input is not an XM module\n");

    const struct {
        const char* name;
        std::string line;
        std::string message;
    } refused[] = {
        {"- on a terminal", tool() + " - < " + module, "give -o OUT.wav for the WAV of standard input"},
        {"-o - on a terminal", tool() + " " + module + " -o -", "will not write a WAV to a terminal"},
    };
    for (const auto& c : refused) {
        std::string shown;
        EXPECT_EQ(runOnTerminal(c.line, &shown), 1) << c.name << ": " << shown;
        EXPECT_NE(shown.find("frostlumen-render: " + c.message), std::string::npos) << c.name << ": " << shown;
        EXPECT_EQ(shown.find("RIFF"), std::string::npos) << c.name;
    }
}

// Several modules in one call: each renders beside itself, one that fails does
// not stop the rest, and the exit code is the worst. --info describes each in
// turn, a blank line apart, each beginning with its file and size.
TEST_F(RenderTool, SeveralModulesEachBesideItself) {
    std::string first = save("first.xm", songOf({0}, 1));
    std::string second = save("second.xm", songOf({0, 1}, 2));
    std::ofstream(dir / "text.xm") << "not a module";
    std::string text = (dir / "text.xm").string(), missing = (dir / "missing.xm").string();
    const struct {
        std::string modules;
        int code;
        int errors;
    } cases[] = {
        {first + " " + second, 0, 0},
        {first + " " + missing + " " + second, 1, 1},
        {text + " " + first + " " + missing + " " + second, 2, 2},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "first.wav");
        fs::remove(dir / "second.wav");
        ToolRun r = run(c.modules);
        EXPECT_EQ(r.code, c.code) << c.modules;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.errors) << r.err;
        EXPECT_EQ(read(dir / "first.wav").size(), 44u + 4 * 882 * 4) << c.modules;
        EXPECT_EQ(read(dir / "second.wav").size(), 44u + 8 * 882 * 4) << c.modules;
    }
    ToolRun info = run(first + " " + text + " " + second + " --info");
    EXPECT_EQ(info.code, 2);
    std::string expectedStart = "file: " + first + "\nsize: " + std::to_string(fs::file_size(first)) + "\ntitle: ";
    EXPECT_EQ(info.out.rfind(expectedStart, 0), 0u) << info.out;
    std::string secondStart = "\n\nfile: " + second + "\nsize: " + std::to_string(fs::file_size(second)) + "\n";
    EXPECT_NE(info.out.find(secondStart), std::string::npos) << info.out;
    EXPECT_EQ(infoValue(info.out.substr(info.out.find(secondStart)), "duration"), "0.160");
}

// On a terminal, progress shows the position and the total; elsewhere nothing.
TEST_F(RenderTool, ProgressOnATerminalShowsPositionAndTotal) {
    std::string module = save("wrap.xm", songOf({0, 1}, 2));
    std::string out = (dir / "tty.wav").string();
    for (auto [arguments, last] : {std::pair<std::string, std::string>{"--seconds 2.5", "rendering: 2.5 / 2.5 s\r\n"},
                                   {"--loops 100", "rendering: 16.0 / 16.0 s\r\n"}}) {
        int terminal = -1;
        pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string line = tool() + " " + module + " --force -o " + out + " " + arguments;
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string shown;
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(terminal, chunk, sizeof chunk)) > 0) shown.append(chunk, size_t(got));
        int status = 0;
        waitpid(child, &status, 0);
        close(terminal);
        EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
        ASSERT_GE(shown.size(), last.size()) << shown;
        EXPECT_EQ(shown.substr(shown.size() - last.size()), last) << shown;
    }
    ToolRun quiet = run(module + " --force -o " + out);
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
