// Weak stand-ins for the pieces of other player areas, so that one area's tests
// can link before the others exist. A real definition always replaces these.
#include "player/output/output.h"
#include "player/output/mixer.h"
#include "player/sequencer/sequencer.h"

#define WEAK __attribute__((weak))

WEAK void sequencerTick(Song*) {}
WEAK void setTempo(Song* song, int32_t bpm) {
    song->bpm = bpm;
    song->samplesPerTick = 882;
}
WEAK Channel channels[MaxChannels];
WEAK Voice voices[VoiceCount];
WEAK void resetVoices() {}
WEAK void mixVoices(float*, int32_t) {}
WEAK int32_t outputRate = 44100;
WEAK int32_t rampFrames = 128;
WEAK float rampScale = 1.0f / 128;
WEAK uint8_t renderBusy;
WEAK int stopPlayback(Song*) { return 1; }
