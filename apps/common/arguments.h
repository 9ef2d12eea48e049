// The programs' command lines: the values they take, and --version's line. Each reads the whole text and
// returns 1 with the value set, or 0 with it untouched when the text is not such
// a value.
#pragma once
#include <cstdint>

// A whole number from low to high.
int parseWhole(const char* text, long low, long high, int32_t* value);
// A number of seconds above 0 and at most most.
int parseSeconds(const char* text, double most, double* seconds);
// A list of 1-based channels and ranges ("1,3-5", up to the player's 32): bit
// c - 1 of *mask is set for channel c.
int parseChannels(const char* text, uint32_t* mask);

// Prints "PROGRAM VERSION (commit COMMIT)", without the commit part when commit
// is empty (sources built outside a git checkout).
void printVersion(const char* program, const char* version, const char* commit);
