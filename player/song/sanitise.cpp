// The pass after parsing that brings a song within what the sequencer and the
// mixer rely on, so that neither needs bounds of its own: patterns have rows,
// envelope indexes name stored points, loops lie inside their sample, and the
// frame after each loop serves the interpolating mixer.
#include "player/song/parse.h"
#include "player/song/samples.h"

// A pattern of no rows plays as 64 empty rows, as FastTracker 2 treats it.
static int giveRows(Pattern* pattern, int16_t channels) {
    if (pattern->rowCount > 0) return 1;
    loadFree(pattern->cells, 0);
    pattern->rowCount = 64;
    pattern->cells = static_cast<Cell*>(loadAlloc(static_cast<uint64_t>(64) * channels * sizeof(Cell)));
    return pattern->cells != nullptr;
}

// The envelope ends at the last point of its rising run of x: a point whose x
// does not lie past its predecessor's can never be reached tick by tick, and the
// slope towards it would otherwise keep adding without end.
static void cutAtNonRisingX(const EnvelopePoint* points, uint8_t* count) {
    for (int32_t i = 1; i < *count; i++)
        if (points[i].x <= points[i - 1].x) {
            *count = static_cast<uint8_t>(i);
            return;
        }
}

// The module stores 12 points; sustain and loop bits whose point is not among
// them are dropped, and values lie in 0..64, the envelopes' range (a larger
// value would scale a voice's gain beyond full).
static void limitEnvelope(EnvelopePoint* points, uint8_t* count, uint8_t* type, uint8_t sustain, uint8_t loopStart,
                          uint8_t loopEnd) {
    for (int32_t i = 0; i < ModuleEnvelopePoints; i++)
        if (points[i].y > 64) points[i].y = 64;
    if (*count > ModuleEnvelopePoints) *count = ModuleEnvelopePoints;
    cutAtNonRisingX(points, count);
    if (sustain >= *count) *type = static_cast<uint8_t>(*type & ~EnvelopeSustain);
    if (loopStart >= *count || loopEnd >= *count) *type = static_cast<uint8_t>(*type & ~EnvelopeLoop);
}

// A loop reaching past the end is cut at the end; one left without frames
// makes the sample unlooped.
static void limitLoop(Sample* sample) {
    if (sample->loopStart > sample->length) sample->loopStart = sample->length;
    if (sample->loopLength > sample->length - sample->loopStart)
        sample->loopLength = sample->length - sample->loopStart;
    if (sample->loopLength == 0 || sample->loopType == NoLoop) {
        sample->loopType = NoLoop;
        sample->loopStart = 0;
        sample->loopLength = sample->length;
    }
}

// The frame after the played part: the loop's first frame for a forward loop,
// its last one for a ping-pong loop, the zero after the end otherwise.
static void writeLoopFrame(Sample* sample) {
    if (!sample->data) return;
    uint32_t end = sample->loopStart + sample->loopLength;
    if (sample->loopType == ForwardLoop) sample->data[end] = sample->data[sample->loopStart];
    if (sample->loopType == PingPongLoop) sample->data[end] = sample->data[end - 1];
}

static void sanitiseSample(Sample* sample) {
    if (sample->volume > 64) sample->volume = 64;
    limitLoop(sample);
    writeLoopFrame(sample);
}

static void sanitiseInstrument(Instrument* instrument) {
    Instrument* in = instrument;
    limitEnvelope(in->volumeEnvelope, &in->volumePointCount, &in->volumeType, in->volumeSustainPoint,
                  in->volumeLoopStart, in->volumeLoopEnd);
    limitEnvelope(in->panningEnvelope, &in->panningPointCount, &in->panningType, in->panningSustainPoint,
                  in->panningLoopStart, in->panningLoopEnd);
    for (int32_t j = 0; j < in->sampleCount; j++) sanitiseSample(in->samples[j]);
}

int sanitiseSong(Song* song) {
    for (int32_t i = 0; i < song->patternCount; i++)
        if (!giveRows(&song->patterns[i], song->channelCount)) return 0;
    for (int32_t i = 0; i < song->instrumentCount; i++) sanitiseInstrument(&song->instruments[i]);
    return 1;
}
