// The mixer's inner loops. Each run's length is known before it starts, so the
// loops test nothing per frame. Arithmetic, as the output bits depend on it:
// - s = s0 + t x (s1 - s0) in single precision, t = (fraction >> 1) x 2^-31;
// - steady frames: the float read from the frame plus the single-precision
//   product s x g, the sum rounded to single precision;
// - ramp frames (and the odd last frame of a steady run): the gain is carried in
//   double, s x c is formed in double, added to the float read from the frame in
//   double, and the sum is stored as a float.
// Before each advance the lowest fraction bit is cleared; the loops use the
// closed form of that advance (positionAfter in mixer_internal.h).
#include "player/output/mixer_internal.h"
#include <emmintrin.h>
#include <cstdint>
#if FROSTLUMEN_WIDE_RUNS
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>

namespace {

// The fetch policies give frames i and i + 1 as one 32-bit value, frame i in
// the low half and frame i + 1 in the high half (as they lie in memory), alone
// or as the lowest lane of a vector.

// Reads straight from the data: the run was checked to stay inside the played
// part of the sample.
struct DirectFetch {
    static inline int32_t pair(const MixRun& run, uint64_t position) {
        int32_t frames;
        std::memcpy(&frames, run.data + static_cast<uint32_t>(position >> 32), sizeof frames);
        return frames;
    }
    static inline __m128i lane(const MixRun& run, uint64_t position) {
        return _mm_loadu_si32(run.data + static_cast<uint32_t>(position >> 32));
    }
};

// Reads with the index held to 0 .. loopEnd. Used only for the rare runs that
// touch a frame before the start (a ping-pong loop that starts at frame 0 can
// reach frame -1 by a fraction) or for a voice holding odd values. Frame -1 is
// taken as a mirror of frame 0.
struct GuardedFetch {
    static inline int32_t pair(const MixRun& run, uint64_t position) {
        int64_t index = static_cast<int64_t>(position) >> 32;
        if (index < 0) return packed(run.data[0], run.data[0]);
        if (index > static_cast<int64_t>(run.loopEnd)) index = run.loopEnd;
        return packed(run.data[index], run.data[index + 1]);
    }
    static inline __m128i lane(const MixRun& run, uint64_t position) { return _mm_cvtsi32_si128(pair(run, position)); }
    static inline int32_t packed(int16_t first, int16_t second) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(first)) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
    }
};

template <class Fetch>
inline float sampleAt(const MixRun& run, uint64_t position) {
    const int32_t frames = Fetch::pair(run, position);
    const int32_t first = static_cast<int16_t>(frames), second = frames >> 16;
    const float t = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(position) >> 1)) * 0x1p-31f;
    return static_cast<float>(first) + t * static_cast<float>(second - first);
}

// The frame's two floats plus value x (gain left, gain right), formed in double
// lane by lane, stored back as floats.
inline void addInDouble(float* frame, __m128d value, __m128d gains) {
    const __m128 frameValues = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame)));
    const __m128d sum = _mm_add_pd(_mm_cvtps_pd(frameValues), _mm_mul_pd(value, gains));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_castps_si128(_mm_cvtpd_ps(sum)));
}

inline void addInDouble(float* frame, float value, __m128d gains) {
    addInDouble(frame, _mm_set1_pd(static_cast<double>(value)), gains);
}

// Where a run reads, by the closed form of positionAfter: frame k reads at
// base + k x stride, with stride = step & ~1, so the reads of four frames are
// independent. The halved fractions that t is made of advance by stride >> 1 per
// frame, modulo 2^31; `halves` holds them for the next four frames, already
// reduced modulo 2^31.
struct Cursor {
    uint64_t base;
    uint64_t stride;
    uint32_t halfStride;
    __m128i halves;
};

inline Cursor startCursor(const MixRun& run) {
    Cursor cursor;
    cursor.stride = run.step & ~uint64_t(1);
    cursor.base = runBase(run.position, run.step);
    const uint32_t half = static_cast<uint32_t>(cursor.base) >> 1;
    cursor.halfStride = static_cast<uint32_t>(cursor.stride) >> 1;
    const uint32_t step = cursor.halfStride;
    cursor.halves =
        _mm_and_si128(_mm_setr_epi32(static_cast<int32_t>(half), static_cast<int32_t>(half + step),
                                     static_cast<int32_t>(half + 2 * step), static_cast<int32_t>(half + 3 * step)),
                      _mm_set1_epi32(0x7FFFFFFF));
    return cursor;
}

// Frames k .. k + 3 as four lanes: the frame pairs read at base + j x stride and
// t from the halved fractions give s = s0 + t x (s1 - s0) in single precision.
// s0 and the difference s1 - s0 come from one multiply-add of the 16-bit pair
// each, as integers, then converted: the difference of two 16-bit values is the
// same whether formed in integers or in floats, as both are exact. `lanes` pairs are
// read (2 or 4); the other lanes repeat the first pair and are not used.
template <class Fetch>
inline __m128 fourSamples(const MixRun& fetch, const Cursor& cursor, int lanes) {
    const uint64_t base = cursor.base, stride = cursor.stride;
    const __m128i pair0 = Fetch::lane(fetch, base);
    const __m128i pair1 = Fetch::lane(fetch, base + stride);
    const __m128i pair2 = lanes > 2 ? Fetch::lane(fetch, base + 2 * stride) : pair0;
    const __m128i pair3 = lanes > 2 ? Fetch::lane(fetch, base + 3 * stride) : pair0;
    const __m128i pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair0, pair1), _mm_unpacklo_epi32(pair2, pair3));
    const __m128 first = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, _mm_set1_epi32(1)));                // s0 x 1 + s1 x 0
    const __m128 difference = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, _mm_set1_epi32(0x0001FFFF)));  // s1 - s0
    const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(cursor.halves), _mm_set1_ps(0x1p-31f));
    return _mm_add_ps(first, _mm_mul_ps(t, difference));
}

