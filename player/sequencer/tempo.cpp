// The tempo-to-frames conversion: how many output frames one tick lasts.
#include "player/sequencer/internal.h"
#include "player/common.h"
#include "player/output/output.h"

void setTempo(Song* song, int32_t bpm) {
    // A module's tempo of 0 or below has no meaning; it plays at the usual 125.
    if (bpm < 1) bpm = 125;
    song->bpm = bpm;
    double frames = (1000.0 / (bpm * static_cast<double>(0.4f))) * outputRate *
                    static_cast<double>(0.001f);
    int32_t rounded = roundToInt(frames);
    song->samplesPerTick = rounded < 1 ? 1 : rounded;
}
