#include "tools/render/offline.h"
#include "tools/render/wavfile.h"
#include "player/output/control.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"
#include "platform/native/virtualwave.h"

namespace {

// Watches the sequencer's ticks: their frames, the row ticks for --rows, and
// the end of one pass (a row tick that comes back to an order and row already
// played, while no pattern loop is repeating rows).
struct TickWatch {
    TickCallback sequencer;
    int64_t tickFrame;      // output frame where the next tick starts
    int64_t endFrame;       // frames to render; lowered when the pass ends
    int onePass;
    FILE* rows;
    uint8_t visited[256 * 256 / 8];
};

TickWatch watch;

int patternLoopRepeating(const Song* song) {
    int32_t count = song->channelCount < int32_t(MaxChannels) ? song->channelCount : int32_t(MaxChannels);
    for (int32_t i = 0; i < count; i++) {
        if (channels[i].loopCounter != 0) return 1;
    }
    return 0;
}

// Returns 0 when this row tick ends the pass. looping: a pattern loop was
// repeating rows when the tick began (its last pass ends the count in this very
// row, so the state after the tick would not show it).
int noteRowTick(int32_t order, int32_t row, int64_t frame, int looping) {
    uint32_t key = (static_cast<uint32_t>(order) & 255) << 8 | (static_cast<uint32_t>(row) & 255);
    uint8_t bit = static_cast<uint8_t>(1 << (key & 7));
    if (watch.onePass && (watch.visited[key >> 3] & bit) && !looping) return 0;
    watch.visited[key >> 3] |= bit;
    if (watch.rows) std::fprintf(watch.rows, "%lld %d %d\n", static_cast<long long>(frame), order, row);
    return 1;
}

// A row tick takes the pending position first (the tick driver's rule), so the
// row it plays is known before the call.
void watchTick(Song* song) {
    int64_t frame = watch.tickFrame;
    int rowTick = song->tick == 0;
    int32_t order = song->nextOrder >= 0 ? song->nextOrder : song->order;
    int32_t row = song->nextRow >= 0 ? song->nextRow : song->row;
    int looping = rowTick && patternLoopRepeating(song);
    if (watch.sequencer) watch.sequencer(song);
    watch.tickFrame += song->samplesPerTick > 0 ? song->samplesPerTick : 1;
    if (!rowTick || frame >= watch.endFrame) return;
    if (!noteRowTick(order, row, frame, looping)) watch.endFrame = frame;
}

void showProgress(int64_t frames) {
    std::fprintf(stderr, "\rrendering: %lld.%01lld s", static_cast<long long>(frames / RenderRate),
                 static_cast<long long>(frames % RenderRate * 10 / RenderRate));
}

// Plays the device block by block: each played block goes to the file (when
// there is one), then the blocks the device has passed are rendered again, as
// the output thread would.
void playBlocks(WavFile* wav, int progress) {
    int64_t written = 0;
    int32_t block = 0;
    int32_t shown = 0;
    while (written < watch.endFrame) {
        int64_t left = watch.endFrame - written;
        uint32_t take = static_cast<uint32_t>(left < blockFrames ? left : blockFrames);
        if (wav) appendWav(wav, outputBuffer + block * blockFrames * 2, take);
        written += take;
        advanceVirtualWave(static_cast<uint32_t>(blockFrames));
        block = block + 1 == blockCount() ? 0 : block + 1;
        catchUpTo(block);
        if (progress && ++shown == 50) {
            shown = 0;
            showProgress(written);
        }
    }
    if (progress) {
        showProgress(written);
        std::fputc('\n', stderr);
    }
}

}  // namespace

static void startWatch(int64_t frames) {
    watch = TickWatch{};
    watch.onePass = frames == 0;
    watch.endFrame = watch.onePass ? int64_t(PassLimitSeconds) * RenderRate : frames;
}

int64_t measurePass(const uint8_t* blob) {
    startWatch(0);
    if (!openOutput(RenderRate)) return 0;
    Song* song = loadSong(blob);
    if (!song) {
        playMusic(nullptr);
        return -1;
    }
    loadedSong = song;
    watch.sequencer = song->tickCallback;
    song->tickCallback = watchTick;
    int started = startPlayback(song);
    if (started) playBlocks(nullptr, 0);
    playMusic(nullptr);
    return started ? watch.endFrame : 0;
}

RenderResult renderSong(const RenderRequest* request) {
    startWatch(request->frames);
    watch.rows = request->rows;
    if (!openOutput(RenderRate)) return CannotWrite;
    Song* song = loadSong(request->blob);
    if (!song) {
        playMusic(nullptr);
        return Rejected;
    }
    loadedSong = song;  // so that the stop below releases it
    watch.sequencer = song->tickCallback;
    song->tickCallback = watchTick;
    WavFile wav;
    if (!openWav(&wav, request->outputPath, RenderRate)) {
        playMusic(nullptr);
        return CannotWrite;
    }
    int started = startPlayback(song);
    if (started) playBlocks(&wav, request->progress);
    playMusic(nullptr);
    return closeWav(&wav) && started ? Rendered : CannotWrite;
}
