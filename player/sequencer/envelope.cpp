// Envelope stepping in 16.16 fixed point, one slope addition per tick, and the
// jump to a tick position (effect Lxx).
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"

namespace {

// guard: the loader cuts the count to the module's 12 points. Points are read
// only within the record; a count beyond it is cut to it.
int32_t usablePoints(uint8_t pointCount) {
    int32_t limit = MaxEnvelopePoints;
    return pointCount > limit ? limit : pointCount;
}

// guard: with at most 12 points, index (one past a point) stays in the record.
int32_t pointX(const EnvelopePoint* points, int32_t index) { return index < MaxEnvelopePoints ? points[index].x : 0; }

// 16.16 increment per tick from point i to point i + 1; 0 between equal x.
int32_t slopeBetween(const EnvelopePoint* points, int32_t i) {
    int32_t width = points[i + 1].x - points[i].x;
    if (width == 0) return 0;
    int64_t rise = (static_cast<int64_t>(points[i + 1].y) - points[i].y) * 65536;
    return static_cast<int32_t>(rise / width);
}

// Sums wrap instead of overflowing on envelopes that never reach their next point.
int32_t wrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A point's value in 16.16 (values above 32767 wrap rather than overflow).
int32_t fixedOf(uint16_t y) { return static_cast<int32_t>(static_cast<uint32_t>(y) << 16); }

}  // namespace

// One tick of one envelope: the value at this tick, then the move on (sustain,
// loop, end); marks updateBit for the voice update. released: whether the key
// counts as released for this envelope. Returns 1 when the envelope holds at
// its sustain point on this tick. Inlined into its two calls (its many
// arguments would otherwise cost more than its work).
__attribute__((always_inline)) static inline int stepEnvelope(Channel* channel, int released, int32_t* tick,
                                                              int32_t* point, int32_t* fixed, int32_t* value,
                                                              int32_t* slope, uint8_t* done,
                                                              const EnvelopePoint* points, uint8_t pointCount,
                                                              uint8_t sustainPoint, uint8_t loopStart, uint8_t loopEnd,
                                                              uint8_t type, uint8_t updateBit) {
    int32_t n = usablePoints(pointCount);
    int32_t i = *point;
    channel->updateFlags |= updateBit;
    if (i < 0 || i >= n || *tick != points[i].x) {
        if (i >= 0 && i < n) *fixed = wrappingAdd(*fixed, *slope);
        *value = *fixed >> 16;
        *tick += 1;
        return 0;
    }
    // The loop end's own value is never output: the envelope jumps on that tick.
    // guard: the loader leaves the loop bit only on loops among the points.
    if ((type & EnvelopeLoop) && i == loopEnd && loopStart < n && loopEnd < n) {
        i = loopStart;
        *point = i;
        *tick = points[i].x;
    }
    if (i == n - 1) {
        *value = points[i].y;
        *done = 1;
        return 0;
    }
    if ((type & EnvelopeSustain) && i == sustainPoint && !released) {
        *value = points[i].y;
        return 1;
    }
    *slope = slopeBetween(points, i);
    *fixed = fixedOf(points[i].y);
    *value = points[i].y;
    *point = i + 1;
    *tick += 1;
    return 0;
}

// One envelope put at tick `position`: its point, value and slope there.
static void placeEnvelope(const EnvelopePoint* points, uint8_t pointCount, uint8_t position, int32_t* tick,
                          int32_t* point, int32_t* fixed, int32_t* value, int32_t* slope, uint8_t* done) {
    int32_t n = usablePoints(pointCount);
    if (n == 0) return;
    int32_t i = 0;
    while (i < n && position > pointX(points, i + 1)) i++;
    *point = i;
    if (i >= n - 1) {
        *value = points[n - 1].y;
        *done = 1;
        return;
    }
    *done = 0;
    *tick = position;
    *slope = slopeBetween(points, i);
    *point = i + 1;
    int64_t offset = static_cast<int64_t>(position - points[i].x) * *slope;
    *fixed = wrappingAdd(fixedOf(points[i].y), static_cast<int32_t>(offset));
    *value = *fixed >> 16;
}

void setEnvelopePosition(Channel* channel, const Instrument* instrument, uint8_t position) {
    placeEnvelope(instrument->volumeEnvelope, instrument->volumePointCount, position, &channel->volEnvTick,
                  &channel->volEnvPoint, &channel->volEnvFixed, &channel->volEnvValue, &channel->volEnvSlope,
                  &channel->volEnvDone);
}

void setPanningEnvelopePosition(Channel* channel, const Instrument* instrument, uint8_t position) {
    placeEnvelope(instrument->panningEnvelope, instrument->panningPointCount, position, &channel->panEnvTick,
                  &channel->panEnvPoint, &channel->panEnvFixed, &channel->panEnvValue, &channel->panEnvSlope,
                  &channel->panEnvDone);
    channel->updateFlags |= Panning;
}

void stepChannelEnvelopes(const Song* song, Channel* channel, const Instrument* instrument) {
    if (volumeEnvelopeOn(song, instrument) && !channel->volEnvDone) {
        stepEnvelope(channel, channel->keyReleased, &channel->volEnvTick, &channel->volEnvPoint, &channel->volEnvFixed,
                     &channel->volEnvValue, &channel->volEnvSlope, &channel->volEnvDone, instrument->volumeEnvelope,
                     instrument->volumePointCount, instrument->volumeSustainPoint, instrument->volumeLoopStart,
                     instrument->volumeLoopEnd, instrument->volumeType, Volume);
    }
    if (panningEnvelopeOn(song, instrument) && !channel->panEnvDone) {
        int released = channel->keyReleased && releasesPanningEnvelope(song, channel);
        if (stepEnvelope(channel, released, &channel->panEnvTick, &channel->panEnvPoint, &channel->panEnvFixed,
                         &channel->panEnvValue, &channel->panEnvSlope, &channel->panEnvDone,
                         instrument->panningEnvelope, instrument->panningPointCount, instrument->panningSustainPoint,
                         instrument->panningLoopStart, instrument->panningLoopEnd, instrument->panningType, Panning) &&
            !channel->keyReleased)
            channel->panEnvHeld = 1;
    }
}

void stepFadeout(Channel* channel, const Instrument* instrument) {
    if (!channel->keyReleased) return;
    channel->fadeoutVolume -= instrument->fadeout;
    if (channel->fadeoutVolume < 0) channel->fadeoutVolume = 0;
    channel->updateFlags |= Volume;
}