// Moves the cursor on by 2 or 4 frames.
inline void advanceCursor(Cursor& cursor, uint32_t frames) {
    cursor.base += frames * cursor.stride;
    cursor.halves =
        _mm_and_si128(_mm_add_epi32(cursor.halves, _mm_set1_epi32(static_cast<int32_t>(frames * cursor.halfStride))),
                      _mm_set1_epi32(0x7FFFFFFF));
}

// Adds two frames (the values s, s, s', s') times (gL, gR, gL, gR) to four floats
// in single precision; Aligned: the floats lie at a multiple of 16 bytes, so the
// load folds into the addition.
template <int Aligned>
inline void addTwoFrames(float* frame, __m128 samplesTwice, __m128 gains) {
    const __m128 values = Aligned ? _mm_load_ps(frame) : _mm_loadu_ps(frame);
    _mm_storeu_ps(frame, _mm_add_ps(_mm_mul_ps(samplesTwice, gains), values));
}

// Four frames per pass over quads x 4 frames; returns the frame after them.
template <class Fetch, int Aligned>
inline float* mixQuads(const MixRun& fetch, Cursor& cursor, float* frame, int32_t quads, __m128 gains) {
    for (; quads > 0; quads--) {
        const __m128 samples = fourSamples<Fetch>(fetch, cursor, 4);
        addTwoFrames<Aligned>(frame, _mm_unpacklo_ps(samples, samples), gains);
        addTwoFrames<Aligned>(frame + 4, _mm_unpackhi_ps(samples, samples), gains);
        frame += 8;
        advanceCursor(cursor, 4);
    }
    return frame;
}

// One frame in single precision, as one lane of the four-frame pass.
template <class Fetch>
inline void addOneFrame(const MixRun& fetch, uint64_t position, float* frame, float gainLeft, float gainRight) {
    const float value = sampleAt<Fetch>(fetch, position);
    frame[0] = frame[0] + value * gainLeft;
    frame[1] = frame[1] + value * gainRight;
}

// The frames of a steady run are computed each on its own, so they can be
// grouped freely: a first frame alone when that brings the floats to a multiple
// of 16 bytes, then four frames per pass, then a pair and a single frame as
// needed, all in single precision, and an odd run's last frame as in the ramp
// loop with zero increments.
template <class Fetch>
uint64_t steadyRun(const MixRun& run, float gainLeft, float gainRight, double currentLeft, double currentRight) {
    if (run.count <= 0) return run.position;
    float* frame = run.frames;
    MixRun fetch = run;  // local: the vector stores below may alias anything
    int32_t singles = run.count - (run.count & 1);
    if (singles > 0 && (reinterpret_cast<uintptr_t>(frame) & 15) == 8) {
        addOneFrame<Fetch>(fetch, fetch.position, frame, gainLeft, gainRight);
        fetch.position = positionAfter(fetch.position, fetch.step, 1);
        frame += 2;
        singles--;
    }
    Cursor cursor = startCursor(fetch);
    const __m128 gains = _mm_setr_ps(gainLeft, gainRight, gainLeft, gainRight);
    if ((reinterpret_cast<uintptr_t>(frame) & 15) == 0)
        frame = mixQuads<Fetch, 1>(fetch, cursor, frame, singles >> 2, gains);
    else
        frame = mixQuads<Fetch, 0>(fetch, cursor, frame, singles >> 2, gains);
    if (singles & 2) {
        const __m128 samples = fourSamples<Fetch>(fetch, cursor, 2);
        addTwoFrames<0>(frame, _mm_unpacklo_ps(samples, samples), gains);
        frame += 4;
        advanceCursor(cursor, 2);
    }
    if (singles & 1) {
        addOneFrame<Fetch>(fetch, cursor.base, frame, gainLeft, gainRight);
        frame += 2;
        cursor.base += cursor.stride;
    }
    if (run.count & 1) {
        addInDouble(frame, sampleAt<Fetch>(fetch, cursor.base), _mm_setr_pd(currentLeft, currentRight));
        cursor.base += cursor.stride;
    }
    return cursor.base;
}

// The ramp frames: the gains (left, right) are carried in double in one register
// and grow by their increments after each frame, frame after frame; the sample
// values, which do not depend on the gains, are formed four frames at a time.
template <class Fetch>
uint64_t rampRun(const MixRun& run, double& currentLeft, double& currentRight, double incrementLeft,
                 double incrementRight) {
    if (run.count <= 0) return run.position;
    float* frame = run.frames;
    const MixRun fetch = run;
    Cursor cursor = startCursor(run);
    __m128d gains = _mm_setr_pd(currentLeft, currentRight);
    const __m128d increments = _mm_setr_pd(incrementLeft, incrementRight);
    for (int32_t quads = run.count >> 2; quads > 0; quads--) {
        const __m128 samples = fourSamples<Fetch>(fetch, cursor, 4);
        const __m128d low = _mm_cvtps_pd(samples), high = _mm_cvtps_pd(_mm_movehl_ps(samples, samples));
        addInDouble(frame, _mm_unpacklo_pd(low, low), gains);
        gains = _mm_add_pd(gains, increments);
        addInDouble(frame + 2, _mm_unpackhi_pd(low, low), gains);
        gains = _mm_add_pd(gains, increments);
        addInDouble(frame + 4, _mm_unpacklo_pd(high, high), gains);
        gains = _mm_add_pd(gains, increments);
        addInDouble(frame + 6, _mm_unpackhi_pd(high, high), gains);
        gains = _mm_add_pd(gains, increments);
        frame += 8;
        advanceCursor(cursor, 4);
    }
    for (int32_t frames = run.count & 3; frames > 0; frames--) {
        addInDouble(frame, sampleAt<Fetch>(fetch, cursor.base), gains);
        cursor.base += cursor.stride;
        gains = _mm_add_pd(gains, increments);
        frame += 2;
    }
    _mm_storel_pd(&currentLeft, gains);
    _mm_storeh_pd(&currentRight, gains);
    return cursor.base;
}

