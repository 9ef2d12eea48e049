/*
 * Puts the terminal into a mode where single keys arrive at once, turns their bytes into keys and
 * redraws one status line in place. openTerminal comes first; when input or output is no terminal
 * it leaves active at 0, and the status calls then do nothing. The saved mode is kept for the
 * whole process and is put back by closeTerminal or at exit.
 */
#include "apps/play/terminal.h"
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios savedMode;
int modeSaved;

// write may take only part of the text, so the rest is sent again; an error gives up quietly.
void writeAll(const char* text, size_t length) {
    while (length > 0) {
        ssize_t done = write(STDOUT_FILENO, text, length);
        if (done <= 0) return;
        text += done;
        length -= size_t(done);
    }
}

void restoreMode() {
    // Makes a second call harmless: closeTerminal restores first, and the exit handler then finds
    // nothing to do.
    if (!modeSaved) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
    writeAll("\x1b[?25h", 6);
    modeSaved = 0;
}

// One key from the front of the pending bytes; the bytes it took are dropped.
// An escape sequence that is not yet complete waits for the rest.
Key takeKey(Terminal* terminal) {
    unsigned char* bytes = terminal->pending;
    int count = terminal->pendingCount;
    if (count == 0) return KeyNone;
    int used = 1;
    Key key = KeyNone;
    if (bytes[0] == 0x1b) {
        if (count < 3) {
            // An arrow key is three bytes, such as escape, '[' and 'C', which may arrive in
            // separate reads. An escape before some other byte is dropped alone, and that byte is
            // read as a key next time.
            if (count == 1 || bytes[1] == '[' || bytes[1] == 'O') return KeyNone;
        } else if (bytes[1] == '[' || bytes[1] == 'O') {
            used = 3;
            key = bytes[2] == 'C' ? KeyRight : bytes[2] == 'D' ? KeyLeft : KeyNone;
        }
    } else if (bytes[0] == ' ') {
        key = KeyPause;
    } else if (bytes[0] == 'n' || bytes[0] == 'N') {
        key = KeyNext;
    } else if (bytes[0] == 'q' || bytes[0] == 'Q') {
        key = KeyQuit;
    }
    std::memmove(bytes, bytes + used, size_t(count - used));
    terminal->pendingCount = count - used;
    return key;
}

}  // namespace

void openTerminal(Terminal* terminal) {
    *terminal = Terminal{};
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    termios raw = savedMode;
    // Keys come without Enter and are not echoed. ISIG stays as it was, so Ctrl-C can still raise
    // SIGINT.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    // With both at 0 a read returns at once, even with nothing to read.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
    modeSaved = 1;
    static int registered;
    if (!registered) std::atexit(restoreMode);
    registered = 1;
    writeAll("\x1b[?25l", 6);
    terminal->active = 1;
}

void closeTerminal(Terminal* terminal) {
    // Must come before active is cleared, or endStatus would skip the line break.
    endStatus(terminal);
    restoreMode();
    terminal->active = 0;
}

Key readKey(Terminal* terminal, int milliseconds) {
    // A key left from an earlier read is returned without waiting.
    Key key = takeKey(terminal);
    if (key != KeyNone) return key;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    // A signal also ends the wait and gives KeyNone, so the caller soon sees it.
    if (poll(&input, 1, milliseconds) <= 0 || !(input.revents & POLLIN)) return KeyNone;
    int room = int(sizeof terminal->pending) - terminal->pendingCount;
    ssize_t got = read(STDIN_FILENO, terminal->pending + terminal->pendingCount, size_t(room));
    if (got > 0) terminal->pendingCount += int(got);
    key = takeKey(terminal);
    // Bytes that make no key are dropped, so a stray escape cannot hold the rest back.
    if (key == KeyNone && terminal->pendingCount == int(sizeof terminal->pending)) terminal->pendingCount = 0;
    return key;
}

void showStatus(Terminal* terminal, const std::string& line) {
    if (!terminal->active) return;
    winsize size = {};
    // One column is left free so that the line does not wrap; 79 serves when the width is unknown.
    size_t width = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    // Returns to the line's start and writes over it; the closing sequence clears what a longer
    // line left behind.
    std::string text(1, '\r');
    text.append(line, 0, width);
    text.append("\x1b[K");
    writeAll(text.data(), text.size());
    terminal->shown = 1;
}

void endStatus(Terminal* terminal) {
    if (!terminal->active || !terminal->shown) return;
    writeAll("\r\n", 2);
    terminal->shown = 0;
}
