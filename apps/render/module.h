// The module a command-line tool plays: a file named on its command line, or
// the song embedded in the build, and whether it can play.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Larger files are refused before any parsing: the loader's own bound.
const long MaxModuleBytes = 64L << 20;

// Points *blob at the length-prefixed module: the file at path ("-": standard
// input), read into *storage, or the embedded song when path is null. Returns 0, or the tool's
// exit code with *message saying why: 1 when the file cannot be read (with the
// system's reason), 2 when it is too large, not an XM module, or when the build
// carries no song.
int chooseModule(const char* path, std::vector<uint8_t>* storage, const uint8_t** blob, std::string* message);

// Reads a module from an open stream (a file, a pipe, standard input) straight
// into *blob: a 32-bit little-endian count, then the bytes; name stands for the
// stream in messages. Reading stops once more bytes than MaxModuleBytes have
// come, and after the first read when they do not begin as an XM module; a
// regular file larger than the bound is refused unread. Returns 0, or 1 when
// the stream cannot be read (with the system's reason), or 2 when it is too
// large or not an XM module, with *message saying so (*blob is then empty).
int readModule(FILE* file, const char* name, std::vector<uint8_t>* blob, std::string* message);

// Loads the module once in the given PlaybackProfile and tells whether it can
// play: 0, or 2 with *message saying why not (its header is cut, its channel
// count, speed or tempo cannot play, it holds no whole pattern, or the loader
// refuses it). A module that plays but whose file ends before parts it
// declares gets *cut, one line saying where it ends and what is missing;
// otherwise *cut is empty. name stands for the module in messages.
int checkModule(const uint8_t* blob, uint8_t profile, const char* name, std::string* message, std::string* cut);

// The system's words for an error number, as the peers print them (EIO for 0).
std::string systemReason(int error);
