// The tempo-to-frames conversion: how many output frames one tick lasts.
#include "player/sequencer/internal.h"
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
    double frames = (1000.0 / (bpm * static_cast<double>(0.4f))) * outputRate *
                    static_cast<double>(0.001f);
    int32_t rounded = roundToInt(frames);
    song->samplesPerTick = rounded < 1 ? 1 : rounded;
}