#if FROSTLUMEN_WIDE_RUNS
// The same two loops eight and four frames at a time in 256-bit registers, for
// processors with AVX2 (chosen at run time, native 64-bit build only). Each
// value goes through the same operations in the same order as in the loops
// above, so the bits are the same; only more frames share an instruction.

#define WIDE __attribute__((target("avx2")))

// Eight frame pairs read at base + j x stride, j = 0 .. 7, into eight lanes.
WIDE inline __m256i eightPairs(const MixRun& fetch, uint64_t base, uint64_t stride) {
    const __m128i low = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(DirectFetch::lane(fetch, base), DirectFetch::lane(fetch, base + stride)),
        _mm_unpacklo_epi32(DirectFetch::lane(fetch, base + 2 * stride), DirectFetch::lane(fetch, base + 3 * stride)));
    const uint64_t middle = base + 4 * stride;
    const __m128i high = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(DirectFetch::lane(fetch, middle), DirectFetch::lane(fetch, middle + stride)),
        _mm_unpacklo_epi32(DirectFetch::lane(fetch, middle + 2 * stride),
                           DirectFetch::lane(fetch, middle + 3 * stride)));
    return _mm256_set_m128i(high, low);
}

// Frames k .. k + 7 as eight lanes: s = s0 + t x (s1 - s0) in single precision,
// t from the halved fractions, as fourSamples forms them.
WIDE inline __m256 eightSamples(const MixRun& fetch, uint64_t base, uint64_t stride, __m256i halves) {
    const __m256i pairs = eightPairs(fetch, base, stride);
    const __m256 first = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, _mm256_set1_epi32(1)));
    const __m256 difference = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x0001FFFF)));
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(halves), _mm256_set1_ps(0x1p-31f));
    return _mm256_add_ps(first, _mm256_mul_ps(t, difference));
}

WIDE uint64_t steadyRunWide(const MixRun& run, float gainLeft, float gainRight, double currentLeft,
                            double currentRight) {
    if (run.count <= 0) return run.position;
    const MixRun fetch = run;
    float* frame = run.frames;
    const int32_t singles = run.count - (run.count & 1);
    Cursor cursor = startCursor(fetch);
    const uint32_t half = static_cast<uint32_t>(cursor.base) >> 1, step = cursor.halfStride;
    __m256i halves =
        _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(half)),
                                          _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                             _mm256_set1_epi32(static_cast<int32_t>(step)))),
                         _mm256_set1_epi32(0x7FFFFFFF));
    const __m256i advance = _mm256_set1_epi32(static_cast<int32_t>(8 * step));
    const __m256 gains =
        _mm256_setr_ps(gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight);
    int32_t done = 0;
    for (; done + 8 <= singles; done += 8) {
        const __m256 samples = eightSamples(fetch, cursor.base, cursor.stride, halves);
        // (s0 s0 s1 s1 s2 s2 s3 s3) and (s4 s4 s5 s5 s6 s6 s7 s7)
        const __m256 frames0 = _mm256_permutevar8x32_ps(samples, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)),
                     frames1 = _mm256_permutevar8x32_ps(samples, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
        _mm256_storeu_ps(frame, _mm256_add_ps(_mm256_mul_ps(frames0, gains), _mm256_loadu_ps(frame)));
        _mm256_storeu_ps(frame + 8, _mm256_add_ps(_mm256_mul_ps(frames1, gains), _mm256_loadu_ps(frame + 8)));
        frame += 16;
        cursor.base += 8 * cursor.stride;
        halves = _mm256_and_si256(_mm256_add_epi32(halves, advance), _mm256_set1_epi32(0x7FFFFFFF));
    }
    cursor.halves = _mm256_castsi256_si128(halves);
    const __m128 narrowGains = _mm_setr_ps(gainLeft, gainRight, gainLeft, gainRight);
    if (singles - done >= 4) {
        frame = mixQuads<DirectFetch, 0>(fetch, cursor, frame, 1, narrowGains);
        done += 4;
    }
    if (singles - done >= 2) {
        const __m128 samples = fourSamples<DirectFetch>(fetch, cursor, 2);
        addTwoFrames<0>(frame, _mm_unpacklo_ps(samples, samples), narrowGains);
        frame += 4;
        advanceCursor(cursor, 2);
    }
    if (run.count & 1) {
        addInDouble(frame, sampleAt<DirectFetch>(fetch, cursor.base), _mm_setr_pd(currentLeft, currentRight));
        cursor.base += cursor.stride;
    }
    return cursor.base;
}

// Two frames plus values (v v v' v') x gains (gL gR gL' gR') in double, stored
// back as four floats.
WIDE inline void addTwoInDouble(float* frame, __m256d values, __m256d gains) {
    const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(frame)), _mm256_mul_pd(values, gains));
    _mm_storeu_ps(frame, _mm256_cvtpd_ps(sum));
}

