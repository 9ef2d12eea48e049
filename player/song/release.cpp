// Frees a song with everything it owns, once no block is being rendered from it.
#include "platform/memory.h"
#include "player/output/output.h"
#include "player/song/loader.h"

static void releaseInstruments(Song* song) {
    if (!song->instruments) return;
    for (int32_t i = 0; i < song->instrumentCount; i++) {
        Instrument* instrument = &song->instruments[i];
        for (int32_t j = 0; j < instrument->sampleCount; j++) {
            Sample* sample = instrument->samples[j];
            if (!sample || sample == &emptySample) continue;
            zeroFree(sample->data);
            zeroFree(sample);
        }
    }
    zeroFree(song->instruments);
    song->instruments = nullptr;
}

static void releasePatterns(Song* song) {
    if (!song->patterns) return;
    for (int32_t i = 0; i < song->patternCount; i++) zeroFree(song->patterns[i].cells);
    zeroFree(song->patterns);
    song->patterns = nullptr;
}

int releaseSong(Song* song) {
    if (!song) return 0;
    // No block may be rendering from the song while it is freed.
    waitForRenderedBlock();
    stopPlayback(song);
    releaseInstruments(song);
    releasePatterns(song);
    zeroFree(song);
    return 1;
}
