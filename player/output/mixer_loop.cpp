// What happens to a voice at the end of the played part of its sample: a forward
// loop jumps back by whole loop lengths, a ping-pong loop reflects the position
// at its ends and turns the voice round, and a sample without loop stops.
#include "player/output/mixer_internal.h"

namespace {

// A legitimate overshoot is below one step (256 frames), so even a one-frame
// ping-pong loop settles within a few hundred reflections. Only a voice holding
// odd values can need more; it is then put back at the loop start.
enum { MaxReflections = 1024 };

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

// Ping-pong loop: P = 2 x end - P - 2^-32 at the end, P = 2 x start - P - 2^-32 at
// the start, alternating until the position lies inside the loop.
void reflect(Voice& voice, const Sample& sample, uint64_t& position) {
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

}  // namespace

int bouncesBack(const Sample& sample) {
    return !(sample.loopType & ForwardLoop) && (sample.loopType & PingPongLoop) && sample.loopLength != 0;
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
    voice.sample = nullptr;
    voice.position = 0;
    voice.positionFraction = 0;
    position = 0;
    return 0;
}