// A finite double as m x 2^e with m an odd integer (0 for zero): its lowest set
// bit is at e.
struct Scaled {
    uint64_t m;
    int32_t e;
};

inline Scaled scaled(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int32_t e = biased == 0 ? -1074 : biased - 1075;
    if (biased != 0) m |= uint64_t(1) << 52;
    if (m == 0) return {0, 0};
    const int32_t zeros = __builtin_ctzll(m);
    return {m >> zeros, e + zeros};
}

// Whether every running sum start + k x increment, k = 0 .. count, is exact in
// double: with q the lower of the two lowest set bits, both are integer
// multiples of q, and as long as |start| / q + count x |increment| / q stays
// within 2^53 every sum is such a multiple that a double holds exactly. Then the
// sums can be formed side by side, start + k x increment, with the same bits as
// one after the other.
inline int runningSumsExact(double start, double increment, int32_t count) {
    if (!(start - start == 0) || !(increment - increment == 0)) return 0;  // infinite or not a number
    // A first gain of -0 stays -0 in the first frame only one after the other
    // (side by side it would gain +0 and turn +0).
    if (start == 0 && std::signbit(start)) return 0;
    const Scaled a = scaled(start), b = scaled(increment);
    if (b.m == 0) return 1;
    const int32_t e = a.m == 0 ? b.e : (a.e < b.e ? a.e : b.e);
    if (a.e - e > 53 || b.e - e > 53) return 0;
    const uint64_t startUnits = a.m << (a.e - e), incrementUnits = b.m << (b.e - e);
    uint64_t span;
    if (__builtin_mul_overflow(incrementUnits, static_cast<uint64_t>(count), &span)) return 0;
    return startUnits <= (uint64_t(1) << 53) && span <= (uint64_t(1) << 53) - startUnits;
}

WIDE uint64_t rampRunWide(const MixRun& run, double& currentLeft, double& currentRight, double incrementLeft,
                          double incrementRight) {
    if (run.count <= 0) return run.position;
    float* frame = run.frames;
    const MixRun fetch = run;
    Cursor cursor = startCursor(run);
    __m128d gains = _mm_setr_pd(currentLeft, currentRight);
    const __m128d increments = _mm_setr_pd(incrementLeft, incrementRight);
    int32_t quads = run.count >> 2;
    if (quads > 0 && runningSumsExact(currentLeft, incrementLeft, run.count) &&
        runningSumsExact(currentRight, incrementRight, run.count)) {
        // The gains of four frames side by side from the first one's: no chain of
        // additions from frame to frame.
        const __m256d steps01 = _mm256_set_m128d(increments, _mm_setzero_pd());
        const __m256d steps23 =
            _mm256_set_m128d(_mm_mul_pd(increments, _mm_set1_pd(3)), _mm_mul_pd(increments, _mm_set1_pd(2)));
        const __m128d step4 = _mm_mul_pd(increments, _mm_set1_pd(4));
        for (; quads > 0; quads--) {
            const __m256d values = _mm256_cvtps_pd(fourSamples<DirectFetch>(fetch, cursor, 4));
            const __m256d base = _mm256_set_m128d(gains, gains);
            addTwoInDouble(frame, _mm256_permute4x64_pd(values, 0x50), _mm256_add_pd(base, steps01));
            addTwoInDouble(frame + 4, _mm256_permute4x64_pd(values, 0xFA), _mm256_add_pd(base, steps23));
            gains = _mm_add_pd(gains, step4);
            frame += 8;
            advanceCursor(cursor, 4);
        }
    }
    for (; quads > 0; quads--) {
        const __m256d values = _mm256_cvtps_pd(fourSamples<DirectFetch>(fetch, cursor, 4));
        const __m128d gains1 = _mm_add_pd(gains, increments);
        const __m128d gains2 = _mm_add_pd(gains1, increments);
        const __m128d gains3 = _mm_add_pd(gains2, increments);
        addTwoInDouble(frame, _mm256_permute4x64_pd(values, 0x50), _mm256_set_m128d(gains1, gains));
        addTwoInDouble(frame + 4, _mm256_permute4x64_pd(values, 0xFA), _mm256_set_m128d(gains3, gains2));
        gains = _mm_add_pd(gains3, increments);
        frame += 8;
        advanceCursor(cursor, 4);
    }
    for (int32_t frames = run.count & 3; frames > 0; frames--) {
        addInDouble(frame, sampleAt<DirectFetch>(fetch, cursor.base), gains);
        cursor.base += cursor.stride;
        gains = _mm_add_pd(gains, increments);
        frame += 2;
    }
    _mm_storel_pd(&currentLeft, gains);
    _mm_storeh_pd(&currentRight, gains);
    return cursor.base;
}
#endif

// Two frames at a time: frames j and j + 1 of the pattern lie side by side in
// products, which holds the pattern twice.
void repeatedProducts(float* frames, int32_t count, const double* products, int32_t period, int32_t phase) {
    int32_t j = phase;
    for (; count >= 2; count -= 2, frames += 4) {
        const __m128d first = _mm_loadu_pd(products + 2 * j), second = _mm_loadu_pd(products + 2 * j + 2);
        const __m128 values = _mm_loadu_ps(frames);
        const __m128d sumFirst = _mm_add_pd(_mm_cvtps_pd(values), first);
        const __m128d sumSecond = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(values, values)), second);
        _mm_storeu_ps(frames, _mm_movelh_ps(_mm_cvtpd_ps(sumFirst), _mm_cvtpd_ps(sumSecond)));
        j += 2;
        if (j >= period) j -= period;
        if (j >= period) j -= period;  // period 1
    }
    if (count) {
        const __m128 values = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames)));
        const __m128d sum = _mm_add_pd(_mm_cvtps_pd(values), _mm_loadu_pd(products + 2 * j));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frames), _mm_castps_si128(_mm_cvtpd_ps(sum)));
    }
}

