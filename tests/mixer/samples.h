// Hand-built samples and voices for the mixer tests. A sample's data hold
// length + 8 frames with the frame after the played part set as the loader sets
// it: a copy of the loop's first frame (forward loop), of its last frame
// (ping-pong loop) or zero (no loop).
#pragma once
#include <cstdint>
#include <vector>
#include "player/output/mixer.h"

struct TestSample {
    std::vector<int16_t> frames;
    Sample sample{};
};

// A sample of the given frames. loopType NoLoop ignores loopStart/loopLength.
void buildSample(TestSample& test, const std::vector<int16_t>& frames, uint8_t loopType = NoLoop,
                 uint32_t loopStart = 0, uint32_t loopLength = 0);
// Frames f(k) = k x scale + offset, k = 0 .. count - 1.
std::vector<int16_t> linearFrames(uint32_t count, int32_t scale, int32_t offset = 0);

// Voice number `index`, sounding `sample` from frame 0 at step 1.0, moving forward,
// with both gains already at their targets, the whole gains left and right (no
// ramp due).
Voice& steadyVoice(int32_t index, Sample* sample, int32_t left, int32_t right);
// Sets the 32.32 play position and step of a voice.
void placeVoice(Voice& voice, uint32_t position, uint32_t fraction, uint32_t step, uint32_t stepFraction,
                int32_t direction = Forward);

// A stereo float buffer of `frames` frames, every value set to fill.
std::vector<float> floatFrames(int32_t frames, float fill = 0.0f);

// The interpolated value of frames s0, s1 at a fraction, as the mixer forms it.
float interpolated(int16_t first, int16_t second, uint32_t fraction);
// The single-precision gain target x (1/255).
float steadyGain(int32_t target);
// Adds in single precision: the frame plus the single-precision product.
float addSingle(float frame, float value, float gain);
// Adds in double: the frame plus the double product, stored as a float.
float addDouble(float frame, float value, double gain);
