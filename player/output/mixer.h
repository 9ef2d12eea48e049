// The software mixer: the voice table and the routine that adds the sounding
// voices (0..63) into a stretch of stereo float frames.
#pragma once
#include <cstdint>
#include "player/song/song.h"

enum VoiceDirection : int32_t { Forward = 1, Backward = 2 };

enum { VoiceCount = 256, MixedVoiceCount = 64, TwinOffset = 32 };

struct Voice {
    int32_t index;
    int32_t lastVolume;
    int32_t frequency;
    int32_t lastPanning;
    int32_t volume;      // gain 0..508: 255/128 x channel volume at full envelope,
                         // fade-out and global volume (effect C sets up to 255)
    int32_t fineVolume;  // the gain x 256 the targets come from, as finely as the
                         // playback profile keeps it (the intro's: volume x 256)
    int32_t panning;     // 0..255
    uint32_t startOffset;
    Sample* sample;       // null: silent
    int32_t leftVolume;   // target gains x 256 (the units of currentLeft), 0..130048:
    int32_t rightVolume;  // fineVolume split by panning
    uint32_t position;
    uint32_t positionFraction;
    uint32_t stepFraction;
    uint32_t step;
    int32_t direction;       // VoiceDirection
    int32_t rampTargetLeft;  // the targets when the ramp was last set up
    int32_t rampTargetRight;
    int32_t currentLeft;  // gain x 256 (65280 = a gain of 255, 130048 = 508)
    int32_t currentRight;
    float rampStepLeft;
    float rampStepRight;
    int32_t rampFramesLeft;
    int32_t rampLength;  // frames a ramp starting now takes; 0: the output's short ramp
};

extern Voice voices[VoiceCount];

// Voices heard in the mix of no one (the offline renderer's muted channels): bit
// v for voice v of 0..63. Where mutedFrames is set, mixVoices mixes them into
// mutedFrames instead (at least as many frames as one call mixes; cleared after
// each call), so that they move on exactly as heard voices do. 0 and null in
// the intro.
extern uint64_t mutedVoices;
extern float* mutedFrames;

// Zeroes all voices, then sets each index to its number and each step to 1.
// Touches only the voice table.
void resetVoices();
// Adds count frames (two floats each) of voices 0..63 into frames; moves each
// voice's position, ramp and gains on, and stops a voice that runs off the end
// of a sample without loop. Returns nothing; touches frames and the voice table
// (and mutedFrames, see above).
void mixVoices(float* frames, int32_t count);
