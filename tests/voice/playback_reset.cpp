#include "tests/voice/playback_reset.h"
#include "player/output/mixer.h"
#include "player/song/loader.h"
#include <cstddef>

Song* loadModuleBytes(const std::vector<uint8_t>& xm) {
    std::vector<uint8_t> blob(4 + xm.size());
    uint32_t count = static_cast<uint32_t>(xm.size());
    for (int i = 0; i < 4; i++) blob[i] = static_cast<uint8_t>(count >> (8 * i));
    for (size_t i = 0; i < xm.size(); i++) blob[4 + i] = xm[i];
    return loadSong(blob.data());
}

void resetVoiceTable() {
    for (int32_t i = 0; i < VoiceCount; i++) {
        voices[i] = Voice{};
        voices[i].index = i;
        voices[i].step = 1;
    }
}

void resetPlayback(Song* song) {
    song->nextOrder = -1;
    song->nextRow = -1;
    song->globalVolume = song->initialGlobalVolume;
    song->speed = song->defaultSpeed;
    song->row = 0;
    song->order = 0;
    song->tickSamplesLeft = 0;
    song->tick = 0;
    song->extraTicks = 0;
    setTempo(song, song->defaultBpm);
    resetVoiceTable();
    for (int32_t i = 0; i < song->channelCount && i < MaxChannels; i++) {
        channels[i] = Channel{};
        channels[i].voice = &voices[i];
    }
}

int runTick(Song* song) {
    int rowTick = song->tick == 0;
    song->tickCallback(song);
    return rowTick;
}
