// Offline rendering of a song through the intro's own output path: playback is
// started on the virtual device, and the renderer plays the device itself, one
// block at a time, doing the output thread's catch-up after each block and
// appending each played block to a WAV file.
#pragma once
#include <cstdint>
#include <cstdio>
#include "player/song/song.h"

struct RenderRequest {
    const uint8_t* blob;    // length-prefixed module
    const char* outputPath;
    int64_t frames;         // 0: one pass of the song
    FILE* rows;             // when not null, one "FRAME ORDER ROW" line per row tick
    int progress;           // progress lines on stderr
};

enum RenderResult { Rendered = 0, CannotWrite = 1, Rejected = 2 };

// The most that one pass may last: 10 minutes.
enum { PassLimitSeconds = 600, RenderRate = 44100 };

RenderResult renderSong(const RenderRequest* request);
// The frames of one pass of the song (what renderSong renders when asked for no
// length): -1 when the loader rejects the module, 0 when playback cannot start.
int64_t measurePass(const uint8_t* blob);
