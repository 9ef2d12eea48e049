// What happens to a voice at the end of the played part of its sample: a forward
// loop jumps back by whole loop lengths, a ping-pong loop reflects the position
// at its ends and turns the voice round, and a sample without loop stops.
#include "player/output/mixer_internal.h"

namespace {

// A legitimate overshoot is below one step (256 frames), so even a one-frame
// ping-pong loop settles within a few hundred reflections. Only a voice holding
// odd values can need more; it is then put back at the loop start.
enum { MaxReflections = 1024 };

// Positions and loop ends within 2^30 frames of 0 keep every value of the closed
// form below within 64 bits. Playing never leaves that range (samples are far
// shorter, an overshoot is below 256 frames); a voice holding odd values
// outside it goes the reflection-by-reflection way, which the cap bounds.
const int64_t closedFormLimit = int64_t(1) << 30;

int32_t signedFrame(uint64_t position) { return static_cast<int32_t>(position >> 32); }

// Forward loop: while position >= loopEnd, position -= loopLength, done in one
// step. The fraction and the direction stay as they are.
void wrapForward(const Sample& sample, uint64_t& position) {
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    uint32_t frame = static_cast<uint32_t>(position >> 32);
    if (frame < loopEnd) return;
    const uint32_t beyond = frame - loopEnd;  // mostly less than one loop length: no division then
    frame -= beyond < sample.loopLength ? sample.loopLength : (beyond / sample.loopLength + 1) * sample.loopLength;
    position = (static_cast<uint64_t>(frame) << 32) | static_cast<uint32_t>(position);
}

// Ping-pong loop, one reflection at a time: P = 2 x end - P - 2^-32 at the end,
// P = 2 x start - P - 2^-32 at the start, alternating until the position lies
// inside the loop, at most MaxReflections times.
void reflectStepwise(Voice& voice, const Sample& sample, uint64_t& position) {
    const int64_t loopStart = sample.loopStart;
    const int64_t loopEnd = static_cast<uint32_t>(sample.loopStart + sample.loopLength);
    const uint64_t start = static_cast<uint64_t>(loopStart) << 32;
    const uint64_t end = static_cast<uint64_t>(loopEnd) << 32;
    int atEnd = voice.direction == Forward;
    for (int i = 0; i < MaxReflections; i++) {
        if (atEnd) {
            position = (end - position) + (end - 1);
            voice.direction = Backward;
            if (signedFrame(position) >= loopStart) return;
        } else {
            position = (start - position) + (start - 1);
            voice.direction = Forward;
            if (signedFrame(position) < loopEnd) return;
        }
        atEnd = !atEnd;
    }
    position = start;
    voice.direction = Forward;
}

// The same reflections in closed form. In units of 2^-32, with u = P - start and
// N the loop length, the reflection at the end is u -> 2N - 1 - u and the one at
// the start u -> -1 - u. For a voice moving forward, k reflections take u to
// u - kN (k even, moving forward) or to (k + 1)N - 1 - u (k odd, moving
// backward), and the k-th is the last when kN <= u < (k + 1)N; any u below 2N
// takes exactly one. A voice moving backward is the mirror image: with
// w = N - 1 - u (the same mirror maps each reflection onto the other), it
// reflects as a forward voice at w does, and u = N - 1 - w afterwards.
void reflect(Voice& voice, const Sample& sample, uint64_t& position) {
    const int64_t loopStart = sample.loopStart;
    const int64_t loopEnd = static_cast<uint32_t>(sample.loopStart + sample.loopLength);
    const int64_t frame = static_cast<int64_t>(position) >> 32;
    if (loopEnd > closedFormLimit || loopStart >= loopEnd || frame > closedFormLimit || frame < -closedFormLimit) {
        reflectStepwise(voice, sample, position);
        return;
    }
    const int64_t start = loopStart << 32;
    const int64_t length = (loopEnd << 32) - start;
    const int forward = voice.direction == Forward;
    const int64_t u = static_cast<int64_t>(position) - start;
    const int64_t w = forward ? u : length - 1 - u;  // forward-moving coordinate
    int64_t reflected;
    int turned;  // odd number of reflections: the voice turns round
    if (w < 2 * length) {
        reflected = 2 * length - 1 - w;
        turned = 1;
    } else {
        // w / N = (w / 2^32) / (N / 2^32) in whole frames, a 32-bit division.
        const int64_t k = static_cast<uint32_t>(w >> 32) / sample.loopLength;
        if (k > MaxReflections) {
            position = static_cast<uint64_t>(start);
            voice.direction = Forward;
            return;
        }
        const int64_t rest = w - k * length;
        turned = static_cast<int>(k & 1);
        reflected = turned ? length - 1 - rest : rest;
    }
    const int64_t after = forward ? reflected : length - 1 - reflected;
    position = static_cast<uint64_t>(start + after);
    voice.direction = forward != turned ? Forward : Backward;
}

}  // namespace

void stopVoice(Voice& voice) {
    voice.sample = nullptr;
    voice.position = 0;
    voice.positionFraction = 0;
}

int applyLoopRule(Voice& voice, const Sample& sample, uint64_t& position) {
    // guard: the loader leaves no looped sample without loop frames. A loop of
    // length 0 could never bring the position back inside; such a sample is
    // played as one without loop.
    if ((sample.loopType & ForwardLoop) && sample.loopLength != 0) {
        wrapForward(sample, position);
        return 1;
    }
    if (bouncesBack(sample)) {
        reflect(voice, sample, position);
        return 1;
    }
    stopVoice(voice);
    position = 0;
    return 0;
}
