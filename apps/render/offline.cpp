#include "apps/render/offline.h"
#include "apps/render/wavfile.h"
#include "player/output/control.h"
#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/sequencer/profile.h"
#include "player/song/loader.h"
#include "platform/native/virtualwave.h"
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Watches the sequencer's ticks: their frames, the row ticks for --rows, and
// the end of each pass (a row tick that comes back to where the pass has
// already been; what counts as the same place is the profile's rule).
struct TickWatch {
    TickCallback sequencer;
    int64_t tickFrame;  // output frame where the next tick starts
    int64_t endFrame;   // frames to render; lowered when the last pass ends
    int onePass;
    int32_t passesLeft;
    FILE* rows;
    int rowsError;       // errno of the listing's first failed write
    int32_t startOrder;  // taken as a pending jump by the first tick; then 0
};

TickWatch watch;

// One bit per order (up to 256) and row (patterns hold up to 65,535 rows), and
// which orders' rows hold a set bit: a pass forgets only those, so a render
// touches the pages of the orders it plays, not all 2 MiB.
enum { OrderBytes = 65536 / 8 };
uint8_t visited[256 * OrderBytes];
uint8_t visitedOrders[256];

// The states a row tick of the pass began in, when a pass ends at a repeated
// loop state: the position and the row the next pattern starts at (first
// word, bit 63 marks a used slot) and every channel's loop count, four bits
// each. An open-addressed table; once three quarters of it are used no more
// states are kept, and the pass bound ends a pass that has not come back to a
// kept one (393,216 kept rows outlast a whole 10-minute pass of one-tick rows
// at the highest tempo, 2.5 ms a tick).
struct LoopState {
    uint64_t place;
    uint64_t counts[2];
};
enum : uint32_t { StateSlots = 1u << 19, StateKeep = StateSlots / 4 * 3 };
LoopState states[StateSlots];
uint32_t stateCount;

int64_t minimum(int64_t a, int64_t b) { return a < b ? a : b; }

int32_t watchedChannels(const Song* song) {
    return song->channelCount < int32_t(MaxChannels) ? song->channelCount : int32_t(MaxChannels);
}

int patternLoopRepeating(const Song* song) {
    for (int32_t i = 0; i < watchedChannels(song); i++) {
        if (channels[i].loopCounter != 0) return 1;
    }
    return 0;
}

// The loop state a row tick at order and row begins in: the row the next
// pattern starts at is read after the tick takes its pending position (a jump
// or break sets it back to 0).
LoopState loopStateAt(const Song* song, int32_t order, int32_t row) {
    LoopState state = {};
    uint32_t carried = song->nextOrder >= 0 ? 0 : static_cast<uint32_t>(song->carriedRow);
    state.place = uint64_t(1) << 63 | uint64_t(carried & 0xFFFF) << 32 | (static_cast<uint64_t>(order) & 255) << 16 |
                  (static_cast<uint64_t>(row) & 0xFFFF);
    for (int32_t i = 0; i < watchedChannels(song); i++)
        state.counts[i / 16] |= (static_cast<uint64_t>(channels[i].loopCounter) & 15) << (i % 16 * 4);
    return state;
}

// Returns 1 when the state was kept before; otherwise keeps it (while there
// is room) and returns 0.
int seenLoopState(const LoopState* state) {
    uint64_t hash = state->place * 0x9E3779B97F4A7C15u ^ state->counts[0] * 0xC2B2AE3D27D4EB4Fu ^
                    state->counts[1] * 0x165667B19E3779F9u;
    uint32_t slot = static_cast<uint32_t>(hash >> 40) & (StateSlots - 1);
    for (;;) {
        LoopState* kept = &states[slot];
        if (kept->place == 0) break;
        if (kept->place == state->place && kept->counts[0] == state->counts[0] && kept->counts[1] == state->counts[1])
            return 1;
        slot = (slot + 1) & (StateSlots - 1);
    }
    if (stateCount < StateKeep) {
        states[slot] = *state;
        stateCount++;
    }
    return 0;
}

void forgetPass() {
    for (int32_t order = 0; order < 256; order++) {
        if (!visitedOrders[order]) continue;
        std::memset(visited + order * OrderBytes, 0, OrderBytes);
        visitedOrders[order] = 0;
    }
    if (stateCount != 0) std::memset(states, 0, sizeof states);
    stateCount = 0;
}

