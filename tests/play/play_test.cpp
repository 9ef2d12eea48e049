// frostlumen-play as a process, on a private PulseAudio server with a null
// sink: keys through a pseudo-terminal (pause holds the heard position, right
// and left move to the next and previous order, q quits), the terminal given
// back after q and after SIGINT, several modules in turn, the silent clock
// without a server, and the command line's exit codes.
#include "tests/play/harness.h"

namespace {

using namespace playtest;

TEST_F(PlayTool, PauseHoldsTheHeardPositionAndRightMovesToTheNextOrder) {
    std::string song = module("song.xm", "keys tune");
    PtyRun run;
    run.start({FROSTLUMEN_PLAY, "--loops", "3", song});
    ASSERT_TRUE(run.waitFor(std::regex(R"(row (0[4-9]|1\d))"), 10)) << run.status();
    run.key(" ");
    ASSERT_TRUE(run.waitFor(std::regex("paused"), 2)) << run.status();
    run.readFor(0.2);
    Position held;
    ASSERT_TRUE(parsePosition(run.status(), &held)) << run.status();
    run.readFor(1.0);
    Position later;
    ASSERT_TRUE(parsePosition(run.status(), &later));
    EXPECT_EQ(later.order, held.order);
    EXPECT_EQ(later.row, held.row);
    EXPECT_EQ(later.seconds, held.seconds);
    EXPECT_NE(run.status().find("paused"), std::string::npos);

    run.key(" ");
    auto movedOn = [&] {
        Position now;
        return parsePosition(run.status(), &now) && now.seconds > held.seconds;
    };
    for (int i = 0; i < 250 && !movedOn(); i++) run.pump(20);
    EXPECT_TRUE(movedOn()) << run.status();
    EXPECT_EQ(run.status().find("paused"), std::string::npos);

    Position before;
    ASSERT_TRUE(parsePosition(run.status(), &before));
    run.key("\x1b[C");
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02d/03 pat %02d row ", before.order + 1, before.order + 1);
    std::regex next(wanted);
    EXPECT_TRUE(run.waitFor(next, 5)) << "from order " << before.order << ": " << run.status();
    // The time follows the order moved to: order n begins at n x 1.92 s.
    Position moved;
    ASSERT_TRUE(parsePosition(run.status(), &moved));
    EXPECT_GE(moved.seconds, (before.order + 1) * 1.92 - 0.05);
    run.key("\x1b[D");
    std::snprintf(wanted, sizeof wanted, "%02d/03 pat %02d row ", before.order, before.order);
    EXPECT_TRUE(run.waitFor(std::regex(wanted), 5)) << run.status();

    run.key("q");
    EXPECT_EQ(run.finish(5), 0);
    EXPECT_TRUE(run.lineModeWithEcho());
    EXPECT_NE(run.output.rfind("\x1b[?25h"), std::string::npos) << "the cursor is shown again";
}

// Ctrl-C as a signal sent to the player and as the key the terminal turns into one.
TEST_F(PlayTool, TheTerminalIsGivenBackAfterAnInterrupt) {
    std::string song = module("song.xm", "interrupted");
    for (int byKey = 0; byKey < 2; byKey++) {
        SCOPED_TRACE(byKey ? "Ctrl-C typed" : "SIGINT sent");
        PtyRun run;
        run.start({FROSTLUMEN_PLAY, song});
        ASSERT_TRUE(run.waitFor(std::regex("interrupted  00/03"), 10)) << run.status();
        EXPECT_FALSE(run.lineModeWithEcho()) << "the player reads keys one at a time without echo";
        if (byKey)
            run.key("\x03");
        else
            kill(run.pid, SIGINT);
        EXPECT_EQ(run.finish(5), 128 + SIGINT);
        EXPECT_TRUE(run.lineModeWithEcho());
        EXPECT_NE(run.output.rfind("\x1b[?25h"), std::string::npos);
    }
}

// Each module plays in turn; one that is not an XM module is reported and
// skipped, and the exit code is the worst. n goes on to the next at once.
TEST_F(PlayTool, SeveralModulesPlayInTurn) {
    std::string first = module("first.xm", "first tune");
    std::string second = module("second.xm", "second tune");
    fs::path text = dir / "notes.xm";
    std::ofstream(text) << "not a module\n";
    {
        PtyRun run;
        auto started = Clock::now();
        run.start({FROSTLUMEN_PLAY, "--seconds", "1.5", first, text.string(), second});
        EXPECT_EQ(run.finish(20), 2);
        double took = std::chrono::duration<double>(Clock::now() - started).count();
        size_t a = run.output.find("first tune  00/03");
        size_t b = run.output.find("second tune  00/03");
        ASSERT_NE(a, std::string::npos) << run.output;
        ASSERT_NE(b, std::string::npos) << run.output;
        EXPECT_LT(a, b);
        EXPECT_NE(run.output.find("notes.xm is not an XM module"), std::string::npos);
        EXPECT_GE(took, 3.0) << "each module plays its 1.5 s";
    }
    {
        PtyRun run;
        run.start({FROSTLUMEN_PLAY, first, second});
        ASSERT_TRUE(run.waitFor(std::regex("first tune"), 10));
        run.key("n");
        EXPECT_TRUE(run.waitFor(std::regex("second tune"), 5)) << run.status();
        run.key("n");
        EXPECT_EQ(run.finish(5), 0);
    }
}

// Without a server the song plays on the silent clock: off a terminal it
// takes its time and says nothing; on one, the status line moves on and says so.
TEST_F(PlayTool, WithoutAServerTheSongRunsOnTheSilentClock) {
    std::string song = module("song.xm", "silent tune");
    std::string address = server.address;
    setenv("PULSE_SERVER", ("unix:" + (dir / "no-server").string()).c_str(), 1);
    auto started = Clock::now();
    std::string line = std::string(FROSTLUMEN_PLAY) + " --seconds 1 " + song + " >" + (dir / "out").string() + " 2>" +
                       (dir / "err").string() + " </dev/null";
    int status = std::system(line.c_str());
    double took = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(took, 0.9);
    EXPECT_EQ(readFile(dir / "out"), "");
    EXPECT_EQ(readFile(dir / "err"), "");

    PtyRun run;
    run.start({FROSTLUMEN_PLAY, song});
    EXPECT_TRUE(run.waitFor(std::regex(R"(0:0[1-9]\.\d / 0:07\.6.*silent)"), 5)) << run.status();
    EXPECT_NE(run.output.find("no sound server"), std::string::npos);
    run.key("q");
    EXPECT_EQ(run.finish(5), 0);
    setenv("PULSE_SERVER", address.c_str(), 1);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the fixture module
    int code;
    const char* said;  // in standard error (or standard output for code 0)
};

TEST_F(PlayTool, TheCommandLineGivesTheRenderersExitCodes) {
    std::string song = module("song.xm", "usage", 4);
    fs::path text = dir / "text.xm";
    std::ofstream(text) << "plain text\n";
    const UsageCase cases[] = {
        {"unknown option", {"--fast", "@"}, 1, "unknown or incomplete option \"--fast\""},
        {"loops out of range", {"--loops", "0", "@"}, 1, "--loops needs"},
        {"rate out of range", {"--rate", "7999", "@"}, 1, "--rate needs"},
        {"seconds and loops", {"--seconds", "2", "--loops", "2", "@"}, 1, "give one of them"},
        {"profile", {"--profile", "it", "@"}, 1, "--profile needs intro or ft2"},
        {"missing file", {(dir / "none.xm").string()}, 1, "cannot read"},
        {"start order past the end", {"--start-order", "4", "@"}, 1, "has 4 orders (0 to 3)"},
        {"muted channel past the last", {"--mute", "5", "@"}, 1, "past the last of"},
        {"not a module", {text.string()}, 2, "is not an XM module"},
        {"help", {"--help"}, 0, "usage: frostlumen-play"},
        {"version", {"--version"}, 0, "frostlumen-play "},
        {"a short play after options end", {"--seconds", "0.2", "--", "@"}, 0, ""},
    };
    for (const UsageCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::string line = FROSTLUMEN_PLAY;
        for (const std::string& argument : test.arguments) line += " '" + (argument == "@" ? song : argument) + "'";
        line += " >" + (dir / "out").string() + " 2>" + (dir / "err").string() + " </dev/null";
        int status = std::system(line.c_str());
        EXPECT_EQ(WEXITSTATUS(status), test.code);
        std::string said = readFile(dir / (test.code == 0 ? "out" : "err"));
        EXPECT_NE(said.find(test.said), std::string::npos) << said;
    }
}

}  // namespace
