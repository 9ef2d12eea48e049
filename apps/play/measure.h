// What the status line shows beside the heard position: the song run once by
// the sequencer alone before it plays, with the time each order is first
// reached, the speed and BPM of every row, a level per channel, and the length
// of the passes asked for.
#pragma once
#include <cstdint>
#include <unordered_map>
#include "player/song/song.h"

struct RowFacts {
    int32_t speed;
    int32_t bpm;
    uint8_t meter[32];  // 0 (silent) to 7 (full) for each channel
};

struct SongMeasure {
    int64_t frames;           // the passes' length
    int64_t orderStart[256];  // the frame where an order is first played, -1 where it never is
    int32_t channels;
    std::unordered_map<uint32_t, RowFacts> rows;  // by order << 16 | row, as first played
};

// Runs song (just loaded, not playing) from startOrder through passes passes
// at rate frames per second. A pass ends at the first row played a second
// time while no pattern loop repeats rows, or after 10 minutes. Uses the
// channel and voice tables and sets outputRate: call it before playback opens.
void measureSong(Song* song, int32_t rate, int32_t startOrder, int32_t passes, SongMeasure* measure);
// The facts of a row, null where the measure never played it.
const RowFacts* rowFacts(const SongMeasure* measure, uint32_t order, uint32_t row);