// Whether a row tick comes back to where this pass has been, and notes it.
// By the intro's rule: an order and row already played, while no pattern loop
// was repeating rows when the tick began (looping; its last pass ends the
// count in this very row, so the state after the tick would not show it). In
// the FT2 profile: the same order, row and loop state (state).
int revisits(const Song* song, uint32_t key, int looping, const LoopState* state) {
    uint8_t bit = static_cast<uint8_t>(1 << (key & 7));
    int again = endsPassOnRepeatedLoopState(song) ? seenLoopState(state) : (visited[key >> 3] & bit) && !looping;
    visited[key >> 3] |= bit;
    visitedOrders[key >> 16] = 1;
    return again;
}

// Returns 0 when this row tick ends the last pass. A pass that ends before the
// last one starts the next with this row as its first.
int noteRowTick(const Song* song, int32_t order, int32_t row, int64_t frame, int looping, const LoopState* state) {
    uint32_t key = (static_cast<uint32_t>(order) & 255) << 16 | (static_cast<uint32_t>(row) & 0xFFFF);
    if (watch.onePass && revisits(song, key, looping, state)) {
        if (--watch.passesLeft <= 0) return 0;
        forgetPass();
        revisits(song, key, looping, state);
    }
    if (watch.rows && !watch.rowsError &&
        std::fprintf(watch.rows, "%lld %d %d\n", static_cast<long long>(frame), order, row) < 0)
        watch.rowsError = errno ? errno : EIO;
    return 1;
}

// A row tick takes the pending position first (the tick driver's rule), so the
// row it plays is known before the call.
void watchTick(Song* song) {
    if (watch.startOrder > 0) {
        song->nextOrder = watch.startOrder;
        song->nextRow = 0;
        watch.startOrder = 0;
    }
    int64_t frame = watch.tickFrame;
    int rowTick = song->tick == 0;
    int32_t order = 0;
    int32_t row = 0;
    nextRowTickPosition(song, &order, &row);
    int looping = rowTick && patternLoopRepeating(song);
    LoopState state = {};
    if (rowTick && endsPassOnRepeatedLoopState(song)) state = loopStateAt(song, order, row);
    if (watch.sequencer) watch.sequencer(song);
    watch.tickFrame += song->samplesPerTick > 0 ? song->samplesPerTick : 1;
    if (!rowTick || frame >= watch.endFrame) return;
    if (!noteRowTick(song, order, row, frame, looping, &state)) watch.endFrame = frame;
}

