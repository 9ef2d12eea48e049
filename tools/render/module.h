// The module a command-line tool plays: a file named on its command line, or
// the song embedded in the build.
#pragma once
#include <cstdint>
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

// The system's words for an error number, as the peers print them (EIO for 0).
std::string systemReason(int error);
