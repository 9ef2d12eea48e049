/*
 * Turns XM bytes or a module description into a loaded song, and walks a loaded song to check it.
 * A description is first written out as bytes, so both ways in share one wrap and load. The walk
 * goes from the song to its patterns and instruments, then down to samples and envelopes. A failed
 * ASSERT leaves just the helper it stands in, so the walk goes on with the next item.
 */
#include "tests/song/support.h"
#include "player/sequencer/sequencer.h"

#include <gtest/gtest.h>

SongPtr loadBytes(const std::vector<uint8_t>& xm) {
    std::vector<uint8_t> blob = wrapBlob(xm);
    // A vector may reserve more than its size, hence the copy into an array of exactly that many
    // bytes. The array is freed on return while the song lives on, so a pointer kept into it would
    // dangle.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[blob.size()]);
    std::copy(blob.begin(), blob.end(), exact.get());
    return SongPtr(loadSong(exact.get(), sequencerTick));
}

SongPtr loadModule(const XmModule& module) { return loadBytes(writeXm(module)); }

static void expectSampleTrustworthy(const Sample* s) {
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->loopType == NoLoop || s->loopType == ForwardLoop || s->loopType == PingPongLoop);
    // Added in 64 bits: in 32, a start of 0xFFFFFFFF with a length of 2 would wrap to 1 and pass.
    EXPECT_LE(uint64_t(s->loopStart) + s->loopLength, s->length);
    EXPECT_LE(s->volume, 64);
    if (s->loopType == NoLoop) {
        EXPECT_EQ(s->loopStart, 0u);
        EXPECT_EQ(s->loopLength, s->length);
    } else {
        EXPECT_GT(s->loopLength, 0u);
    }
    if (s->length == 0) {
        EXPECT_EQ(s->data, nullptr);
        return;
    }
    ASSERT_NE(s->data, nullptr);
    EXPECT_EQ(s->bits, 16);
    uint32_t end = s->loopStart + s->loopLength;
    // The frame after the loop repeats a loop frame: the first one for a forward loop, the last
    // one for a ping-pong. With start 1 and length 2, data[3] must equal data[1] or data[2].
    int16_t loopFrame = s->loopType == ForwardLoop    ? s->data[s->loopStart]
                        : s->loopType == PingPongLoop ? s->data[end - 1]
                                                      : 0;
    EXPECT_EQ(s->data[end], loopFrame);
    // A loop that reaches the sample's end has its loop frame among these eight, so that one is
    // left out.
    for (uint32_t k = s->length; k < s->length + 8; k++)
        if (k != end) {
            EXPECT_EQ(s->data[k], 0) << "padding frame " << k;
        }
}

static void expectEnvelopeTrustworthy(uint8_t count, uint8_t type, uint8_t sustain, uint8_t loopStart,
                                      uint8_t loopEnd) {
    EXPECT_LE(count, ModuleEnvelopePoints);
    // The index matters only when its flag is set. A set flag with no points fails, as nothing is
    // below 0.
    if (type & EnvelopeSustain) {
        EXPECT_LT(sustain, count);
    }
    if (type & EnvelopeLoop) {
        EXPECT_LT(loopStart, count);
        EXPECT_LT(loopEnd, count);
    }
}

static void expectInstrumentTrustworthy(const Instrument* in) {
    ASSERT_GE(in->sampleCount, 0);
    ASSERT_LE(in->sampleCount, MaxSamplesPerInstrument);
    for (int j = 0; j < in->sampleCount; j++) expectSampleTrustworthy(in->samples[j]);
    for (int j = in->sampleCount; j < MaxSamplesPerInstrument; j++) EXPECT_EQ(in->samples[j], &emptySample);
    expectEnvelopeTrustworthy(in->volumePointCount, in->volumeType, in->volumeSustainPoint, in->volumeLoopStart,
                              in->volumeLoopEnd);
    expectEnvelopeTrustworthy(in->panningPointCount, in->panningType, in->panningSustainPoint, in->panningLoopStart,
                              in->panningLoopEnd);
}

void expectTrustworthy(const Song* song) {
    ASSERT_TRUE(song);
    EXPECT_GE(song->channelCount, 0);
    EXPECT_LE(song->channelCount, MaxChannels);
    EXPECT_GE(song->songLength, 1);
    EXPECT_LE(song->songLength, 256);
    EXPECT_GE(song->restartPosition, 0);
    EXPECT_LT(song->restartPosition, song->songLength);
    EXPECT_GE(song->patternCount, song->usedPatternCount);
    for (int i = 0; i < song->songLength; i++) EXPECT_LT(song->orderTable[i], song->usedPatternCount);
    for (int i = 0; i < song->patternCount; i++) {
        EXPECT_GE(song->patterns[i].rowCount, 1) << "pattern " << i;
        ASSERT_NE(song->patterns[i].cells, nullptr) << "pattern " << i;
        // Touches the last cell, so that a block shorter than rows x channels
        // shows up under the address sanitizer.
        int32_t cells = song->patterns[i].rowCount * song->channelCount;
        // With no channels there is no last cell, and the index would be -1.
        if (cells > 0) {
            EXPECT_LE(song->patterns[i].cells[cells - 1].instrument, 128);
        }
    }
    for (int i = 0; i < song->instrumentCount; i++) expectInstrumentTrustworthy(&song->instruments[i]);
    EXPECT_EQ(emptySample.data, nullptr);
    EXPECT_EQ(emptySample.length, 0u);
}
