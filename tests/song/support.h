// Helpers for the loader tests: load written modules, and check everything the
// sequencer and the mixer rely on in a loaded song.
#pragma once
#include <memory>
#include <vector>

#include "player/song/loader.h"
#include "assets/xmwriter/xmwriter.h"

struct SongRelease {
    void operator()(Song* song) const { releaseSong(song); }
};
using SongPtr = std::unique_ptr<Song, SongRelease>;

// Loads XM bytes through a blob whose heap block ends right after the data, so
// that a read past the end is caught by the address sanitizer.
SongPtr loadBytes(const std::vector<uint8_t>& xm);
SongPtr loadModule(const XmModule& module);

// Checks with gtest expectations the limits of a loaded song: channel count,
// song length, restart, pattern rows and cells, sample loops, loop frames and
// zero padding, empty slots, envelope counts and indexes.
void expectTrustworthy(const Song* song);