// The double gains of integer gains, as the ramp forms them:
// fl32(fl32(c) x 2^-8 x fl32(1/255)) lane by lane.
inline __m128 rampGains(__m128i integerGains) {
    return _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(integerGains), _mm_set1_ps(1.0f / 256.0f)),
                      _mm_set1_ps(1.0f / 255.0f));
}

void evenRamp(float* frames, const double* values, int32_t count, int32_t left, int32_t right, int32_t growthLeft,
              int32_t growthRight, int repeating) {
    const __m128i growth = _mm_setr_epi32(growthLeft, growthRight, 0, 0);
    __m128i gains = _mm_setr_epi32(left, right, 0, 0);
    for (int32_t i = 0; i < count; i++) {
        float* frame = frames + 2 * i;
        const __m128 frameValues = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame)));
        const __m128d sum = _mm_add_pd(
            _mm_cvtps_pd(frameValues),
            _mm_mul_pd(_mm_loadu_pd(values + 2 * (repeating ? (i & 3) : i)), _mm_cvtps_pd(rampGains(gains))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_castps_si128(_mm_cvtpd_ps(sum)));
        gains = _mm_add_epi32(gains, growth);
    }
}

#if FROSTLUMEN_WIDE_RUNS
// Four frames at a time: the integer gains of frames i .. i + 3 in eight lanes.
WIDE void evenRampWide(float* frames, const double* values, int32_t count, int32_t left, int32_t right,
                       int32_t growthLeft, int32_t growthRight, int repeating) {
    const __m256i growth = _mm256_setr_epi32(growthLeft, growthRight, growthLeft, growthRight, growthLeft, growthRight,
                                             growthLeft, growthRight);
    __m256i gains = _mm256_add_epi32(_mm256_setr_epi32(left, right, left, right, left, right, left, right),
                                     _mm256_mullo_epi32(growth, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
    const __m256i advance = _mm256_slli_epi32(growth, 2);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        float* frame = frames + 2 * i;
        const double* at = repeating ? values : values + 2 * i;
        const __m256 gainValues = _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(gains), _mm256_set1_ps(1.0f / 256.0f)),
                                                _mm256_set1_ps(1.0f / 255.0f));
        const __m256 frameValues = _mm256_loadu_ps(frame);
        const __m256d low =
            _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(frameValues)),
                          _mm256_mul_pd(_mm256_loadu_pd(at), _mm256_cvtps_pd(_mm256_castps256_ps128(gainValues))));
        const __m256d high = _mm256_add_pd(
            _mm256_cvtps_pd(_mm256_extractf128_ps(frameValues, 1)),
            _mm256_mul_pd(_mm256_loadu_pd(at + 4), _mm256_cvtps_pd(_mm256_extractf128_ps(gainValues, 1))));
        _mm256_storeu_ps(frame,
                         _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1));
        gains = _mm256_add_epi32(gains, advance);
    }
    if (i < count)
        evenRamp(frames + 2 * i, repeating ? values : values + 2 * i, count - i, _mm256_extract_epi32(gains, 0),
                 _mm256_extract_epi32(gains, 1), growthLeft, growthRight, repeating);
}
#endif

#if FROSTLUMEN_WIDE_RUNS
WIDE void repeatedProductsWide(float* frames, int32_t count, const double* products, int32_t period, int32_t phase) {
    int32_t j = phase;
    if (period != 3 && count >= 4) {
        // A period of 1, 2 or 4 repeats every four frames: the products of frames
        // i .. i + 3 are the same two vectors for every i that is a multiple of 4.
        double pattern[8];
        for (int32_t i = 0; i < 4; i++) {
            pattern[2 * i] = products[2 * ((phase + i) % period)];
            pattern[2 * i + 1] = products[2 * ((phase + i) % period) + 1];
        }
        const __m256d first = _mm256_loadu_pd(pattern), second = _mm256_loadu_pd(pattern + 4);
        for (; count >= 4; count -= 4, frames += 8) {
            const __m256 values = _mm256_loadu_ps(frames);
            const __m128 low = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(values)), first));
            const __m128 high =
                _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(values, 1)), second));
            _mm256_storeu_ps(frames, _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1));
        }
    }
    for (; count >= 2; count -= 2, frames += 4) {
        const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(frames)), _mm256_loadu_pd(products + 2 * j));
        _mm_storeu_ps(frames, _mm256_cvtpd_ps(sum));
        j += 2;
        if (j >= period) j -= period;
        if (j >= period) j -= period;  // period 1
    }
    if (count) repeatedProducts(frames, count, products, period, j);
}

// The repeated adds and the even ramp eight frames at a time in 512-bit
// registers, for processors that also have AVX-512F and BW; the same operations per
// value as above.
#define WIDEST __attribute__((target("avx2,avx512f,avx512bw")))
// GCC 12's AVX-512 headers pass an undefined vector as the unused source of
// their unmasked forms and then warn about it (clang, which builds the fuzzer
// and the ThreadSanitizer tests, has no -Wmaybe-uninitialized to turn off).
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

