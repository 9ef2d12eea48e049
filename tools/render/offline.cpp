#include "tools/render/offline.h"
#include "tools/render/wavfile.h"
#include "player/output/control.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"
#include "platform/native/virtualwave.h"
#include <cstring>

namespace {

// Watches the sequencer's ticks: their frames, the row ticks for --rows, and
// the end of each pass (a row tick that comes back to an order and row already
// played in this pass, while no pattern loop is repeating rows).
struct TickWatch {
    TickCallback sequencer;
    int64_t tickFrame;      // output frame where the next tick starts
    int64_t endFrame;       // frames to render; lowered when the last pass ends
    int onePass;
    int32_t passesLeft;
    FILE* rows;
};

TickWatch watch;

// One bit per order (up to 256) and row (patterns hold up to 65,535 rows).
uint8_t visited[256 * 65536 / 8];

int64_t minimum(int64_t a, int64_t b) { return a < b ? a : b; }

int patternLoopRepeating(const Song* song) {
    int32_t count = song->channelCount < int32_t(MaxChannels) ? song->channelCount : int32_t(MaxChannels);
    for (int32_t i = 0; i < count; i++) {
        if (channels[i].loopCounter != 0) return 1;
    }
    return 0;
}

// Returns 0 when this row tick ends the last pass. looping: a pattern loop was
// repeating rows when the tick began (its last pass ends the count in this very
// row, so the state after the tick would not show it). A pass that ends before
// the last one starts the next with this row as its first.
int noteRowTick(int32_t order, int32_t row, int64_t frame, int looping) {
    uint32_t key = (static_cast<uint32_t>(order) & 255) << 16 | (static_cast<uint32_t>(row) & 0xFFFF);
    uint8_t bit = static_cast<uint8_t>(1 << (key & 7));
    if (watch.onePass && (visited[key >> 3] & bit) && !looping) {
        if (--watch.passesLeft <= 0) return 0;
        std::memset(visited, 0, sizeof visited);
    }
    visited[key >> 3] |= bit;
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

void startWatch(const RenderRequest* request, Song* song, FILE* rows) {
    watch = TickWatch{};
    std::memset(visited, 0, sizeof visited);
    int64_t limit = renderFrameLimit(request->rate);
    watch.onePass = request->frames == 0;
    watch.passesLeft = request->passes > 0 ? request->passes : 1;
    watch.endFrame = watch.onePass ? minimum(int64_t(PassLimitSeconds) * request->rate * watch.passesLeft, limit)
                                   : minimum(request->frames, limit);
    watch.rows = rows;
    watch.sequencer = song->tickCallback;
    song->tickCallback = watchTick;
}

// Seconds to one decimal, rounded down, as "12.3".
void printSeconds(int64_t frames, int32_t rate) {
    std::fprintf(stderr, "%lld.%01lld", static_cast<long long>(frames / rate),
                 static_cast<long long>(frames % rate * 10 / rate));
}

void showProgress(int64_t frames, int64_t total, int32_t rate) {
    std::fputs("\rrendering: ", stderr);
    printSeconds(frames, rate);
    if (total > 0) {
        std::fputs(" / ", stderr);
        printSeconds(total, rate);
    }
    std::fputs(" s", stderr);
}

// Plays the device block by block: each played block goes to the file, then
// the blocks the device has passed are rendered again, as the output thread
// would.
void playBlocks(WavFile* wav, const RenderRequest* request) {
    int64_t written = 0;
    int32_t block = 0;
    int32_t shown = 0;
    while (written < watch.endFrame && !wav->error) {
        int64_t left = watch.endFrame - written;
        uint32_t take = static_cast<uint32_t>(left < blockFrames ? left : blockFrames);
        appendWav(wav, outputBuffer + block * blockFrames * 2, take);
        written += take;
        advanceVirtualWave(static_cast<uint32_t>(blockFrames));
        block = block + 1 == blockCount() ? 0 : block + 1;
        catchUpTo(block);
        if (request->progress && ++shown == 50) {
            shown = 0;
            showProgress(written, request->totalFrames, request->rate);
        }
    }
    if (request->progress) {
        showProgress(written, request->totalFrames, request->rate);
        std::fputc('\n', stderr);
    }
}

}  // namespace

int64_t renderFrameLimit(int32_t rate) { return minimum(int64_t(6 * 3600) * rate, int64_t(MaxWavFrames)); }

RenderResult renderSong(const RenderRequest* request, WavFile* wav) {
    *wav = WavFile{};
    wav->fd = -1;
    if (!openOutput(request->rate)) return CannotWrite;
    Song* song = loadSongFor(request->blob, sequencerTick, request->profile);
    if (!song) {
        playMusic(nullptr);
        return Rejected;
    }
    loadedSong = song;  // so that the stop below releases it
    startWatch(request, song, request->rows);
    uint32_t known = request->frames > 0 ? static_cast<uint32_t>(watch.endFrame) : 0;
    WavOpen opened = openWav(wav, request->outputPath, request->rate, known, request->replace);
    if (opened != WavOpened) {
        playMusic(nullptr);
        return opened == WavExists ? OutputExists : CannotWrite;
    }
    int started = startPlayback(song);
    if (started) playBlocks(wav, request);
    playMusic(nullptr);
    return closeWav(wav) && started ? Rendered : CannotWrite;
}

RenderResult measureSong(const RenderRequest* request, SongFacts* facts) {
    *facts = SongFacts{};
    if (!openOutput(request->rate)) return CannotWrite;
    Song* song = loadSongFor(request->blob, sequencerTick, request->profile);
    if (!song) {
        playMusic(nullptr);
        return Rejected;
    }
    loadedSong = song;
    facts->channels = song->channelCount;
    facts->orders = song->songLength;
    facts->instruments = song->instrumentCount;
    for (int32_t i = 0; i < song->instrumentCount; i++) facts->samples += song->instruments[i].sampleCount;
    facts->linear = (song->flags & LinearFrequencies) ? 1 : 0;
    facts->speed = song->defaultSpeed;
    facts->bpm = song->defaultBpm;
    // The tick driver alone, from the position and channels a playback start
    // sets up: the ticks fall on the frames they fall on in a render.
    resetPlayback(song);
    startWatch(request, song, nullptr);
    while (watch.tickFrame < watch.endFrame) song->tickCallback(song);
    facts->frames = watch.endFrame;
    playMusic(nullptr);
    return Rendered;
}

int64_t measurePass(const uint8_t* blob) {
    RenderRequest request = {};
    request.blob = blob;
    request.rate = DefaultRate;
    request.passes = 1;
    SongFacts facts;
    RenderResult result = measureSong(&request, &facts);
    if (result == Rejected) return -1;
    return result == Rendered ? facts.frames : 0;
}
