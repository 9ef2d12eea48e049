// The software mixer: adds voices 0..63 into a stretch of stereo float frames.
// A voice's stretch is cut into segments. Each segment first finds the run up to
// the loop boundary with one division, then sets up or continues the gain ramp
// (which may shorten the run), mixes the run with one of the inner loops, does the
// ramp's bookkeeping and, at the boundary, applies the sample's loop rule.
// A loop shorter than the step makes every frame a segment of its own; such
// voices take the short-loop way below, which gives the same bits at a cost of a
// few operations per frame, whatever the step and the loop.
#include "player/output/mixer.h"
#include "player/common.h"
#include "player/output/mixer_internal.h"
#include "player/output/output.h"
#include <cmath>
#include <cstring>
#include <emmintrin.h>

Voice voices[VoiceCount];
uint64_t mutedVoices;
float* mutedFrames;

namespace {

const float inverse255 = 1.0f / 255.0f;
const float inverse256 = 1.0f / 256.0f;
const uint64_t distanceLimit = uint64_t(1) << 24;  // frames

uint64_t playPosition(const Voice& voice) {
    return (static_cast<uint64_t>(voice.position) << 32) | voice.positionFraction;
}

void storePosition(Voice& voice, uint64_t position) {
    voice.position = static_cast<uint32_t>(position >> 32);
    voice.positionFraction = static_cast<uint32_t>(position);
}

uint64_t fullStep(const Voice& voice) { return (static_cast<uint64_t>(voice.step) << 32) | voice.stepFraction; }

uint64_t ceilDivide(uint64_t dividend, uint64_t divisor) { return dividend / divisor + (dividend % divisor != 0); }

// The same for a dividend below 2^48 and a divisor from 1 to below 2^32, with
// no division of its own: inverse is 1 / divisor in double (the caller forms it
// at most once per voice and step, see InverseStep), the
// dividend converts to double exactly, and their product is off from the
// quotient by less than 2^-4 (two roundings of 2^-53 each, relative, of a
// quotient below 2^48). Adding 2^52 rounds it to the nearest integer, which
// then stands in the low 52 bits of the double; one step of the remainder
// corrects it to the exact quotient.
uint64_t ceilDivideSmall(uint64_t dividend, uint64_t divisor, double inverse) {
    // (through a signed value, which converts in one instruction; the same double)
    const double estimate = static_cast<double>(static_cast<int64_t>(dividend)) * inverse + 0x1p52;
    uint64_t bits;
    std::memcpy(&bits, &estimate, sizeof bits);
    uint64_t quotient = bits & ((uint64_t(1) << 52) - 1);
    int64_t remainder = static_cast<int64_t>(dividend - quotient * divisor);
    if (remainder < 0) {
        quotient--;
        remainder += static_cast<int64_t>(divisor);
    } else if (remainder >= static_cast<int64_t>(divisor)) {
        quotient++;
        remainder -= static_cast<int64_t>(divisor);
    }
    return quotient + (remainder != 0);
}

// Whether the step lies in the normal range of the run computation.
int hasNormalStep(const Voice& voice) { return voice.step < 256 && (voice.step & 0xFF || voice.stepFraction >> 8); }

// Frames until the boundary for a step within the normal range (2^-24 .. 256):
// the distance and the step in units of 2^-24, the quotient rounded up. A
// distance of 2^24 frames or more makes no boundary. Only whether the quotient
// exceeds `run` matters beyond that, and it does exactly when the distance
// exceeds run steps, which one multiplication tells without the division.
uint64_t framesAtNormalStep(const Voice& voice, const Sample& sample, uint64_t distance, int32_t run,
                            double& inverseStep) {
    if ((distance >> 32) >= distanceLimit) return UINT64_MAX;
    const uint64_t distance24 = distance >> 8;
    const uint64_t step24 = (static_cast<uint64_t>(voice.step & 0xFF) << 24) | (voice.stepFraction >> 8);
    if (distance24 > static_cast<uint64_t>(run) * step24) return UINT64_MAX;
    if (inverseStep == 0) inverseStep = 1.0 / static_cast<double>(static_cast<int64_t>(step24));
    uint64_t frames = ceilDivideSmall(distance24, step24, inverseStep);
    // Less than 2^-24 short of a forward loop's end rounds to no frame, and the
    // wrap would leave the position where it is: take the frame that crosses.
    if (frames == 0 && distance != 0 && (sample.loopType & ForwardLoop)) frames = 1;
    return frames;
}

// Frames until the boundary for a voice holding a step outside that range: 0 or
// below 2^-24 (which the normal computation cannot divide by) or 256 and more
// (of which it would keep only the low 8 bits). Exact, over any distance.
uint64_t framesAtOddStep(const Voice& voice, uint64_t distance) {
    const uint64_t step = fullStep(voice);
    if (step == 0) return distance == 0 ? 0 : UINT64_MAX;  // a voice that does not move reaches no boundary
    return ceilDivide(distance, step);
}

// The run up to the loop boundary in the voice's direction, at most `run`
// frames; `ahead` tells whether the run ends at the boundary. inverseStep: 1 /
// the step in units of 2^-24 for a voice of normal step, formed at the first
// boundary that needs it (0 until then) and kept by the caller (see InverseStep).
int32_t runToBoundary(const Voice& voice, const Sample& sample, uint64_t position, int32_t run, int& ahead,
                      double& inverseStep) {
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    const uint64_t distance = voice.direction == Forward ? (static_cast<uint64_t>(loopEnd) << 32) - position
                                                         : position - (static_cast<uint64_t>(sample.loopStart) << 32);
    ahead = 0;
    // Already past the boundary (a sample changed under a voice, a rewind on a
    // voice moving backward): the loop rule brings the position back at once.
    if (static_cast<int64_t>(distance) < 0) {
        ahead = 1;
        return 0;
    }
    const uint64_t frames = hasNormalStep(voice) ? framesAtNormalStep(voice, sample, distance, run, inverseStep)
                                                 : framesAtOddStep(voice, distance);
    if (frames > static_cast<uint64_t>(run)) return run;
    ahead = 1;
    return static_cast<int32_t>(frames);
}

// The run to the boundary when it is at most one frame, without a division:
// for 0 < D24 <= S24 the rounded-up quotient is 1, for D24 = 0 it is 0 (or the
// crossing frame of a forward loop). Gives what runToBoundary gives for a voice
// of normal step with frames left, and -1 when the boundary is farther away.
// A loop shorter than the step makes every frame a run of its own, so this is
// the common case there, and the cost of such a frame stays a few operations.
int32_t shortRunToBoundary(const Voice& voice, const Sample& sample, uint64_t position, uint64_t step24) {
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    const uint64_t distance = voice.direction == Forward ? (static_cast<uint64_t>(loopEnd) << 32) - position
                                                         : position - (static_cast<uint64_t>(sample.loopStart) << 32);
    if (static_cast<int64_t>(distance) < 0) return 0;
    const uint64_t distance24 = distance >> 8;
    if (distance24 > step24) return -1;
    if (distance24 != 0) return 1;
    return distance != 0 && (sample.loopType & ForwardLoop) ? 1 : 0;
}

uint64_t normalStep24(const Voice& voice) {
    return (static_cast<uint64_t>(voice.step & 0xFF) << 24) | (voice.stepFraction >> 8);
}

// Ramp set-up for one side: starts a ramp of length frames from the side's
// current gain to its target (both gain x 256) when they differ. Returns 1
// when it did.
int startRampSide(int32_t& rampTarget, int32_t target, int32_t current, int32_t length, float& rampStep) {
    rampTarget = target;
    const int32_t difference = target - current;
    if (difference == 0) return 0;
    // rampScale is 1 / rampFrames in single precision, as the other lengths' scale is.
    const float scale = length == rampFrames ? rampScale : static_cast<float>(1.0 / length);
    rampStep = static_cast<float>(difference) * inverse256 * inverse255 * scale;
    return 1;
}

// Whether setUpRamp would continue the ramp in progress, or start no ramp.
int continuesRamp(const Voice& voice) {
    return voice.rampFramesLeft != 0 && voice.leftVolume == voice.rampTargetLeft &&
           voice.rightVolume == voice.rampTargetRight;
}

int startsNoRamp(const Voice& voice) {
    return voice.rampFramesLeft == 0 && voice.leftVolume == voice.currentLeft &&
           voice.rightVolume == voice.currentRight;
}

// Ramp set-up: continues the ramp in progress while the targets stay, or
// evaluates it afresh. Returns the ramp frames left (0: no ramp in this run).
int32_t setUpRamp(Voice& voice, float& incrementLeft, float& incrementRight) {
    incrementLeft = incrementRight = 0;
    if (voice.rampFramesLeft != 0 && voice.leftVolume == voice.rampTargetLeft &&
        voice.rightVolume == voice.rampTargetRight) {
        incrementLeft = voice.rampStepLeft;
        incrementRight = voice.rampStepRight;
        return voice.rampFramesLeft;
    }
    // A voice may ask for a ramp of its own length (a whole tick); every other
    // ramp takes the output's short one.
    const int32_t length = voice.rampLength > 0 ? voice.rampLength : rampFrames;
    int32_t rampLeft = 0;
    if (startRampSide(voice.rampTargetLeft, voice.leftVolume, voice.currentLeft, length, voice.rampStepLeft)) {
        incrementLeft = voice.rampStepLeft;
        rampLeft = length;
    }
    if (startRampSide(voice.rampTargetRight, voice.rightVolume, voice.currentRight, length, voice.rampStepRight)) {
        incrementRight = voice.rampStepRight;
        rampLeft = length;
    }
    return rampLeft;
}

// Whether every frame that the run reads lies in 0 .. loopEnd (frame i + 1 is
// then at most loopEnd + 1, inside the sample's padding). Each frame moves the
// position by the step as added (a two's complement value) and clears the lowest
// fraction bit, which never leaves the frame the position is in. So positions
// move monotonically, and the first and last frames bound the run's reads: going
// down, each frame can lose 2^-32 more to the cleared bit.
int runStaysInside(const MixRun& run) {
    if (run.count == 0) return 1;
    const int64_t motion = static_cast<int64_t>(run.step);
    const uint64_t perFrame = motion >= 0 ? run.step : (0 - run.step) + 1;
    uint64_t span;
    if (__builtin_mul_overflow(static_cast<uint64_t>(run.count - 1), perFrame, &span)) return 0;
    if (span > static_cast<uint64_t>(INT64_MAX)) return 0;
    const int64_t first = static_cast<int64_t>(run.position);
    int64_t last;
    if (motion >= 0 ? __builtin_add_overflow(first, static_cast<int64_t>(span), &last)
                    : __builtin_sub_overflow(first, static_cast<int64_t>(span), &last))
        return 0;
    const int64_t lowest = motion >= 0 ? first : last;
    const int64_t highest = motion >= 0 ? last : first;
    return lowest >= 0 && (highest >> 32) <= static_cast<int64_t>(run.loopEnd);
}

// A voice whose gains and targets are all 0 outside a ramp (a faded-out twin
// voice still playing its loop, a channel at volume 0) would add s x (+-0) to
// every value. x + (+-0) is x for every x but -0, and a mix buffer value is never
// -0 here: the buffer is cleared to +0, a single-precision sum is -0 only when
// both addends are -0, and the double sums of ramp frames are never small enough
// to round to a zero. (Even a -0 would reach the output as 0.) So such a run
// only advances the position, in closed form.
int isSilent(const Voice& voice) {
    return (voice.leftVolume | voice.rightVolume | voice.currentLeft | voice.currentRight) == 0;
}

// Mixes run frames at the voice's gains. The steady gains are
// target x (1/256) x (1/255), the current gains current x (1/256) x (1/255),
// formed in single precision (the current ones carried on in double).
uint64_t mixRun(Voice& voice, const Sample& sample, float* frames, int32_t count, uint64_t position, int32_t rampLeft,
                float incrementLeft, float incrementRight, double& currentLeft, double& currentRight) {
    const int forward = voice.direction == Forward;
    const uint64_t step = fullStep(voice);
    MixRun run = {frames, count, position, forward ? step : 0 - step, sample.data, sample.loopStart + sample.loopLength,
                  0};
    currentLeft = static_cast<float>(voice.currentLeft) * inverse256 * inverse255;
    currentRight = static_cast<float>(voice.currentRight) * inverse256 * inverse255;
    if (rampLeft == 0 && isSilent(voice)) return positionAfter(position, run.step, static_cast<uint32_t>(count));
    run.guarded = !runStaysInside(run);
    if (rampLeft > 0) return mixRampRun(run, currentLeft, currentRight, incrementLeft, incrementRight);
    const float gainLeft = static_cast<float>(voice.leftVolume) * inverse256 * inverse255;
    const float gainRight = static_cast<float>(voice.rightVolume) * inverse256 * inverse255;
    return mixSteadyRun(run, gainLeft, gainRight, currentLeft, currentRight);
}

// Ramp bookkeeping after a run: the gains reached, and the end of a finished ramp. Returns 1
// when the ramp's end cut the run short, so that a new segment starts there.
int finishRampRun(Voice& voice, int32_t rampLeft, int32_t run, int32_t runBeforeRamp, double currentLeft,
                  double currentRight) {
    voice.currentLeft = roundToInt(currentLeft * 255 * 256);
    voice.currentRight = roundToInt(currentRight * 255 * 256);
    rampLeft -= run;
    voice.rampFramesLeft = rampLeft;
    if (rampLeft != 0) return 0;
    voice.rampStepLeft = voice.rampStepRight = 0;
    voice.currentLeft = voice.leftVolume;
    voice.currentRight = voice.rightVolume;
    return run < runBeforeRamp;
}

int loops(const Sample& sample) { return (sample.loopType & (ForwardLoop | PingPongLoop)) && sample.loopLength != 0; }

// Adds value x (gain left, gain right) to one frame in double, as the inner
// loops mix a run's odd last frame.
inline void addFrameInDouble(float* frame, double value, double gainLeft, double gainRight) {
    frame[0] = static_cast<float>(static_cast<double>(frame[0]) + value * gainLeft);
    frame[1] = static_cast<float>(static_cast<double>(frame[1]) + value * gainRight);
}

// Short loops: on a loop shorter than about one step every run is one frame (or
// none) from one application of the loop rule to the next. Within a call the
// step and the loop do not change, so the state after each frame's loop rule
// (position and direction) decides every frame after it, whatever the gains.
// Such frames are taken in two passes: first the positions, which give each
// frame's sample value and the runs of no frame before it, then the gains.

enum { ShortLoopChunk = 1024 };

// Frames from cycleFrom on repeat the period frames before cycleFrom (period 0:
// no repetition found); values and emptyRuns are written for the frames before
// cycleFrom.
struct ShortLoopFrames {
    float values[ShortLoopChunk];
    int32_t emptyRuns[ShortLoopChunk];  // runs of no frame just before each frame
    int32_t trailingEmptyRuns;          // after the last frame, when the runs then got longer
    int32_t cycleFrom;
    int32_t period;
};

// Steps the voice through up to count frames (at most ShortLoopChunk) while the
// runs stay that short, applying the loop rule as each segment does; returns the
// frames stepped. When the state after a frame comes back after q frames
// (q <= 4; a step of whole frames over a one-frame loop gives q = 2), the frames
// from there on repeat the last q and end in one of the last q states, which is
// then taken without stepping through them.
int32_t stepShortLoop(Voice& voice, const Sample& sample, uint64_t& position, uint64_t step24, int32_t count,
                      ShortLoopFrames& out) {
    enum { Ring = 8, LongestPeriod = 4 };
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    const uint64_t forwardStep = fullStep(voice);
    uint64_t states[Ring];
    int32_t directions[Ring];
    int32_t done = 0, emptyRuns = 0;
    out.trailingEmptyRuns = 0;
    out.period = 0;
    while (done < count) {
        const int32_t run = shortRunToBoundary(voice, sample, position, step24);
        if (run < 0) {
            out.trailingEmptyRuns = emptyRuns;
            out.cycleFrom = done;
            return done;
        }
        if (run == 0) {
            applyLoopRule(voice, sample, position);
            emptyRuns++;
            continue;
        }
        out.values[done] = guardedSampleAt(sample.data, loopEnd, position);
        out.emptyRuns[done] = emptyRuns;
        emptyRuns = 0;
        position = positionAfter(position, voice.direction == Forward ? forwardStep : 0 - forwardStep, 1);
        applyLoopRule(voice, sample, position);
        done++;
        if (done == count) break;
        states[done & (Ring - 1)] = position;
        directions[done & (Ring - 1)] = voice.direction;
        for (int32_t q = 1; q <= LongestPeriod && q < done; q++) {
            const int32_t earlier = (done - q) & (Ring - 1);
            if (states[earlier] != position || directions[earlier] != voice.direction) continue;
            const int32_t rest = count - done;
            out.cycleFrom = done;
            out.period = q;
            const int32_t end = (done - q + rest % q) & (Ring - 1);
            position = states[end];
            voice.direction = directions[end];
            return count;
        }
    }
    out.cycleFrom = done;
    return done;
}

// The gains the voice applies now, in double.
inline void currentGains(const Voice& voice, double& left, double& right) {
    left = static_cast<float>(voice.currentLeft) * inverse256 * inverse255;
    right = static_cast<float>(voice.currentRight) * inverse256 * inverse255;
}

// Where frame i's value and runs of no frame are found, for i = 0, 1, ... in turn.
inline int32_t nextFrameIndex(const ShortLoopFrames& frames, int32_t index) {
    index++;
    return frames.period && index == frames.cycleFrom ? frames.cycleFrom - frames.period : index;
}

// A run of no frame in a ramp still rounds the gains reached to the voice's
// integer gains.
void emptyRampRun(Voice& voice) {
    double left, right;
    currentGains(voice, left, right);
    finishRampRun(voice, voice.rampFramesLeft, 0, 0, left, right);
}

// Whether the integer gains of frames 0 .. frames grow by the same amount from
// frame to frame, and by how much (left, right). One frame takes gain c to
// round(65280 x (g(c) + s)) with g(c) = fl32(c x 2^-8 x fl32(1/255)) in double and s
// the ramp step. 65280 x g(c) = c x (1 + d) with |d| < 2^-23 (two float
// roundings), under 0.016 away from c for |c| <= 2^17; the double arithmetic
// adds less than 10^-9. So while the gains stay within 2^17, one frame takes c
// to c + round(65280 x s), exactly, unless 65280 x s (exact in double) lies
// within 1/32 of a half-integer. Then every frame's gains are known beforehand.
inline int evenRampSide(int32_t current, float step, int32_t frames, int32_t& growth) {
    const double total = 65280.0 * static_cast<double>(step);
    const double below = std::floor(total);
    const double fraction = total - below;
    if (!(fraction - 0.5 >= 1.0 / 32 || 0.5 - fraction >= 1.0 / 32)) return 0;  // also a step that is not a number
    if (std::fabs(total) > 65536.0) return 0;
    growth = static_cast<int32_t>(below) + (fraction > 0.5);
    const int64_t last = static_cast<int64_t>(current) + static_cast<int64_t>(frames) * growth;
    const int64_t limit = int64_t(1) << 17;
    return current >= -limit && current <= limit && last >= -limit && last <= limit;
}

// The ramp frames among count stepped frames, as the segments take them one
// after the other: each frame mixed in double at the current gains, which then
// grow by the ramp steps and are rounded to the voice's integer gains; a run of
// no frame only rounds. When the gains grow evenly (evenRamp) and no run of no
// frame falls inside, the frames are mixed with the checked gains side by side.
// trailing: runs of no frame after the last frame. Returns the frames taken,
// fewer than count when the ramp ends.
int32_t mixShortLoopRamp(Voice& voice, float* frames, const ShortLoopFrames& in, int32_t count, int32_t trailing) {
    const int32_t rampFrames = voice.rampFramesLeft < count ? voice.rampFramesLeft : count;
    const int ends = rampFrames == voice.rampFramesLeft;
    int32_t emptyRuns = ends ? 0 : trailing;
    for (int32_t i = 0; i < rampFrames && i < in.cycleFrom; i++) emptyRuns |= in.emptyRuns[i];
    if (rampFrames > in.cycleFrom)
        for (int32_t i = in.cycleFrom - in.period; i < in.cycleFrom; i++) emptyRuns |= in.emptyRuns[i];
    int32_t growthLeft, growthRight;
    if (emptyRuns == 0 && evenRampSide(voice.currentLeft, voice.rampStepLeft, rampFrames, growthLeft) &&
        evenRampSide(voice.currentRight, voice.rampStepRight, rampFrames, growthRight)) {
        // each frame's value in double, twice (left, right)
        double converted[ShortLoopChunk], values[2 * ShortLoopChunk];
        const int32_t distinct = rampFrames < in.cycleFrom ? rampFrames : in.cycleFrom;
        for (int32_t k = 0; k < distinct; k++) converted[k] = static_cast<double>(in.values[k]);
        for (int32_t i = 0; i < distinct; i++) values[2 * i] = values[2 * i + 1] = converted[i];
        const int32_t first = in.cycleFrom - in.period;
        if (distinct < rampFrames && in.period != 3) {
            // the repeating frames: a period of 1, 2 or 4 gives the same four frames every four
            double pattern[2 * 4];
            for (int32_t j = 0; j < 4; j++) pattern[2 * j] = pattern[2 * j + 1] = converted[first + j % in.period];
            addEvenRamp(frames, values, distinct, voice.currentLeft, voice.currentRight, growthLeft, growthRight, 0);
            addEvenRamp(frames + 2 * distinct, pattern, rampFrames - distinct,
                        voice.currentLeft + distinct * growthLeft, voice.currentRight + distinct * growthRight,
                        growthLeft, growthRight, 1);
        } else {
            for (int32_t i = distinct, k = 0; i < rampFrames; i++, k = k == 2 ? 0 : k + 1)
                values[2 * i] = values[2 * i + 1] = converted[first + k];
            addEvenRamp(frames, values, rampFrames, voice.currentLeft, voice.currentRight, growthLeft, growthRight, 0);
        }
        voice.rampFramesLeft -= rampFrames;
        if (voice.rampFramesLeft == 0) {
            voice.rampStepLeft = voice.rampStepRight = 0;
            voice.currentLeft = voice.leftVolume;
            voice.currentRight = voice.rightVolume;
        } else {
            voice.currentLeft += rampFrames * growthLeft;
            voice.currentRight += rampFrames * growthRight;
        }
        return rampFrames;
    }
    int32_t i = 0;
    for (int32_t k = 0; i < count && voice.rampFramesLeft > 0; i++, k = nextFrameIndex(in, k)) {
        for (int32_t run = 0; run < in.emptyRuns[k]; run++) emptyRampRun(voice);
        double left, right;
        currentGains(voice, left, right);
        addFrameInDouble(frames + 2 * i, in.values[k], left, right);
        left += static_cast<double>(voice.rampStepLeft);
        right += static_cast<double>(voice.rampStepRight);
        finishRampRun(voice, voice.rampFramesLeft, 1, 1, left, right);
    }
    if (i == count && voice.rampFramesLeft > 0)
        for (int32_t k = 0; k < trailing; k++) emptyRampRun(voice);
    return i;
}

// The segments of a short loop, for a voice that continues a ramp or starts
// none: the ramp frames as above, then the frames at steady gains, mixed as a
// run's odd last frame is mixed (nothing for a silent voice, or frames null).
// Returns the frames done, fewer than count when the runs get longer; the
// position is stored.
int32_t mixShortLoop(Voice& voice, const Sample& sample, float* frames, int32_t count, uint64_t step24) {
    ShortLoopFrames chunk;
    uint64_t position = playPosition(voice);
    int32_t done = 0;
    while (done < count) {
        const int32_t wanted = count - done < ShortLoopChunk ? count - done : ShortLoopChunk;
        const int32_t stepped = stepShortLoop(voice, sample, position, step24, wanted, chunk);
        float* out = frames ? frames + 2 * done : nullptr;
        int32_t i = 0;
        if (out && voice.rampFramesLeft > 0)
            i = mixShortLoopRamp(voice, out, chunk, stepped, stepped < wanted ? chunk.trailingEmptyRuns : 0);
        if (out && !isSilent(voice)) {
            double left, right;
            currentGains(voice, left, right);
            for (; i < chunk.cycleFrom; i++) addFrameInDouble(out + 2 * i, chunk.values[i], left, right);
            if (i < stepped) {  // within the repeating frames
                // value x gain is the same double whichever frame it is added to
                const int32_t first = chunk.cycleFrom - chunk.period;
                double products[2 * 2 * 4];
                for (int32_t j = 0; j < 2 * chunk.period; j++) {
                    const double value = chunk.values[first + j % chunk.period];
                    products[2 * j] = value * left;
                    products[2 * j + 1] = value * right;
                }
                addRepeatedProducts(out + 2 * i, stepped - i, products, chunk.period,
                                    (i - chunk.cycleFrom) % chunk.period);
            }
        }
        done += stepped;
        if (stepped < wanted) break;
    }
    storePosition(voice, position);
    return done;
}

// A silent voice on a forward loop in closed form. Its runs add count x
// (step & ~1) after the first frame's cleared bit (positionAfter), and each wrap
// takes whole loop lengths off, so the position after count frames is that
// sum brought into the loop by whole lengths, when it passed the loop's end.
// The runs find the boundary in units of 2^-24, though, so a call may end just
// past the end (by less than 256 x count units of 2^-32), leaving the wrap to
// the next call: a reduced position that close to the loop start, and any sum
// that would leave 2^31 frames, takes the runs one by one. Returns 1 when the
// voice was moved.
int moveSilentOnForwardLoop(Voice& voice, const Sample& sample, int32_t count) {
    if (!(sample.loopType & ForwardLoop) || sample.loopLength == 0) return 0;
    const uint64_t step = fullStep(voice);
    uint64_t advance, moved;
    if (__builtin_mul_overflow(static_cast<uint64_t>(count), step & ~uint64_t(1), &advance) ||
        __builtin_add_overflow(runBase(playPosition(voice), step), advance, &moved) || (moved >> 63) != 0)
        return 0;
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    uint32_t frame = static_cast<uint32_t>(moved >> 32);
    if (frame >= loopEnd) {
        const uint32_t beyond = frame - loopEnd;  // mostly less than one loop length: no division then
        frame = beyond < sample.loopLength ? frame - sample.loopLength
                                           : sample.loopStart + (frame - sample.loopStart) % sample.loopLength;
        const uint64_t intoLoop =
            (static_cast<uint64_t>(frame - sample.loopStart) << 32) | static_cast<uint32_t>(moved);
        if (intoLoop < 512 * (static_cast<uint64_t>(count) + 2)) return 0;
    }
    storePosition(voice, (static_cast<uint64_t>(frame) << 32) | static_cast<uint32_t>(moved));
    return 1;
}

// The segments of a silent voice outside a ramp (see isSilent): each ramp set-up
// would only set the ramp targets to the targets, 0, and start no ramp, and each
// run only moves the position on.
void moveSilentVoice(Voice& voice, const Sample& sample, int32_t count) {
    voice.rampTargetLeft = voice.rampTargetRight = 0;
    if (moveSilentOnForwardLoop(voice, sample, count)) return;
    const int normal = hasNormalStep(voice), looped = loops(sample);
    const uint64_t step24 = normalStep24(voice);
    double inverseStep = 0;
    int32_t left = count;
    for (;;) {
        const uint64_t step = voice.direction == Forward ? fullStep(voice) : 0 - fullStep(voice);
        uint64_t position = playPosition(voice);
        int ahead = 1;
        int32_t run = normal ? shortRunToBoundary(voice, sample, position, step24) : -1;
        if (run >= 0 && looped) {
            left -= mixShortLoop(voice, sample, nullptr, left, step24);
            if (left == 0) return;
            continue;
        }
        if (run < 0) run = runToBoundary(voice, sample, position, left, ahead, inverseStep);
        position = positionAfter(position, step, static_cast<uint32_t>(run));
        left -= run;
        if (ahead && !applyLoopRule(voice, sample, position)) return;
        storePosition(voice, position);
        if (!ahead || left == 0) return;
    }
}

// The laps of a forward loop at steady gains, one run per lap up to the
// boundary and the wrap after it, as the segments below take them: with no ramp
// due and none starting, each segment's ramp set-up only sets the targets, and
// the gains stay the same for the whole call. The position starts inside the
// sample and each wrap keeps it in the loop, so every run reads straight from the
// data. Returns 1 when the call's frames are done, 0 when the next lap is a run
// of at most one frame (the short-loop way takes it up); the position is stored.
int mixForwardLaps(Voice& voice, const Sample& sample, float*& write, int32_t& left, uint64_t position, uint64_t step24,
                   double& inverseStep) {
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    const uint64_t end = static_cast<uint64_t>(loopEnd) << 32;
    voice.rampTargetLeft = voice.leftVolume;
    voice.rampTargetRight = voice.rightVolume;
    const float gainLeft = static_cast<float>(voice.leftVolume) * inverse256 * inverse255;
    const float gainRight = static_cast<float>(voice.rightVolume) * inverse256 * inverse255;
    MixRun run = {write, 0, position, fullStep(voice), sample.data, loopEnd, 0};
    uint64_t lap = 0;  // the frames of the last lap; 0 before the first
    for (;;) {
        const uint64_t distance = end - position;
        const uint64_t distance24 = distance >> 8;
        if (static_cast<int64_t>(distance) < 0 || distance24 <= step24) {
            storePosition(voice, position);
            return 0;
        }
        // The frames to the boundary: the rounded-up quotient of the distance by
        // the step, as framesAtNormalStep finds it. Whole laps of one loop at one
        // step differ by at most a frame, so the last lap's frames or one more or
        // one fewer mostly is the quotient, which a test of q - 1 < D / S <= q
        // confirms by two products.
        uint64_t frames;
        if (lap > 1 && (distance >> 32) < distanceLimit && distance24 <= (lap + 1) * step24 &&
            distance24 > (lap - 2) * step24)
            frames = distance24 > lap * step24 ? lap + 1 : distance24 > (lap - 1) * step24 ? lap : lap - 1;
        else
            frames = framesAtNormalStep(voice, sample, distance, left, inverseStep);
        lap = frames;
        const int ahead = frames <= static_cast<uint64_t>(left);
        run.frames = write;
        run.count = ahead ? static_cast<int32_t>(frames) : left;
        run.position = position;
        position = mixSteadyRun(run, gainLeft, gainRight, gainLeft, gainRight);
        write += 2 * run.count;
        left -= run.count;
        if (ahead) applyLoopRule(voice, sample, position);
        if (!ahead || left == 0) {
            storePosition(voice, position);
            return 1;
        }
    }
}

// 1 / the step in units of 2^-24 as framesAtNormalStep forms it, for each mixed
// voice, with the step it belongs to: a voice's step mostly stays from one call
// to the next, and the division is then not formed again (it is the same
// double whichever call forms it).
struct InverseStep {
    uint64_t step24;
    double inverse;  // 0: not formed yet
};
InverseStep inverseSteps[MixedVoiceCount];

void mixVoice(Voice& voice, float* frames, int32_t count, InverseStep& memo) {
    const Sample& sample = *voice.sample;
    if (!sample.data) {  // nothing to read: the voice ends as an unlooped sample does
        stopVoice(voice);
        return;
    }
    if (!bouncesBack(sample)) voice.direction = Forward;  // only a ping-pong loop turns a voice round
    if (voice.rampFramesLeft == 0 && isSilent(voice)) {
        moveSilentVoice(voice, sample, count);
        return;
    }
    const int normal = hasNormalStep(voice), looped = loops(sample);
    const int forwardLoop = (sample.loopType & ForwardLoop) && sample.loopLength != 0;
    const uint64_t step24 = normalStep24(voice);
    if (memo.step24 != step24) memo = InverseStep{step24, 0};
    double& inverseStep = memo.inverse;
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    float* write = frames;
    int32_t left = count;
    for (;;) {
        uint64_t position = playPosition(voice);
        int ahead = 1;
        int32_t run = normal && left > 0 ? shortRunToBoundary(voice, sample, position, step24) : -1;
        if (run >= 0 && looped && (continuesRamp(voice) || startsNoRamp(voice))) {
            // setUpRamp would continue the ramp or start none, and the same holds
            // for every later run of this call: the short-loop way takes over.
            if (voice.rampFramesLeft == 0) {
                voice.rampTargetLeft = voice.leftVolume;
                voice.rampTargetRight = voice.rightVolume;
            }
            const int32_t done = mixShortLoop(voice, sample, write, left, step24);
            write += 2 * done;
            left -= done;
            if (left == 0) return;
            continue;
        }
        if (run < 0 && forwardLoop && normal && left > 0 && startsNoRamp(voice) && !isSilent(voice) &&
            static_cast<int64_t>(position) >= 0) {
            if (mixForwardLaps(voice, sample, write, left, position, step24, inverseStep)) return;
            continue;
        }
        if (run < 0) run = runToBoundary(voice, sample, position, left, ahead, inverseStep);
        const int32_t runBeforeRamp = run;
        float incrementLeft, incrementRight;
        const int32_t rampLeft = setUpRamp(voice, incrementLeft, incrementRight);
        if (rampLeft > 0) {
            voice.rampFramesLeft = rampLeft;
            if (rampLeft < run) run = rampLeft;
        }
        double currentLeft, currentRight;
        if (run == 1) {
            // One frame, as both inner loops mix a run's last odd frame: in double at
            // the current gains, which a ramp then grows by its increments.
            const uint64_t step = voice.direction == Forward ? fullStep(voice) : 0 - fullStep(voice);
            currentLeft = static_cast<float>(voice.currentLeft) * inverse256 * inverse255;
            currentRight = static_cast<float>(voice.currentRight) * inverse256 * inverse255;
            if (rampLeft > 0 || !isSilent(voice)) {
                addFrameInDouble(write, guardedSampleAt(sample.data, loopEnd, position), currentLeft, currentRight);
                currentLeft += static_cast<double>(incrementLeft);
                currentRight += static_cast<double>(incrementRight);
            }
            position = positionAfter(position, step, 1);
        } else {
            position = mixRun(voice, sample, write, run, position, rampLeft, incrementLeft, incrementRight, currentLeft,
                              currentRight);
        }
        write += 2 * run;
        left -= run;
        if (rampLeft > 0 && finishRampRun(voice, rampLeft, run, runBeforeRamp, currentLeft, currentRight)) {
            storePosition(voice, position);  // a boundary found beyond the ramp's end is found again
            continue;
        }
        if (ahead && !applyLoopRule(voice, sample, position)) return;
        storePosition(voice, position);
        if (!ahead || left == 0) return;
    }
}

}  // namespace

void resetVoices() {
    for (int32_t i = 0; i < VoiceCount; i++) {
        voices[i] = Voice{};
        voices[i].index = i;
        voices[i].step = 1;
    }
}

void mixVoices(float* frames, int32_t count) {
    if (count < 1) return;
    const uint64_t muted = mutedFrames ? mutedVoices : 0;
    for (int32_t i = 0; i < MixedVoiceCount; i++)
        if (voices[i].sample) mixVoice(voices[i], (muted >> i & 1) ? mutedFrames : frames, count, inverseSteps[i]);
    if (muted)
        for (int32_t i = 0; i < count * 2; i++) mutedFrames[i] = 0.0f;
}
