/*
 * Builds a song from module bytes and steps it by calling its tick callback directly.
 */
#include "tests/voice/playback_reset.h"
#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/song/loader.h"
#include "player/sequencer/sequencer.h"
#include <cstddef>

Song* loadModuleBytes(const std::vector<uint8_t>& xm) {
    std::vector<uint8_t> blob(4 + xm.size());
    uint32_t count = static_cast<uint32_t>(xm.size());
    // Length prefix, low byte first: 300 bytes give 44, 1, 0, 0.
    for (int i = 0; i < 4; i++) blob[i] = static_cast<uint8_t>(count >> (8 * i));
    for (size_t i = 0; i < xm.size(); i++) blob[4 + i] = xm[i];
    return loadSong(blob.data(), sequencerTick);
}

void startTicking(Song* song) {
    openOutput(44100);  // the native virtual device: rate, sizes and a fresh voice table
    resetPlayback(song);
}

int runTick(Song* song) {
    // Read first, since the callback may move the tick on.
    int rowTick = song->tick == 0;
    song->tickCallback(song);
    return rowTick;
}
