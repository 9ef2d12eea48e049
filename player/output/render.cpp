// Rendering one block of the ring: the block is cut into stretches at tick
// boundaries, the sequencer runs at each boundary and the mixer fills the
// stretches between, then the floats are saturated into the device buffer.
#include "player/output/output.h"
#include "player/output/mixer.h"
#include "player/output/mixer_internal.h"
#include "player/common.h"
#include "platform/atomic.h"
#include <emmintrin.h>
#if FROSTLUMEN_WIDE_RUNS
#include <immintrin.h>
#endif

static void clearFrames(float* frames, int32_t count) {
    for (int32_t i = 0; i < count * 2; i++) frames[i] = 0.0f;
}

// Runs the tick that is due and returns its length in frames. The length is read
// after the call, so a tempo change made by this tick already sets it; a length
// below one frame (never set by the sequencer) counts as one.
static int32_t runTick(Song* song) {
    if (song->tickCallback) song->tickCallback(song);
    return song->samplesPerTick > 0 ? song->samplesPerTick : 1;
}

struct OrderChange {
    uint8_t earlierOrder;
    uint8_t earlierRow;
    uint16_t frame;
};

static void recordPosition(TimeInfo* info, const Song* song, const OrderChange& change) {
    storeRelaxed(&info->order, static_cast<uint8_t>(song->order));
    storeRelaxed(&info->row, static_cast<uint8_t>(song->row));
    storeRelaxed(&info->earlierOrder, change.earlierOrder);
    storeRelaxed(&info->earlierRow, change.earlierRow);
    storeRelaxed(&info->changeFrame, change.frame);
}

// Runs the tick due at frame `done` of the block and notes where it changes
// the order: a row tick takes its position first, so the new order's sound
// begins at this tick's first frame.
static int32_t runTickNoting(Song* song, int32_t done, OrderChange* change) {
    uint8_t order = static_cast<uint8_t>(song->order);
    uint8_t row = static_cast<uint8_t>(song->row);
    int32_t length = runTick(song);
    if (static_cast<uint8_t>(song->order) != order) {
        change->earlierOrder = order;
        change->earlierRow = row;
        change->frame = static_cast<uint16_t>(done);
    }
    return length;
}

// On the silent clock a block has no frames to fill: the same stretches are
// counted out and the same ticks run, so the block ends on the position the
// device path would record, but nothing is mixed or converted.
void renderBlock() {
    Song* song = playingSong;
    if (!song || !timeInfos || blockFrames <= 0) return;
    int32_t start = nextBlock * blockFrames;
    float* frames = nullptr;
    if (!silentOutput) {
        if (!mixBuffer || !outputBuffer) return;
        frames = mixBuffer + start * 2;
        clearFrames(frames, blockFrames);
    }
    int32_t done = 0;
    int32_t left = song->tickSamplesLeft;
    OrderChange change = {static_cast<uint8_t>(song->order), static_cast<uint8_t>(song->row), 0};
    while (done < blockFrames) {
        if (left <= 0) left = runTickNoting(song, done, &change);
        int32_t count = done + left > blockFrames ? blockFrames - done : left;
        if (frames) mixVoices(frames + done * 2, count);
        done += count;
        left -= count;
    }
    // A block with no change records the end's position as the earlier one too.
    if (change.frame == 0) change = {static_cast<uint8_t>(song->order), static_cast<uint8_t>(song->row), 0};
    recordPosition(&timeInfos[nextBlock], song, change);
    song->tickSamplesLeft = left;
    if (frames) clipBlock(outputBuffer + start * 2, frames, blockFrames);
    nextBlock++;
    if (nextBlock >= blockCount()) nextBlock = 0;
}

// Four values at a time: clamped to the 16-bit range first (the conversion
// itself cannot hold values beyond 32 bits), then rounded to nearest with ties
// to even by the SSE conversion, then packed with saturation.
static void clipFour(int16_t* destination, const float* source) {
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    __m128 values = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(source), high), low);
    __m128i words = _mm_cvtps_epi32(values);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_packs_epi32(words, words));
}

static int16_t clipOne(float value) {
    __m128 clamped = _mm_max_ss(_mm_min_ss(_mm_set_ss(value), _mm_set_ss(32767.0f)), _mm_set_ss(-32768.0f));
    return static_cast<int16_t>(_mm_cvtss_si32(clamped));
}

#if FROSTLUMEN_WIDE_RUNS
// Sixteen values at a time in 256-bit registers, for processors with AVX2: the
// same clamps and conversion, lane by lane; the pack works within each half,
// so the quarters are put back in order after it.
__attribute__((target("avx2"))) static int32_t clipWide(int16_t* destination, const float* source, int32_t count) {
    const __m256 low = _mm256_set1_ps(-32768.0f);
    const __m256 high = _mm256_set1_ps(32767.0f);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i first = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(source + i), high), low));
        const __m256i second =
            _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(source + i + 8), high), low));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), 0xD8));
    }
    return i;
}
#endif

void clipBlock(int16_t* destination, const float* source, int32_t frames) {
    if (frames <= 0 || !destination || !source) return;
    int32_t count = frames * 2;
    int32_t i = 0;
#if FROSTLUMEN_WIDE_RUNS
    if (wideRuns) i = clipWide(destination, source, count);
#endif
    for (; i + 4 <= count; i += 4) clipFour(destination + i, source + i);
    for (; i < count; i++) destination[i] = clipOne(source[i]);
}
