// The mixer's inner loops. Each run's length is known before it starts, so the
// loops test nothing per frame. Arithmetic, as the output bits depend on it:
// - s = s0 + t x (s1 - s0) in single precision, t = (fraction >> 1) x 2^-31;
// - steady frames: the float read from the frame plus the single-precision
//   product s x g, the sum rounded to single precision;
// - ramp frames (and the odd last frame of a steady run): the gain is carried in
//   double, s x c is formed in double, added to the float read from the frame in
//   double, and the sum is stored as a float.
// Before each advance the lowest fraction bit is cleared.
#include "player/output/mixer_internal.h"
#include <emmintrin.h>
#include <cstring>

namespace {

// The fetch policies give frames i and i + 1 as one 32-bit value, frame i in
// the low half and frame i + 1 in the high half (as they lie in memory).

// Reads straight from the data: the run was checked to stay inside the played
// part of the sample.
struct DirectFetch {
    static inline int32_t pair(const MixRun& run, uint64_t position) {
        int32_t frames;
        std::memcpy(&frames, run.data + static_cast<uint32_t>(position >> 32), sizeof frames);
        return frames;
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

inline uint64_t advance(uint64_t position, uint64_t step) { return (position & ~uint64_t(1)) + step; }

inline void addInDouble(float* frame, float value, double gainLeft, double gainRight) {
    frame[0] = static_cast<float>(static_cast<double>(frame[0]) + static_cast<double>(value) * gainLeft);
    frame[1] = static_cast<float>(static_cast<double>(frame[1]) + static_cast<double>(value) * gainRight);
}

// Two frames per pass, with the single-precision operations of sampleAt done
// lane by lane in SSE registers laid out as (left, right) of the first frame,
// then of the second. Three facts keep it short without changing a bit:
// - two advances make one, (P & ~1) + 2 x step - (step & 1), as P & ~1 is even;
// - the halved fractions that t is made of advance on their own: with h =
//   fraction >> 1, ((fraction & ~1) + stepFraction) >> 1 = h + (stepFraction >> 1)
//   modulo 2^31, whatever the carry into the integer part;
// - frames are converted to float before s1 - s0 is formed; 16-bit integers
//   convert and subtract exactly, so the difference is the same.
template <class Fetch>
uint64_t steadyRun(const MixRun& run, float gainLeft, float gainRight, double currentLeft, double currentRight) {
    float* frame = run.frames;
    const MixRun fetch = run;  // local: the vector stores below may alias anything
    uint64_t position = run.position;
    const uint64_t step = run.step;
    const uint64_t twoSteps = 2 * step - (step & 1);
    const __m128 gains = _mm_setr_ps(gainLeft, gainRight, gainLeft, gainRight);
    const __m128 fractionScale = _mm_set1_ps(0x1p-31f);
    const uint32_t halfMask = 0x7FFFFFFF;
    const uint32_t halfStep = static_cast<uint32_t>(step) >> 1;
    const uint32_t half = static_cast<uint32_t>(position) >> 1;
    const uint32_t nextHalf = (half + halfStep) & halfMask;
    __m128i halves = _mm_setr_epi32(static_cast<int32_t>(half), static_cast<int32_t>(half),
                                    static_cast<int32_t>(nextHalf), static_cast<int32_t>(nextHalf));
    const __m128i halfSteps = _mm_set1_epi32(static_cast<int32_t>(2 * halfStep));
    const __m128i halfBits = _mm_set1_epi32(static_cast<int32_t>(halfMask));
    for (int32_t pairs = run.count >> 1; pairs > 0; pairs--) {
        const uint64_t next = (position & ~uint64_t(1)) + step;
        const __m128i packed = _mm_unpacklo_epi32(_mm_cvtsi32_si128(Fetch::pair(fetch, position)),
                                                  _mm_cvtsi32_si128(Fetch::pair(fetch, next)));
        const __m128i values = _mm_castps_si128(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16)));
        const __m128 first = _mm_castsi128_ps(_mm_shuffle_epi32(values, _MM_SHUFFLE(2, 2, 0, 0)));
        const __m128 second = _mm_castsi128_ps(_mm_shuffle_epi32(values, _MM_SHUFFLE(3, 3, 1, 1)));
        const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(halves), fractionScale);
        const __m128 sampled = _mm_add_ps(first, _mm_mul_ps(t, _mm_sub_ps(second, first)));
        _mm_storeu_ps(frame, _mm_add_ps(_mm_loadu_ps(frame), _mm_mul_ps(sampled, gains)));
        frame += 4;
        position = (position & ~uint64_t(1)) + twoSteps;
        halves = _mm_and_si128(_mm_add_epi32(halves, halfSteps), halfBits);
    }
    if (run.count & 1) {
        addInDouble(frame, sampleAt<Fetch>(run, position), currentLeft, currentRight);
        position = advance(position, step);
    }
    return position;
}

template <class Fetch>
uint64_t rampRun(const MixRun& run, double& currentLeft, double& currentRight, double incrementLeft,
                 double incrementRight) {
    float* frame = run.frames;
    uint64_t position = run.position;
    const uint64_t step = run.step;
    double left = currentLeft, right = currentRight;
    for (int32_t frames = run.count; frames > 0; frames--) {
        addInDouble(frame, sampleAt<Fetch>(run, position), left, right);
        position = advance(position, step);
        left += incrementLeft;
        right += incrementRight;
        frame += 2;
    }
    currentLeft = left;
    currentRight = right;
    return position;
}

}  // namespace

uint64_t mixSteadyRun(const MixRun& run, float gainLeft, float gainRight, double currentLeft,
                      double currentRight) {
    if (run.guarded) return steadyRun<GuardedFetch>(run, gainLeft, gainRight, currentLeft, currentRight);
    return steadyRun<DirectFetch>(run, gainLeft, gainRight, currentLeft, currentRight);
}

uint64_t mixRampRun(const MixRun& run, double& currentLeft, double& currentRight, double incrementLeft,
                    double incrementRight) {
    if (run.guarded) return rampRun<GuardedFetch>(run, currentLeft, currentRight, incrementLeft, incrementRight);
    return rampRun<DirectFetch>(run, currentLeft, currentRight, incrementLeft, incrementRight);
}
