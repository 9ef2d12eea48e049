/*
 * Builds the mixer tests' inputs and the values they expect back. buildSample lays out padded
 * frames and points a Sample into them; steadyVoice puts a sample in the shared voices array and
 * calls placeVoice, which a test may call again for another position. The arithmetic helpers at
 * the end must round as expected, because results are compared for equality.
 */
#include "samples.h"

void buildSample(TestSample& test, const std::vector<int16_t>& frames, uint8_t loopType, uint32_t loopStart,
                 uint32_t loopLength) {
    const uint32_t length = static_cast<uint32_t>(frames.size());
    test.frames.assign(length + 8, 0);
    for (uint32_t k = 0; k < length; k++) test.frames[k] = frames[k];
    if (loopType == NoLoop) {
        loopStart = 0;
        loopLength = length;
    }
    const uint32_t loopEnd = loopStart + loopLength;
    // The loop end may lie inside the given frames, and then a real frame is replaced: with 200
    // frames and a loop of 100 from frame 50, frame 150 takes frame 50's value.
    if (loopType == ForwardLoop) test.frames[loopEnd] = test.frames[loopStart];
    if (loopType == PingPongLoop) test.frames[loopEnd] = test.frames[loopEnd - 1];
    test.sample = Sample{};
    // Points into test.frames, so test must outlive the voice's use of the sample, and a copy of
    // test still points at the original's frames.
    test.sample.data = test.frames.data();
    test.sample.length = length;
    test.sample.loopStart = loopStart;
    test.sample.loopLength = loopLength;
    test.sample.loopType = loopType;
    test.sample.bits = 16;
}

std::vector<int16_t> linearFrames(uint32_t count, int32_t scale, int32_t offset) {
    std::vector<int16_t> frames(count);
    for (uint32_t k = 0; k < count; k++) frames[k] = static_cast<int16_t>(static_cast<int32_t>(k) * scale + offset);
    return frames;
}

Voice& steadyVoice(int32_t index, Sample* sample, int32_t left, int32_t right) {
    Voice& voice = voices[index];
    voice.sample = sample;
    voice.leftVolume = voice.rampTargetLeft = left * 256;
    voice.rightVolume = voice.rampTargetRight = right * 256;
    voice.currentLeft = left * 256;
    voice.currentRight = right * 256;
    voice.rampFramesLeft = 0;
    placeVoice(voice, 0, 0, 1, 0);
    return voice;
}

void placeVoice(Voice& voice, uint32_t position, uint32_t fraction, uint32_t step, uint32_t stepFraction,
                int32_t direction) {
    voice.position = position;
    voice.positionFraction = fraction;
    voice.step = step;
    voice.stepFraction = stepFraction;
    voice.direction = direction;
}

std::vector<float> floatFrames(int32_t frames, float fill) { return std::vector<float>(2 * frames, fill); }

float interpolated(int16_t first, int16_t second, uint32_t fraction) {
    // Halving keeps the fraction within the signed 32-bit range: 0x80000000 becomes 0x40000000,
    // and t is 0.5.
    const float t = static_cast<float>(static_cast<int32_t>(fraction >> 1)) * 0x1p-31f;
    return static_cast<float>(first) + t * static_cast<float>(second - first);
}

float steadyGain(int32_t target) { return static_cast<float>(target) * (1.0f / 255.0f); }

float addSingle(float frame, float value, float gain) { return frame + value * gain; }

float addDouble(float frame, float value, double gain) {
    // Rounds to float once, after the sum, so the last bit can differ from addSingle.
    return static_cast<float>(static_cast<double>(frame) + static_cast<double>(value) * gain);
}
