// Sound-making helpers of the song composer: waveforms, noise, filters and the
// conversion of a rendered signal into an XM sample tuned for the tracker.
// All of it is deterministic (fixed-seed noise), so the song is the same on every run.
#pragma once
#include <cstdint>
#include <vector>

#include "assets/xmwriter/xmwriter.h"

typedef std::vector<double> Signal;

// Rates at which tonal samples are rendered: one cycle of the base pitch is a
// whole number of frames, so loops close without a click.
const double ToneRate = 16744.0;  // 64 frames per cycle of middle C (261.6 Hz)
const double DrumRate = 22050.0;
// Half and quarter rates for sounds whose content lies below 4 kHz (or 2 kHz).
const double HalfToneRate = ToneRate / 2;
const double HalfDrumRate = DrumRate / 2;
const double QuarterDrumRate = DrumRate / 4;
// One tick of the song (speed 3 at 149 BPM) in seconds, for envelopes timed in ticks.
const double TickSeconds = 2.5 / 149;

struct Noise {
    uint32_t state;
};
double nextNoise(Noise& noise);  // -1..1

double midiFrequency(double midi);

// Sum of harmonics with a whole number of cycles over the loop: frequency index
// k means k cycles in `frames` frames.
Signal additiveLoop(int frames, const std::vector<double>& indices, const std::vector<double>& amplitudes);
// One-pole low-pass over a signal (cutoff in Hz at the given rate).
void lowPass(Signal& signal, double cutoff, double rate);
void highPass(Signal& signal, double cutoff, double rate);
// Multiplies by exp(-t / time) from the start.
void decay(Signal& signal, double time, double rate);
void fadeIn(Signal& signal, int frames);
void fadeOut(Signal& signal, int frames);
void normalise(Signal& signal, double peak);
// Subtracts the signal's mean, so that it carries no offset.
void removeOffset(Signal& signal);

// An XM sample from the signal (peak 1.0 maps to full scale). pitchMidi is the
// pitch heard when the signal plays at `rate`; the sample is tuned so that the
// XM note of that pitch plays it at that rate.
XmSample makeTuned(const Signal& signal, int bits, double rate, double pitchMidi);
void setLoop(XmSample& sample, XmLoop loop, uint32_t start, uint32_t length);
