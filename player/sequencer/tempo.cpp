// The tempo-to-frames conversion: how many output frames one tick lasts.
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"
#include "player/common.h"
#include "player/output/output.h"

// The fastest tempo played: 1000 BPM, 2.5 ms per tick (110 frames at 44100 Hz).
// The module header allows up to 32767, which would run the whole sequencer
// every 3 frames; the set-tempo effect itself stops at 255.
enum { MaxTempo = 1000 };

void setTempo(Song* song, int32_t bpm) {
    // A module's tempo of 0 or below has no meaning; it plays at the usual 125.
    if (bpm < 1) bpm = 125;
    if (bpm > MaxTempo) bpm = MaxTempo;
    song->bpm = bpm;
    song->samplesPerTick = tickFrames(song, bpm, outputRate);
}
