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

namespace {

// Reads frames i and i + 1 straight from the data: the run was checked to stay
// inside the played part of the sample.
struct DirectFetch {
    static inline void pair(const MixRun& run, uint64_t position, int32_t& first, int32_t& second) {
        const int16_t* frame = run.data + static_cast<uint32_t>(position >> 32);
        first = frame[0];
        second = frame[1];
    }
};

// Reads frames with the index held to 0 .. loopEnd. Used only for the rare runs
// that touch a frame before the start (a ping-pong loop that starts at frame 0
// can reach frame -1 by a fraction) or a voice holding odd values. Frame -1 is
// taken as a mirror of frame 0.
struct GuardedFetch {
    static inline void pair(const MixRun& run, uint64_t position, int32_t& first, int32_t& second) {
        int64_t index = static_cast<int64_t>(position) >> 32;
        if (index < 0) {
            first = second = run.data[0];
            return;
        }
        if (index > static_cast<int64_t>(run.loopEnd)) index = run.loopEnd;
        first = run.data[index];
        second = run.data[index + 1];
    }
};

template <class Fetch>
inline float sampleAt(const MixRun& run, uint64_t position) {
    int32_t first, second;
    Fetch::pair(run, position, first, second);
    const float t = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(position) >> 1)) * 0x1p-31f;
    return static_cast<float>(first) + t * static_cast<float>(second - first);
}

inline uint64_t advance(uint64_t position, uint64_t step) { return (position & ~uint64_t(1)) + step; }

inline void addInDouble(float* frame, float value, double gainLeft, double gainRight) {
    frame[0] = static_cast<float>(static_cast<double>(frame[0]) + static_cast<double>(value) * gainLeft);
    frame[1] = static_cast<float>(static_cast<double>(frame[1]) + static_cast<double>(value) * gainRight);
}

template <class Fetch>
uint64_t steadyRun(const MixRun& run, float gainLeft, float gainRight, double currentLeft, double currentRight) {
    float* frame = run.frames;
    uint64_t position = run.position;
    const uint64_t step = run.step;
    for (int32_t pairs = run.count >> 1; pairs > 0; pairs--) {
        const float first = sampleAt<Fetch>(run, position);
        position = advance(position, step);
        const float second = sampleAt<Fetch>(run, position);
        position = advance(position, step);
        frame[0] = frame[0] + first * gainLeft;
        frame[1] = frame[1] + first * gainRight;
        frame[2] = frame[2] + second * gainLeft;
        frame[3] = frame[3] + second * gainRight;
        frame += 4;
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
