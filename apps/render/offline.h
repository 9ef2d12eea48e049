// Offline rendering of a song through the intro's own output path: playback is
// started on the virtual device, and the renderer plays the device itself, one
// block at a time, doing the output thread's catch-up after each block and
// appending each played block to a WAV file.
#pragma once
#include "apps/common/arguments.h"
#include <csignal>
#include <cstdint>
#include <cstdio>
#include "player/song/song.h"
#include "apps/render/wavfile.h"

struct RenderRequest {
    const uint8_t* blob;     // length-prefixed module
    const char* outputPath;  // the WAV file, "-" for standard output
    int replace;             // an existing file may be replaced
    int32_t rate;            // output frames per second
    int64_t frames;          // 0: whole passes of the song
    int32_t passes;          // passes to render when frames is 0 (1 or more)
    int64_t totalFrames;     // what the progress line shows as the total; 0: not shown
    FILE* rows;              // when not null, one "FRAME ORDER ROW" line per row tick
    int progress;            // progress lines on stderr
    uint8_t profile;         // PlaybackProfile the song plays with
    // When not null: the render ends at the next block once this reads non-zero
    // (set by a signal handler), and the file is settled as after a failed write.
    const volatile std::sig_atomic_t* stop;
    int32_t startOrder;      // the order the song starts at (0: its start)
    uint32_t mutedChannels;  // bit c: channel c + 1 is silent in the mix, its effects still act
    int floats;              // a 32-bit float WAV of the mix before clipping (1.0 = full scale)
    int onlySounding;        // no file is left when every frame is silence
};

enum RenderResult { Rendered = 0, CannotWrite = 1, Rejected = 2, OutputExists = 3 };

// What --info tells about a module.
struct SongFacts {
    int32_t channels;
    int32_t orders;
    int32_t instruments;
    int32_t samples;
    int32_t linear;  // 1: linear frequency table, 0: Amiga periods
    int32_t speed;
    int32_t bpm;
    int64_t frames;  // the length of the passes asked for
};

// One pass lasts at most 10 minutes; the rate is the intro's unless --rate says otherwise.
enum { PassLimitSeconds = 600 };

// The frames a render at this rate may have at most: 6 hours, and no more than a
// WAV file holds (of float frames when floats is set).
int64_t renderFrameLimit(int32_t rate, int floats = 0);

// What a render came to beside its result.
struct RenderOutcome {
    int rowsError;   // errno of the first failed write of the row listing (the render then ends); 0: none
    int stopped;     // the render ended early because request->stop was set
    int sounded;     // a frame that is not silence was written
    int64_t frames;  // frames that reached the output
};

// Renders the song into the request's WAV file, which is opened once the loader
// has accepted the module (so a refused module leaves no file). On CannotWrite
// the reason is wav->error. A failed write of the row listing ends the render
// too; it shows in outcome, as does a stop.
RenderResult renderSong(const RenderRequest* request, WavFile* wav, RenderOutcome* outcome = nullptr);

// Runs the sequencer alone, without mixing, over the passes the request asks
// for, and fills facts with the song's header values and the length in frames
// that renderSong would produce. Returns Rejected when the loader refuses the module.
RenderResult measureSong(const RenderRequest* request, SongFacts* facts);
// The header values of facts alone (frames 0), without running the song.
RenderResult describeSong(const uint8_t* blob, uint8_t profile, SongFacts* facts);

// For each channel (up to MaxChannels), the instrument number (1-based) its
// cells name most often over the orders of the song, 0 for a channel that names
// none. Returns the song's channel count, or -1 when the loader refuses it.
int32_t channelInstruments(const uint8_t* blob, uint8_t profile, int32_t* instruments);

// The frames of one pass of the song at the intro's rate (what renderSong
// renders when asked for no length): -1 when the loader rejects the module, 0
// when playback cannot start.
int64_t measurePass(const uint8_t* blob);
