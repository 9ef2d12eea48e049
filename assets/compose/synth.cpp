/*
 * Builds sound buffers of doubles and turns them into tuned XM samples. The filters, envelopes and
 * level helpers rewrite a signal in place, so the order of calls shapes the result. makeTuned
 * comes after them, as it clips beyond +-1 and fixes the bit depth; setLoop then marks the
 * finished sample.
 */
#include "assets/compose/synth.h"

#include <cmath>

namespace {
const double pi = 3.14159265358979323846;
}

// The state must be seeded non-zero: shifts and xors keep zero at zero, which would give a
// constant -1.
double nextNoise(Noise& noise) {
    noise.state ^= noise.state << 13;
    noise.state ^= noise.state >> 17;
    noise.state ^= noise.state << 5;
    return noise.state / 2147483648.0 - 1.0;
}

double midiFrequency(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

Signal additiveLoop(int frames, const std::vector<double>& indices, const std::vector<double>& amplitudes) {
    Signal out(frames, 0.0);
    for (size_t h = 0; h < indices.size(); h++) {
        double phase = 0.37 * h * h;  // spread the phases so the peaks stay low
        for (int i = 0; i < frames; i++) out[i] += amplitudes[h] * std::sin(2 * pi * indices[h] * i / frames + phase);
    }
    return out;
}

void lowPass(Signal& signal, double cutoff, double rate) {
    double a = 1 - std::exp(-2 * pi * cutoff / rate), y = 0;
    for (double& x : signal) x = y += a * (x - y);
}

void highPass(Signal& signal, double cutoff, double rate) {
    // lowPass overwrites its argument, so it runs on a copy, and subtracting that leaves the high
    // band.
    Signal low = signal;
    lowPass(low, cutoff, rate);
    for (size_t i = 0; i < signal.size(); i++) signal[i] -= low[i];
}

void decay(Signal& signal, double time, double rate) {
    for (size_t i = 0; i < signal.size(); i++) signal[i] *= std::exp(-(i / rate) / time);
}

// Frame 0 becomes silent and frame `frames` is the first left at full level; zero frames changes
// nothing.
void fadeIn(Signal& signal, int frames) {
    for (int i = 0; i < frames && i < static_cast<int>(signal.size()); i++)
        signal[i] *= static_cast<double>(i) / frames;
}

void fadeOut(Signal& signal, int frames) {
    int n = static_cast<int>(signal.size());
    for (int i = 0; i < frames && i < n; i++) signal[n - 1 - i] *= static_cast<double>(i) / frames;
}

void normalise(Signal& signal, double peak) {
    double top = 0;
    for (double x : signal) top = std::fmax(top, std::fabs(x));
    if (top > 0)
        for (double& x : signal) x *= peak / top;
}

void removeOffset(Signal& signal) {
    double sum = 0;
    for (double x : signal) sum += x;
    double mean = signal.empty() ? 0 : sum / static_cast<double>(signal.size());
    for (double& x : signal) x -= mean;
}

XmSample makeTuned(const Signal& signal, int bits, double rate, double pitchMidi) {
    std::vector<int16_t> frames;
    double scale = bits == 16 ? 32767.0 : 127.0;
    for (double x : signal) {
        // Clamping first keeps the result within +-32767 or +-127, so the narrowing cast cannot
        // overflow.
        double v = std::lround(std::fmax(-1.0, std::fmin(1.0, x)) * scale);
        frames.push_back(static_cast<int16_t>(v));
    }
    XmSample sample = bits == 16 ? makeSample16(frames) : makeSample8(frames);
    // relative note + finetune / 128 = 12 log2(rate / 8363) + 60 - pitch
    double tune = 12 * std::log2(rate / 8363.0) + 60 - pitchMidi;
    // At 16744 Hz and pitch 60, tune is about 12.019, giving note 12 and finetune 2.
    int whole = static_cast<int>(std::floor(tune));
    int fine = static_cast<int>(std::lround((tune - whole) * 128));
    if (fine >= 128) whole++, fine -= 128;
    // Moves to the nearer note so that finetune stays in -64..63: 3.75 gives 3 and 96, then 4 and
    // -32.
    if (fine >= 64) whole++, fine -= 128;
    sample.relativeNote = static_cast<int8_t>(whole);
    sample.finetune = static_cast<int8_t>(fine);
    return sample;
}

void setLoop(XmSample& sample, XmLoop loop, uint32_t start, uint32_t length) {
    sample.loop = loop;
    sample.loopStart = start;
    sample.loopLength = length;
}