WIDEST void repeatedProductsWidest(float* frames, int32_t count, const double* products, int32_t period,
                                   int32_t phase) {
    if (period != 3 && count >= 8) {
        // a period of 1, 2 or 4: frames i .. i + 3 take the same products for every i that is a multiple of 4
        double pattern[8];
        for (int32_t i = 0; i < 4; i++) {
            pattern[2 * i] = products[2 * ((phase + i) % period)];
            pattern[2 * i + 1] = products[2 * ((phase + i) % period) + 1];
        }
        const __m512d products8 = _mm512_loadu_pd(pattern);
        for (; count >= 8; count -= 8, frames += 16) {
            const __m512 values = _mm512_loadu_ps(frames);
            const __m256 low =
                _mm512_cvtpd_ps(_mm512_add_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(values)), products8));
            const __m256 high = _mm512_cvtpd_ps(_mm512_add_pd(
                _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(values), 1))), products8));
            _mm512_storeu_ps(frames, _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(low)),
                                                                         _mm256_castps_pd(high), 1)));
        }
    }
    repeatedProductsWide(frames, count, products, period, phase);
}

WIDEST void evenRampWidest(float* frames, const double* values, int32_t count, int32_t left, int32_t right,
                           int32_t growthLeft, int32_t growthRight, int repeating) {
    const __m512i growth =
        _mm512_set1_epi64((static_cast<int64_t>(growthRight) << 32) | static_cast<uint32_t>(growthLeft));
    __m512i gains =
        _mm512_add_epi32(_mm512_set1_epi64((static_cast<int64_t>(right) << 32) | static_cast<uint32_t>(left)),
                         _mm512_mullo_epi32(growth, _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7)));
    const __m512i advance = _mm512_slli_epi32(growth, 3);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        float* frame = frames + 2 * i;
        const double* at = repeating ? values : values + 2 * i;
        const __m512 gainValues = _mm512_mul_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(gains), _mm512_set1_ps(1.0f / 256.0f)),
                                                _mm512_set1_ps(1.0f / 255.0f));
        const __m512 frameValues = _mm512_loadu_ps(frame);
        const __m256 gainsHigh = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(gainValues), 1));
        const __m256 framesHigh = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(frameValues), 1));
        const __m512d low =
            _mm512_add_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(frameValues)),
                          _mm512_mul_pd(_mm512_loadu_pd(at), _mm512_cvtps_pd(_mm512_castps512_ps256(gainValues))));
        const __m512d high =
            _mm512_add_pd(_mm512_cvtps_pd(framesHigh),
                          _mm512_mul_pd(_mm512_loadu_pd(repeating ? values : at + 8), _mm512_cvtps_pd(gainsHigh)));
        _mm512_storeu_ps(
            frame, _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(low))),
                                                       _mm256_castps_pd(_mm512_cvtpd_ps(high)), 1)));
        gains = _mm512_add_epi32(gains, advance);
    }
    if (i < count)
        evenRampWide(frames + 2 * i, repeating ? values : values + 2 * i, count - i, left + i * growthLeft,
                     right + i * growthRight, growthLeft, growthRight, repeating);
}
// Frames k .. k + 15 from their pairs and halved fractions: s0 and s1 - s0
// from shifts of the pairs (the same integers the multiply-adds give), then
// s = s0 + t x (s1 - s0) in single precision.
WIDEST inline __m512 sixteenSamples(__m512i pairs, __m512i halves) {
    const __m512i firsts = _mm512_srai_epi32(_mm512_slli_epi32(pairs, 16), 16);
    const __m512 first = _mm512_cvtepi32_ps(firsts);
    const __m512 difference = _mm512_cvtepi32_ps(_mm512_sub_epi32(_mm512_srai_epi32(pairs, 16), firsts));
    const __m512 t = _mm512_mul_ps(_mm512_cvtepi32_ps(halves), _mm512_set1_ps(0x1p-31f));
    return _mm512_add_ps(first, _mm512_mul_ps(t, difference));
}

// The pairs of frames 0 .. lanes - 1 (1 to 15) of a run at base + j x stride,
// and the first pair again in the lanes after them, so that nothing beyond the
// run is read.
WIDEST inline __m512i clampedPairs(const MixRun& fetch, uint64_t base, uint64_t stride, int32_t lanes) {
    alignas(64) int32_t pairs[16];
    for (int32_t j = 0; j < 16; j++)
        pairs[j] = DirectFetch::pair(fetch, j < lanes ? base + static_cast<uint64_t>(j) * stride : base);
    return _mm512_load_si512(pairs);
}

// The same pairs for a run moving forward by at most 4 frames a frame, without
// a load per frame: the 16 frames read within 62 frames from the first one's,
// so two masked loads of 32 values from there, up to the last value the lanes
// of the run read (lanes of them), hold them all, and one permutation takes each
// lane's two. offsets: j x stride for lanes j = 0 .. 7 and 8 .. 15 as 64-bit
// values. The lanes after `lanes` take values of the window or zeros, not read.
// whole: the 64 values from the first lane's frame on lie inside the sample's
// data (its played part and the 8 frames after it), so the loads need no mask.
WIDEST inline __m512i windowPairs(const int16_t* data, uint64_t base, uint64_t stride, __m512i offsetsLow,
                                  __m512i offsetsHigh, int32_t lanes, int whole = 0) {
    const uint32_t fraction = static_cast<uint32_t>(base);
    const int16_t* first = data + static_cast<uint32_t>(base >> 32);
    const __m512i start = _mm512_set1_epi64(static_cast<int64_t>(fraction));
    // the high halves of fraction + j x stride: each lane's frame, counted from the first one's
    const __m512i frames =
        _mm512_permutex2var_epi32(_mm512_add_epi64(start, offsetsLow),
                                  _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31),
                                  _mm512_add_epi64(start, offsetsHigh));
    const __m512i indices = _mm512_add_epi32(_mm512_or_si512(_mm512_slli_epi32(frames, 16), frames),
                                             _mm512_set1_epi32(0x10000));  // frame, frame + 1
    if (whole) return _mm512_permutex2var_epi16(_mm512_loadu_si512(first), indices, _mm512_loadu_si512(first + 32));
    const uint32_t values = static_cast<uint32_t>((fraction + static_cast<uint64_t>(lanes - 1) * stride) >> 32) + 2;
    const __mmask32 low = values >= 32 ? ~__mmask32(0) : __mmask32((1u << values) - 1);
    const __mmask32 high = values > 32 ? __mmask32((1u << (values - 32)) - 1) : __mmask32(0);
    return _mm512_permutex2var_epi16(_mm512_maskz_loadu_epi16(low, first), indices,
                                     _mm512_maskz_loadu_epi16(high, first + 32));
}