void startWatch(const RenderRequest* request, Song* song, FILE* rows) {
    watch = TickWatch{};
    forgetPass();
    int64_t limit = renderFrameLimit(request->rate, request->floats);
    watch.onePass = request->frames == 0;
    watch.passesLeft = request->passes > 0 ? request->passes : 1;
    watch.endFrame = watch.onePass ? minimum(int64_t(PassLimitSeconds) * request->rate * watch.passesLeft, limit)
                                   : minimum(request->frames, limit);
    watch.rows = rows;
    watch.startOrder = request->startOrder;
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

int stopAsked(const RenderRequest* request) { return request->stop && *request->stop; }

// Float frames for the file: the mix as 16-bit frames would carry it, scaled
// to 1.0 at full scale (a power of two, so no value rounds).
float floatFrames[MaxRate / 50 * 2];

int anySound(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (bytes[i]) return 1;
    return 0;
}

// Plays the device block by block: each played block goes to the file, then
// the blocks the device has passed are rendered again, as the output thread
// would. A failed write, a failed row listing or a stop ends it at a block's
// end. Returns the frames handed to the file.
int64_t playBlocks(WavFile* wav, const RenderRequest* request, int* sounded) {
    int64_t written = 0;
    int32_t block = 0;
    int32_t shown = 0;
    while (written < watch.endFrame && !wav->error && !watch.rowsError && !stopAsked(request)) {
        int64_t left = watch.endFrame - written;
        uint32_t take = static_cast<uint32_t>(left < blockFrames ? left : blockFrames);
        const void* frames = outputBuffer + block * blockFrames * 2;
        if (request->floats) {
            const float* mixed = mixBuffer + block * blockFrames * 2;
            for (uint32_t i = 0; i < take * 2; i++) floatFrames[i] = mixed[i] * (1.0f / 32768.0f);
            frames = floatFrames;
        }
        if (!*sounded) *sounded = anySound(static_cast<const uint8_t*>(frames), take * (request->floats ? 8 : 4));
        appendWav(wav, frames, take);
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
    return written;
}

}  // namespace

int64_t renderFrameLimit(int32_t rate, int floats) {
    return minimum(int64_t(6 * 3600) * rate, int64_t(floats ? MaxFloatWavFrames : MaxWavFrames));
}

namespace {

// Channel c mutes its two voices (c and its twin, c + 32), into scratch frames
// of a block's length.
void muteChannels(uint32_t channelsMuted, std::vector<float>* scratch) {
    mutedVoices = uint64_t(channelsMuted) | uint64_t(channelsMuted) << TwinOffset;
    scratch->assign(channelsMuted ? size_t(blockFrames) * 2 : 0, 0.0f);
    mutedFrames = channelsMuted ? scratch->data() : nullptr;
}

void fillFacts(const Song* song, SongFacts* facts) {
    *facts = SongFacts{};
    facts->channels = song->channelCount;
    facts->orders = song->songLength;
    facts->instruments = song->instrumentCount;
    for (int32_t i = 0; i < song->instrumentCount; i++) facts->samples += song->instruments[i].sampleCount;
    facts->linear = (song->flags & LinearFrequencies) ? 1 : 0;
    facts->speed = song->defaultSpeed;
    facts->bpm = song->defaultBpm;
}

}  // namespace

RenderResult renderSong(const RenderRequest* request, WavFile* wav, RenderOutcome* outcome) {
    RenderOutcome ignored;
    if (!outcome) outcome = &ignored;
    *outcome = RenderOutcome{};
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
    WavOpen opened = openWav(wav, request->outputPath, request->rate, known, request->replace, request->floats);
    if (opened != WavOpened) {
        playMusic(nullptr);
        return opened == WavExists ? OutputExists : CannotWrite;
    }
    std::vector<float> scratch;
    muteChannels(request->mutedChannels, &scratch);
    int started = startPlayback(song);
    int64_t played = started ? playBlocks(wav, request, &outcome->sounded) : 0;
    outcome->stopped = started && played < watch.endFrame && stopAsked(request);
    playMusic(nullptr);
    muteChannels(0, &scratch);
    if (request->onlySounding && !outcome->sounded) wav->discard = 1;
    if (request->rows && std::fflush(request->rows) != 0 && !watch.rowsError) watch.rowsError = errno ? errno : EIO;
    outcome->rowsError = watch.rowsError;
    int closed = closeWav(wav);
    outcome->frames = static_cast<int64_t>(wav->dataBytes / (request->floats ? 8 : 4));
    return closed && started ? Rendered : CannotWrite;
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
    fillFacts(song, facts);
    // The tick driver alone, from the position and channels a playback start
    // sets up: the ticks fall on the frames they fall on in a render.
    resetPlayback(song);
    startWatch(request, song, nullptr);
    while (watch.tickFrame < watch.endFrame && !stopAsked(request)) song->tickCallback(song);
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

RenderResult describeSong(const uint8_t* blob, uint8_t profile, SongFacts* facts) {
    *facts = SongFacts{};
    Song* song = loadSongFor(blob, sequencerTick, profile);
    if (!song) return Rejected;
    fillFacts(song, facts);
    releaseSong(song);
    return Rendered;
}

int32_t channelInstruments(const uint8_t* blob, uint8_t profile, int32_t* instruments) {
    Song* song = loadSongFor(blob, sequencerTick, profile);
    if (!song) return -1;
    int32_t count = song->channelCount < int32_t(MaxChannels) ? song->channelCount : int32_t(MaxChannels);
    std::vector<uint32_t> uses(size_t(MaxChannels) * 129, 0);
    for (int32_t order = 0; order < song->songLength && order < 256; order++) {
        int32_t number = song->orderTable[order];
        if (number >= song->patternCount || !song->patterns[number].cells) continue;
        const Pattern& pattern = song->patterns[number];
        for (int32_t row = 0; row < pattern.rowCount; row++)
            for (int32_t c = 0; c < count; c++) {
                const Cell& cell = pattern.cells[row * song->channelCount + c];
                if (cell.instrument > 0 && cell.instrument <= 128) uses[size_t(c) * 129 + cell.instrument]++;
            }
    }
    for (int32_t c = 0; c < count; c++) {
        instruments[c] = 0;
        for (int32_t i = 1; i <= 128; i++)
            if (uses[size_t(c) * 129 + i] > uses[size_t(c) * 129 + instruments[c]]) instruments[c] = i;
    }
    releaseSong(song);
    return count;
}
