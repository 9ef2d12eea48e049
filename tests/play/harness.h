// What the tests of frostlumen-play share: a private PulseAudio server with a
// null sink, the player on a pseudo-terminal, its status line read back, and
// small fixture modules.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "assets/xmwriter/xmwriter.h"

namespace playtest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts a program with arguments, standard output to out (when not empty);
// returns its process id.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& out = "") {
    pid_t pid = fork();
    if (pid == 0) {
        if (!out.empty()) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
        }
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

inline int waitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A PulseAudio server of the test's own with one null sink at 44,100 Hz,
// found through PULSE_SERVER; stopped by its process id.
struct PulseServer {
    fs::path dir;
    pid_t pid = -1;
    std::string address;

    int start() {
        dir = fs::temp_directory_path() / ("frostlumen-play-pulse-" + std::to_string(getpid()));
        fs::create_directories(dir / "run" / "pulse");
        fs::permissions(dir / "run", fs::perms::owner_all);
        std::string socket = (dir / "run" / "pulse" / "native").string();
        address = "unix:" + socket;
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (dir / "run" / "pulse").c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        setenv("PULSE_SERVER", address.c_str(), 1);
        pid = spawn({"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "-L",
                     "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                     "module-null-sink sink_name=nullsink rate=44100 channels=2", "-L", "module-always-sink"});
        for (int i = 0; i < 100; i++) {
            if (std::system("pactl info >/dev/null 2>&1") == 0) {
                return std::system("pactl set-default-sink nullsink >/dev/null 2>&1") == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitCode(pid);
        }
        pid = -1;
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// The player on a pseudo-terminal 200 columns wide, its output gathered.
struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    std::string output;
    int code = -1;

    void start(const std::vector<std::string>& argv) {
        winsize size = {40, 200, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }

    void pump(int milliseconds) {
        pollfd input = {master, POLLIN, 0};
        if (poll(&input, 1, milliseconds) > 0) {
            char chunk[4096];
            ssize_t got = read(master, chunk, sizeof chunk);
            if (got > 0) output.append(chunk, size_t(got));
        }
    }

    // Reads for this long.
    void readFor(double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) pump(20);
    }

    // The last complete status line, "" before the first.
    std::string status() const {
        size_t end = output.rfind("\x1b[K");
        if (end == std::string::npos) return "";
        size_t start = output.rfind('\r', end);
        return start == std::string::npos ? "" : output.substr(start + 1, end - start - 1);
    }

    // Reads until the status line matches, for up to seconds; 1 when it did.
    int waitFor(const std::regex& pattern, double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (std::regex_search(status(), pattern)) return 1;
            pump(20);
        }
        return std::regex_search(status(), pattern);
    }

    void key(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // Waits for the end (reading on), for up to seconds; the exit code, or -1.
    int finish(double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                readFor(0.1);
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code;
            }
            pump(20);
        }
        return -1;
    }

    // Whether the terminal is back in line mode with echo.
    int lineModeWithEcho() const {
        termios mode = {};
        if (tcgetattr(master, &mode) != 0) return 0;
        return (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO);
    }

    ~PtyRun() {
        if (pid > 0 && code < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
};

struct Position {
    int order;
    int row;
    double seconds;
};

inline const std::regex statusPattern(R"((\d+)/(\d+) pat (\d+) row (\d+)  (\d+):(\d+\.\d))");

inline int parsePosition(const std::string& line, Position* position) {
    std::smatch match;
    if (!std::regex_search(line, match, statusPattern)) return 0;
    position->order = std::stoi(match[1]);
    position->row = std::stoi(match[4]);
    position->seconds = std::stoi(match[5]) * 60 + std::stod(match[6]);
    return 1;
}

class PlayTool : public ::testing::Test {
protected:
    static inline PulseServer server;
    static inline int serverUp;
    fs::path dir;

    static void SetUpTestSuite() { serverUp = server.start(); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override {
        if (!serverUp) GTEST_SKIP() << "no PulseAudio server could be started";
        dir = fs::temp_directory_path() / ("frostlumen-play-test-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // orders 0..3 over four patterns of 16 rows, speed 6 at 125 BPM (0.12 s a
    // row, 1.92 s an order), a looped tone on every order's first row.
    std::string module(const std::string& name, const std::string& title, int channels = 2) {
        XmModule song = makeModule(channels);
        song.name = title;
        song.orders = {0, 1, 2, 3};
        std::vector<int16_t> wave(64);
        for (int i = 0; i < 64; i++) wave[size_t(i)] = int16_t(i < 32 ? 60 : -60);
        addInstrument(song, makeSample8(wave, XmLoop::Forward, 0, 64));
        for (int p = 0; p < 4; p++) {
            addPattern(song, 16);
            cell(song, p, 0, 0).note = uint8_t(49 + p);
            cell(song, p, 0, 0).instrument = 1;
        }
        fs::path path = dir / name;
        saveFile(path.string(), writeXm(song));
        return path.string();
    }
};

}  // namespace playtest
