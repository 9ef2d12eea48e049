// Playback control for the visual half: starting the embedded music, stopping
// it, pausing it, and telling which order position is being heard.
#include "player/output/control.h"
#include "player/output/output.h"
#include "player/song/loader.h"
#include "platform/atomic.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "platform/wave.h"

Song* loadedSong;
int32_t paused;

enum { MusicRate = 44100 };

// Resumes a paused thread first: it may be held inside a block with renderBusy
// set, and the release below waits until that flag clears.
static Song* stopMusic() {
    if (paused) togglePause();
    releaseSong(loadedSong);
    loadedSong = nullptr;
    closeWaveDevice();
    zeroFree(outputBuffer);
    outputBuffer = nullptr;
    forgetWaveBuffer();
    return nullptr;
}

// A start always ends what played before, so a device or song is never opened
// or loaded twice.
static Song* startMusic(const uint8_t* blob) {
    stopMusic();
    if (!openOutput(MusicRate)) return nullptr;
    Song* song = loadSong(blob);
    if (!song) return nullptr;
    loadedSong = song;
    if (!startPlayback(song)) {
        releaseSong(song);
        loadedSong = nullptr;
        return nullptr;
    }
    return song;
}

Song* playMusic(const uint8_t* blob) { return blob ? startMusic(blob) : stopMusic(); }

// Pausing holds the renderer before the device; resuming starts the device
// before the renderer. Without running playback there is nothing to hold, and
// the call reports "running" without changing anything.
int togglePause() {
    if (!paused && !outputThread) return 0;
    paused = ~paused;
    if (paused) {
        suspendThread(outputThread);
        pauseWaveDevice();
    } else {
        restartWaveDevice();
        resumeThread(outputThread);
    }
    return paused ? 1 : 0;
}

// Before playback has started and after a stop there are no records: the
// position is then order 0, row 0.
uint32_t currentOrder(uint32_t* row) {
    uint32_t order = 0;
    uint32_t rowValue = 0;
    int32_t block = loadRelaxed(&audibleBlock);
    if (timeInfos && block >= 0 && block < blockCount()) {
        order = loadRelaxed(&timeInfos[block].order);
        rowValue = loadRelaxed(&timeInfos[block].row);
    }
    if (row) *row = rowValue;
    return order;
}
