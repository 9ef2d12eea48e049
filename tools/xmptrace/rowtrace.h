// Row traces of a module: the (order, row) of every row tick over a stretch of
// song time, as this player's sequencer plays it and as libxmp plays it, for
// the peer comparison and the xmptrace tool.
#pragma once
#include "tools/support/playback.h"
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct RowPosition {
    int32_t order;
    int32_t row;
    bool operator==(const RowPosition& other) const = default;
};

struct RowTrace {
    int loaded = 0;                 // 0 when the player refused the module
    std::vector<RowPosition> rows;  // one per row tick
    std::vector<int64_t> ticks;     // the tick index of each row tick
    int64_t tickCount = 0;          // ticks run
};

enum : int64_t { OutputRate = 44100, ThreeMinutes = 180 * OutputRate };

// Our sequencer: loadSong on the file's bytes, the playback reset, then
// sequencerTick per tick until frames output frames have been covered (each
// tick lasting samplesPerTick frames); a row tick records song order and row
// after the tick.
RowTrace playerTrace(const std::vector<uint8_t>& xm, int64_t frames);
// libxmp at 44100 Hz, one xmp_play_frame per tick, until rowLimit row ticks have
// been seen or frameLimit output frames have been played; a tick whose frame
// counter is 0 is a row tick.
RowTrace libxmpTrace(const std::vector<uint8_t>& xm, size_t rowLimit, int64_t frameLimit);

// Index of the first of our row ticks whose (order, row) or tick index differs
// from libxmp's (a missing entry counts as a difference), or -1 when all agree.
int64_t firstDifference(const RowTrace& ours, const RowTrace& theirs);

void PrintTo(const RowPosition& position, std::ostream* out);
