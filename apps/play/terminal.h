// The player's terminal: keys read one at a time without echo, and one status
// line written over itself. Everything it changes is put back by closeTerminal,
// which also runs at exit.
#pragma once
#include <string>

enum Key { KeyNone, KeyPause, KeyLeft, KeyRight, KeyNext, KeyQuit };

struct Terminal {
    int active;  // 1: standard input and output are a terminal
    int shown;   // a status line is on the screen
    unsigned char pending[16];
    int pendingCount;
};

// Takes the terminal when standard input and output are one: no echo, no line
// buffering, the cursor hidden. Leaves active 0 otherwise.
void openTerminal(Terminal* terminal);
// Gives the terminal back as it was found; nothing when it was not taken.
void closeTerminal(Terminal* terminal);
// Waits up to milliseconds for a key; KeyNone when none came (or one that means nothing).
Key readKey(Terminal* terminal, int milliseconds);
// Writes line over the status line, cut to the terminal's width.
void showStatus(Terminal* terminal, const std::string& line);
// Ends the status line, so that the next one starts below it.
void endStatus(Terminal* terminal);