// The steady loop sixteen frames a pass in 512-bit registers; the pairs after
// the last whole sixteen in one masked pass, and an odd last frame in double.
WIDEST uint64_t steadyRunWidest(const MixRun& run, float gainLeft, float gainRight, double currentLeft,
                                double currentRight) {
    if (run.count <= 0) return run.position;
    const int32_t singles = run.count - (run.count & 1);
    const int32_t sixteens = singles >> 4;
    const MixRun fetch = run;
    float* frame = run.frames;
    Cursor cursor = startCursor(fetch);
    const uint32_t half = static_cast<uint32_t>(cursor.base) >> 1, step = cursor.halfStride;
    __m512i halves = _mm512_and_si512(
        _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(half)),
                         _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                            _mm512_set1_epi32(static_cast<int32_t>(step)))),
        _mm512_set1_epi32(0x7FFFFFFF));
    const __m512i advance = _mm512_set1_epi32(static_cast<int32_t>(16 * step));
    const __m512 gains =
        _mm512_setr_ps(gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft,
                       gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight);
    const __m512i lowHalf = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i highHalf = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    const int windowed = cursor.stride <= uint64_t(4) << 32;
    const uint64_t stride = cursor.stride;
    const __m512i offsetsLow = _mm512_setr_epi64(0, static_cast<int64_t>(stride), static_cast<int64_t>(2 * stride),
                                                 static_cast<int64_t>(3 * stride), static_cast<int64_t>(4 * stride),
                                                 static_cast<int64_t>(5 * stride), static_cast<int64_t>(6 * stride),
                                                 static_cast<int64_t>(7 * stride));
    const __m512i offsetsHigh = _mm512_add_epi64(offsetsLow, _mm512_set1_epi64(static_cast<int64_t>(8 * stride)));
    // the last pass's first frame, and whether 64 values from it stay inside the data
    const uint64_t lastPass = cursor.base + static_cast<uint64_t>(sixteens > 0 ? sixteens - 1 : 0) * 16 * stride;
    const int whole = windowed && (lastPass >> 32) + 64 <= static_cast<uint64_t>(fetch.loopEnd) + 8;
    for (int32_t k = 0; k < sixteens; k++) {
        const __m512i pairs =
            windowed ? windowPairs(fetch.data, cursor.base, cursor.stride, offsetsLow, offsetsHigh, 16, whole)
                     : _mm512_inserti64x4(_mm512_castsi256_si512(eightPairs(fetch, cursor.base, cursor.stride)),
                                          eightPairs(fetch, cursor.base + 8 * cursor.stride, cursor.stride), 1);
        const __m512 samples = sixteenSamples(pairs, halves);
        const __m512 frames0 = _mm512_permutexvar_ps(lowHalf, samples),
                     frames1 = _mm512_permutexvar_ps(highHalf, samples);
        _mm512_storeu_ps(frame, _mm512_add_ps(_mm512_mul_ps(frames0, gains), _mm512_loadu_ps(frame)));
        _mm512_storeu_ps(frame + 16, _mm512_add_ps(_mm512_mul_ps(frames1, gains), _mm512_loadu_ps(frame + 16)));
        frame += 32;
        cursor.base += 16 * cursor.stride;
        halves = _mm512_and_si512(_mm512_add_epi32(halves, advance), _mm512_set1_epi32(0x7FFFFFFF));
    }
    // The frame pairs after the last whole sixteen: one pass with the lanes
    // beyond them masked off (they read the first pair again and store nothing).
    const int32_t rest = singles - 16 * sixteens;
    if (rest > 0) {
        const __m512 samples =
            sixteenSamples(windowed ? windowPairs(fetch.data, cursor.base, cursor.stride, offsetsLow, offsetsHigh, rest)
                                    : clampedPairs(fetch, cursor.base, cursor.stride, rest),
                           halves);
        const __mmask16 low = rest >= 8 ? __mmask16(0xFFFF) : __mmask16((1u << (2 * rest)) - 1);
        const __mmask16 high = rest > 8 ? __mmask16((1u << (2 * (rest - 8))) - 1) : __mmask16(0);
        const __m512 frames0 = _mm512_permutexvar_ps(lowHalf, samples),
                     frames1 = _mm512_permutexvar_ps(highHalf, samples);
        _mm512_mask_storeu_ps(frame, low,
                              _mm512_add_ps(_mm512_mul_ps(frames0, gains), _mm512_maskz_loadu_ps(low, frame)));
        _mm512_mask_storeu_ps(frame + 16, high,
                              _mm512_add_ps(_mm512_mul_ps(frames1, gains), _mm512_maskz_loadu_ps(high, frame + 16)));
        frame += 2 * rest;
        cursor.base += static_cast<uint64_t>(rest) * cursor.stride;
    }
    if (run.count & 1) {
        addInDouble(frame, sampleAt<DirectFetch>(fetch, cursor.base), _mm_setr_pd(currentLeft, currentRight));
        cursor.base += cursor.stride;
    }
    return cursor.base;
}

