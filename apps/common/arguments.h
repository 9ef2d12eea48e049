// The programs' command lines: the values they take, and --version's line. Each reads the whole text and
// returns 1 with the value set, or 0 with it untouched when the text is not such
// a value.
#pragma once
#include "player/song/song.h"
#include <cstdint>
#include <string>

// The rates a module may be played at, the intro's by default, and the most
// passes a play may ask for.
enum { DefaultRate = 44100, MinRate = 8000, MaxRate = 192000, MaxLoops = 100 };

// The options of the programs that play a module: where it starts, which
// channels sound, how long, at what rate and by which profile.
struct PlaybackOptions {
    int32_t startOrder = 0;
    uint32_t muted = 0;   // channel c + 1 at bit c
    uint32_t soloed = 0;  // 0: no --solo
    double seconds = 0;
    int loops = 1;
    int rate = DefaultRate;
    uint8_t profile = IntroProfile;
};

// Takes one of those options (--start-order, --mute, --solo, --profile,
// --seconds, --loops, --rate) with its value: 1 when taken; 0 when option is
// none of them or value is null; -1 with *problem set when the value is not
// one the option takes.
int takePlaybackOption(const char* option, const char* value, PlaybackOptions* options, std::string* problem);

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
