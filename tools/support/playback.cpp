/*
 * Chains the XM writer, the blob prefix and the loader into a Song, then steps that Song through
 * its own tick callback once startTicking has reset it.
 */
#include "tools/support/playback.h"
#include "player/output/output.h"
#include "player/song/loader.h"

Song* loadModuleBytes(const std::vector<uint8_t>& xm) {
    std::vector<uint8_t> blob = wrapBlob(xm);
    return loadSong(blob.data(), sequencerTick);
}

Song* loadModule(const XmModule& module) { return loadModuleBytes(writeXm(module)); }

void startTicking(Song* song) {
    openOutput(44100);  // the native virtual device: rate, sizes and a fresh voice table
    resetPlayback(song);
}

int runTick(Song* song) {
    // Read before the callback, which may move tick on.
    int rowTick = song->tick == 0;
    song->tickCallback(song);
    return rowTick;
}

void runTicks(Song* song, int count) {
    for (int i = 0; i < count; i++) runTick(song);
}

XmSample loopedSample(uint8_t volume, int8_t relativeNote, int8_t finetune, int frames, uint8_t panning) {
    std::vector<int16_t> data(static_cast<size_t>(frames));
    // Climbs 0, 4 up to 124 and starts again at frame 32, so 64 frames hold two ramps.
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<int16_t>((i * 4) & 0x7F);
    XmSample sample = makeSample8(data, XmLoop::Forward, 0, static_cast<uint32_t>(frames));
    sample.volume = volume;
    sample.panning = panning;
    sample.relativeNote = relativeNote;
    sample.finetune = finetune;
    return sample;
}