// The ramp loop four frames at a time in one 512-bit register of doubles,
// where the gains' running sums are exact (as rampRunWide forms them side by
// side); otherwise, and for a run of fewer than four frames, rampRunWide.
WIDEST uint64_t rampRunWidest(const MixRun& run, double& currentLeft, double& currentRight, double incrementLeft,
                              double incrementRight) {
    int32_t quads = run.count >> 2;
    if (quads == 0 || !runningSumsExact(currentLeft, incrementLeft, run.count) ||
        !runningSumsExact(currentRight, incrementRight, run.count))
        return rampRunWide(run, currentLeft, currentRight, incrementLeft, incrementRight);
    float* frame = run.frames;
    const MixRun fetch = run;
    Cursor cursor = startCursor(run);
    __m128d gains = _mm_setr_pd(currentLeft, currentRight);
    const __m128d increments = _mm_setr_pd(incrementLeft, incrementRight);
    // the steps of frames 0 .. 3 from the first one's gains, formed as rampRunWide forms them
    const __m512d steps = _mm512_insertf64x4(
        _mm512_castpd256_pd512(_mm256_set_m128d(increments, _mm_setzero_pd())),
        _mm256_set_m128d(_mm_mul_pd(increments, _mm_set1_pd(3)), _mm_mul_pd(increments, _mm_set1_pd(2))), 1);
    const __m128d step4 = _mm_mul_pd(increments, _mm_set1_pd(4));
    const __m256i twice = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    for (; quads > 0; quads--) {
        const __m256 samples =
            _mm256_permutevar8x32_ps(_mm256_castps128_ps256(fourSamples<DirectFetch>(fetch, cursor, 4)), twice);
        const __m512d base = _mm512_broadcast_f64x4(_mm256_set_m128d(gains, gains));
        const __m512d sum = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(frame)),
                                          _mm512_mul_pd(_mm512_cvtps_pd(samples), _mm512_add_pd(base, steps)));
        _mm256_storeu_ps(frame, _mm512_cvtpd_ps(sum));
        gains = _mm_add_pd(gains, step4);
        frame += 8;
        advanceCursor(cursor, 4);
    }
    for (int32_t frames = run.count & 3; frames > 0; frames--) {
        addInDouble(frame, sampleAt<DirectFetch>(fetch, cursor.base), gains);
        cursor.base += cursor.stride;
        gains = _mm_add_pd(gains, increments);
        frame += 2;
    }
    _mm_storel_pd(&currentLeft, gains);
    _mm_storeh_pd(&currentRight, gains);
    return cursor.base;
}
#pragma GCC diagnostic pop
#endif
}  // namespace

#if FROSTLUMEN_WIDE_RUNS
// Runs before main: the processor description must be read first.
static int processorWideRuns() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) return 0;
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? 2 : 1;
}
int wideRuns = processorWideRuns();
#else
int wideRuns = 0;
#endif

uint64_t mixSteadyRun(const MixRun& run, float gainLeft, float gainRight, double currentLeft, double currentRight) {
#if FROSTLUMEN_WIDE_RUNS
    if (wideRuns == 2 && !run.guarded) return steadyRunWidest(run, gainLeft, gainRight, currentLeft, currentRight);
    if (wideRuns && !run.guarded) return steadyRunWide(run, gainLeft, gainRight, currentLeft, currentRight);
#endif
    if (run.guarded) return steadyRun<GuardedFetch>(run, gainLeft, gainRight, currentLeft, currentRight);
    return steadyRun<DirectFetch>(run, gainLeft, gainRight, currentLeft, currentRight);
}

uint64_t mixRampRun(const MixRun& run, double& currentLeft, double& currentRight, double incrementLeft,
                    double incrementRight) {
#if FROSTLUMEN_WIDE_RUNS
    if (wideRuns == 2 && !run.guarded)
        return rampRunWidest(run, currentLeft, currentRight, incrementLeft, incrementRight);
    if (wideRuns && !run.guarded) return rampRunWide(run, currentLeft, currentRight, incrementLeft, incrementRight);
#endif
    if (run.guarded) return rampRun<GuardedFetch>(run, currentLeft, currentRight, incrementLeft, incrementRight);
    return rampRun<DirectFetch>(run, currentLeft, currentRight, incrementLeft, incrementRight);
}

void addRepeatedProducts(float* frames, int32_t count, const double* products, int32_t period, int32_t phase) {
#if FROSTLUMEN_WIDE_RUNS
    if (wideRuns == 2) {
        repeatedProductsWidest(frames, count, products, period, phase);
        return;
    }
    if (wideRuns) {
        repeatedProductsWide(frames, count, products, period, phase);
        return;
    }
#endif
    repeatedProducts(frames, count, products, period, phase);
}

void addEvenRamp(float* frames, const double* values, int32_t count, int32_t left, int32_t right, int32_t growthLeft,
                 int32_t growthRight, int repeating) {
#if FROSTLUMEN_WIDE_RUNS
    if (wideRuns == 2) {
        evenRampWidest(frames, values, count, left, right, growthLeft, growthRight, repeating);
        return;
    }
    if (wideRuns) {
        evenRampWide(frames, values, count, left, right, growthLeft, growthRight, repeating);
        return;
    }
#endif
    evenRamp(frames, values, count, left, right, growthLeft, growthRight, repeating);
}
