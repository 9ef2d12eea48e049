// Playback control for the visual half: starting the embedded music, stopping
// it, pausing it, and telling which order position is being heard.
#include "player/output/control.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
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
    releaseDeviceBuffer();
    return nullptr;
}

// A start always ends what played before, so a device or song is never opened
// or loaded twice. When the music cannot be heard (no device, or one that
// fails to take the buffer) the song still plays on the silent clock, so the
// show follows its order positions all the same; the result is then null, as
// nothing is heard, while loadedSong holds the song until the stop.
static Song* startMusic(const uint8_t* blob) {
    stopMusic();
    int deviceOpen = openOutput(MusicRate);
    if (!deviceOpen) openSilentOutput(MusicRate);
    Song* song = loadSong(blob, sequencerTick);
    if (!song) return nullptr;
    loadedSong = song;
    if (deviceOpen && startPlayback(song)) return song;
    if (!startSilentPlayback(song)) {
        releaseSong(song);
        loadedSong = nullptr;
    }
    return nullptr;
}

Song* playMusic(const uint8_t* blob) { return blob ? startMusic(blob) : stopMusic(); }

// Pausing holds the renderer before the device; resuming starts the device
// before the renderer. On the silent clock the clock itself is held, and the
// thread, which then finds nothing to render, keeps polling. Without running
// playback there is nothing to hold, and the call reports "running" without
// changing anything.
int togglePause() {
    if (!paused && !outputThread) return 0;
    paused = ~paused;
    if (silentOutput) {
        holdSilentClock(paused != 0);
    } else if (paused) {
        suspendThread(outputThread);
        pauseWaveDevice();
    } else {
        restartWaveDevice();
        resumeThread(outputThread);
    }
    return paused ? 1 : 0;
}

uint8_t readsHeardFrame;

// The block the device plays and the frame inside it, from a reading of its
// own: audibleBlock, or the block after it when the output thread has not yet
// seen the device move on (that block's record, made one ring earlier, is the
// sound being heard). Any other reading (a count that has just wrapped before
// the thread published it, a device that cannot tell) leaves audibleBlock and
// its end. Returns the frame inside *block, blockFrames for its end.
static int32_t heardFrame(int32_t* block) {
    uint32_t bytes = 0;
    if (!readsHeardFrame || silentOutput || !waveBytesPlayed(&bytes)) return blockFrames;
    int32_t frame = ringFrameAt(bytes);
    int32_t heard = frame / blockFrames;
    int32_t next = *block + 1 >= blockCount() ? 0 : *block + 1;
    if (heard != *block && heard != next) return blockFrames;
    *block = heard;
    return frame % blockFrames;
}

// Before playback has started and after a stop there are no records: the
// position is then order 0, row 0.
uint32_t currentOrder(uint32_t* row) {
    uint32_t order = 0;
    uint32_t rowValue = 0;
    int32_t block = loadRelaxed(&audibleBlock);
    if (timeInfos && block >= 0 && block < blockCount()) {
        int32_t frame = heardFrame(&block);
        const TimeInfo* info = &timeInfos[block];
        int early = frame < int32_t(loadRelaxed(&info->changeFrame));
        order = loadRelaxed(early ? &info->earlierOrder : &info->order);
        rowValue = loadRelaxed(early ? &info->earlierRow : &info->row);
    }
    if (row) *row = rowValue;
    return order;
}
