// Pieces the mixer's files share: the description of one run of frames that an
// inner loop mixes, the two inner loops and the loop rule at a boundary.
#pragma once
#include <cstdint>
#include "player/output/mixer.h"

// One run of one voice: count frames from frames on, starting at the 32.32 play
// position, advancing by step per frame (the two's complement negation of the
// voice's step when it moves backward, so that one addition serves both ways).
struct MixRun {
    float* frames;
    int32_t count;
    uint64_t position;
    uint64_t step;
    const int16_t* data;
    uint32_t loopEnd;  // a guarded run reads no frame index above this one
    int guarded;       // 1: read through the bounds-checking fetch
};

// The play position after count frames of a run. Each frame clears the lowest
// fraction bit and then adds the step; after the first frame the position's
// lowest bit is the step's, so every later frame adds the step with its lowest
// bit cleared. Hence, for count >= 1:
//   P(count) = ((P & ~1) | (step & 1)) + count x (step & ~1)   (modulo 2^64).
// The first term differs from P at most in its lowest bit, which no frame reads
// (the frame index is the integer part, t uses the fraction shifted right by 1),
// so frame k of a run reads as if at that term plus k x (step & ~1), k = 0 too.
inline uint64_t runBase(uint64_t position, uint64_t step) { return (position & ~uint64_t(1)) | (step & 1); }

inline uint64_t positionAfter(uint64_t position, uint64_t step, uint32_t count) {
    if (count == 0) return position;
    return runBase(position, step) + static_cast<uint64_t>(count) * (step & ~uint64_t(1));
}

// The sample value at a position, with the frame index held to 0 .. loopEnd
// and frame -1 read as a mirror of frame 0; inside the played part, the value an
// unchecked read gives.
inline float guardedSampleAt(const int16_t* data, uint32_t loopEnd, uint64_t position) {
    int64_t index = static_cast<int64_t>(position) >> 32;
    if (index > static_cast<int64_t>(loopEnd)) index = loopEnd;
    const int32_t first = index < 0 ? data[0] : data[index];
    const int32_t second = index < 0 ? data[0] : data[index + 1];
    const float t = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(position) >> 1)) * 0x1p-31f;
    return static_cast<float>(first) + t * static_cast<float>(second - first);
}

// The native 64-bit build has a second form of the two inner loops for
// processors with AVX2, with the same bits; the 32-bit Windows build keeps to
// SSE2.
#if defined(__x86_64__) && !defined(_WIN32)
#define FROSTLUMEN_WIDE_RUNS 1
#else
#define FROSTLUMEN_WIDE_RUNS 0
#endif
// 1: the inner loops take the AVX2 form; 2 (AVX-512F and BW): also the 512-bit
// form of the steady and ramp loops and of the repeated adds and even ramps of
// short loops. Set at start-up from the
// processor (tests set lower values to run the other forms).
extern int wideRuns;

// Mixes a run at steady gains: frame pairs add s x gL and s x gR in single
// precision; an odd last frame adds s x cL and s x cR in double, as the ramp
// loop does. Returns the play position after the run.
uint64_t mixSteadyRun(const MixRun& run, float gainLeft, float gainRight, double currentLeft, double currentRight);

// Mixes a run under a gain ramp: each frame adds s x cL and s x cR in double,
// then the gains grow by their increments. Returns the play position after the
// run and leaves the gains as they are after the run's last increment.
uint64_t mixRampRun(const MixRun& run, double& currentLeft, double& currentRight, double incrementLeft,
                    double incrementRight);

// Adds count frames of a repeating pattern: frame i (from 0) gets the double
// products products[2j], products[2j + 1] (left, right) added in double and is
// stored back as floats, with j = (phase + i) mod period; products holds 2 x
// period frames (the pattern twice), period 1 to 4, phase below period.
void addRepeatedProducts(float* frames, int32_t count, const double* products, int32_t period, int32_t phase);

// Adds count frames under a ramp whose integer gains grow evenly: frame i gets
// values[2i] x g(left + i x growthLeft) and values[2i + 1] x g(right + i x
// growthRight) added in double, with g(c) = c x 2^-8 x (1/255) formed in single
// precision and carried on in double, and is stored back as floats. repeating:
// values holds four frames that recur every four frames.
void addEvenRamp(float* frames, const double* values, int32_t count, int32_t left, int32_t right, int32_t growthLeft,
                 int32_t growthRight, int repeating);

// Silences the voice: no sample, play position 0.
void stopVoice(Voice& voice);

// Whether the voice can move backward: only on a ping-pong loop of some length.
inline int bouncesBack(const Sample& sample) {
    return !(sample.loopType & ForwardLoop) && (sample.loopType & PingPongLoop) && sample.loopLength != 0;
}

// Applies the sample's loop rule to a play position at (or past) the boundary in
// the voice's direction. Returns 1 while the voice sounds on, 0 when it stopped
// (its sample, position and fraction are then cleared).
int applyLoopRule(Voice& voice, const Sample& sample, uint64_t& position);
