// mixVoices throughput: nanoseconds per voice-frame for 1, 18 and 64 sounding
// voices, at steady gains, under a ramp or silent, on forward and ping-pong loops;
// and the worst case of 64 voices on one- and two-frame loops at the highest step.
#include <benchmark/benchmark.h>
#include <vector>
#include "player/output/mixer.h"
#include "player/output/mixer_internal.h"
#include "player/output/output.h"

namespace {

enum Gains { Steady, Ramping, Silent };

struct Bench {
    std::vector<int16_t> frames;
    Sample sample{};
};

// 30000 frames of a chirp-like waveform, looped over 20000 frames from 1000.
void buildSample(Bench& bench, uint8_t loopType) {
    const uint32_t length = 30000, loopStart = 1000, loopLength = 20000;
    bench.frames.assign(length + 8, 0);
    uint32_t phase = 0;
    for (uint32_t k = 0; k < length; k++) {
        phase += 40000 + k * 3;
        bench.frames[k] = static_cast<int16_t>(static_cast<int32_t>(phase >> 16) - 32768);
    }
    const uint32_t loopEnd = loopStart + loopLength;
    bench.frames[loopEnd] = loopType == ForwardLoop ? bench.frames[loopStart] : bench.frames[loopEnd - 1];
    bench.sample.data = bench.frames.data();
    bench.sample.length = length;
    bench.sample.loopStart = loopStart;
    bench.sample.loopLength = loopLength;
    bench.sample.loopType = loopType;
    bench.sample.bits = 16;
}

// Voices at different pitches (steps between about 0.19 and 2.3 frames per
// output frame), each at its own position, gains at their targets.
void startVoices(Sample* sample, int32_t count) {
    resetVoices();
    for (int32_t i = 0; i < count; i++) {
        Voice& voice = voices[i];
        const uint64_t step = 0x30000000ull + static_cast<uint64_t>(i) * 0x9E3779B9ull / 4;
        voice.sample = sample;
        voice.step = static_cast<uint32_t>(step >> 32);
        voice.stepFraction = static_cast<uint32_t>(step);
        voice.position = 1000 + static_cast<uint32_t>(i) * 311;
        voice.direction = Forward;
        voice.leftVolume = voice.rampTargetLeft = (40 + i) * 256;
        voice.rightVolume = voice.rampTargetRight = (200 - i) * 256;
        voice.currentLeft = voice.leftVolume;
        voice.currentRight = voice.rightVolume;
    }
}

// Ramping: every call starts a new ramp on every voice and mixes only ramp
// frames (128); steady: blocks of 884 frames; silent: blocks of 884 frames with
// every gain at 0 (faded-out voices still playing their loops).
void mixerBench(benchmark::State& state) {
    const int32_t voiceCount = static_cast<int32_t>(state.range(0));
    const Gains gains = static_cast<Gains>(state.range(1));
    const uint8_t loopType = static_cast<uint8_t>(state.range(2));
    const int savedWide = wideRuns;
    if (state.range(3) == 0) wideRuns = 0;
    Bench bench;
    buildSample(bench, loopType);
    startVoices(&bench.sample, voiceCount);
    if (gains == Silent) {
        for (int32_t i = 0; i < voiceCount; i++) {
            Voice& voice = voices[i];
            voice.leftVolume = voice.rightVolume = voice.rampTargetLeft = voice.rampTargetRight = 0;
            voice.currentLeft = voice.currentRight = 0;
        }
    }
    const int32_t frames = gains == Ramping ? 128 : 884;
    std::vector<float> buffer(2 * frames);
    int32_t flip = 0;
    for (auto _ : state) {
        if (gains == Ramping) {
            flip ^= 1;
            for (int32_t i = 0; i < voiceCount; i++) {
                voices[i].leftVolume = (flip ? 250 - i : 40 + i) * 256;
                voices[i].rightVolume = (flip ? 10 + i : 200 - i) * 256;
            }
        }
        mixVoices(buffer.data(), frames);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // seconds per voice-frame (printed with an SI prefix: 1.4n is 1.4 ns)
    state.counters["per_voice_frame"] =
        benchmark::Counter(static_cast<double>(voiceCount) * frames,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(gains == Ramping  ? "ramping"
                               : gains == Silent ? "silent"
                                                 : "steady") +
                   (loopType == ForwardLoop ? " forward" : " ping-pong") +
                   (wideRuns == 2 ? ", AVX2 and AVX-512 loops"
                    : wideRuns    ? ", AVX2 loops"
                                  : ", SSE2 loops"));
    wideRuns = savedWide;
}

// Last argument 0: the SSE2 form of the inner loops, which the 32-bit Windows
// build runs; 1: the form the processor gets (AVX2 where it has it, with the
// AVX-512F form of the steady and ramp loops and the short loops where it also
// has that).
BENCHMARK(mixerBench)->ArgsProduct({{1, 18, 64}, {Steady, Ramping, Silent}, {ForwardLoop, PingPongLoop}, {0, 1}});

// The worst case a module can ask for: 64 voices on loops of 1 or 2 frames at
// the highest step, so that every frame crosses the loop a hundred times or
// more. Step 255 is the top pitch the player sets (a state that comes back
// after a few frames); 256 - 2^-32 is the highest step the mixer takes, whose
// states do not come back. Blocks of 884 frames; a new ramp on every voice every
// 7th block (as note starts would), the other blocks at steady gains.
void worstCaseBench(benchmark::State& state) {
    const uint32_t loopLength = static_cast<uint32_t>(state.range(0));
    const uint8_t loopType = static_cast<uint8_t>(state.range(1));
    const uint64_t step = state.range(2) ? (uint64_t(256) << 32) - 1 : uint64_t(255) << 32;
    std::vector<int16_t> data = {9000, -21000, 15000, -3000, 0, 0, 0, 0};
    Sample sample{};
    sample.data = data.data();
    sample.length = 1 + loopLength;
    sample.loopStart = 1;
    sample.loopLength = loopLength;
    sample.loopType = loopType;
    sample.bits = 16;
    resetVoices();
    for (int32_t i = 0; i < MixedVoiceCount; i++) {
        Voice& voice = voices[i];
        voice.sample = &sample;
        voice.step = static_cast<uint32_t>(step >> 32);
        voice.stepFraction = static_cast<uint32_t>(step);
        voice.positionFraction = static_cast<uint32_t>(i) * 0x9E3779B9u;
        voice.direction = Forward;
        voice.leftVolume = voice.rampTargetLeft = (40 + i) * 256;
        voice.rightVolume = voice.rampTargetRight = (200 - i) * 256;
        voice.currentLeft = voice.leftVolume;
        voice.currentRight = voice.rightVolume;
    }
    std::vector<float> buffer(2 * 884);
    int32_t block = 0;
    for (auto _ : state) {
        if (++block % 7 == 0)
            for (int32_t i = 0; i < MixedVoiceCount; i++)
                voices[i].leftVolume = ((block / 7) & 1 ? 250 - i : 40 + i) * 256;
        mixVoices(buffer.data(), 884);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_voice_frame"] =
        benchmark::Counter(static_cast<double>(MixedVoiceCount) * 884,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(loopType == ForwardLoop ? "forward " : "ping-pong ") + std::to_string(loopLength) +
                   (state.range(2) ? "-frame loop, step 256 - 2^-32" : "-frame loop, step 255"));
}

BENCHMARK(worstCaseBench)->ArgsProduct({{1, 2}, {ForwardLoop, PingPongLoop}, {0, 1}});

}  // namespace

int main(int argc, char** argv) {
    openOutput(44100);  // the native virtual device sets the ramp length the mixer reads
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
