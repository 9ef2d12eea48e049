// Nanoseconds per sequencerTick on busy songs: a note on every channel of every
// row, effects in both columns, instruments with envelopes and auto-vibrato.
#include <benchmark/benchmark.h>

#include <vector>

#include "player/output/mixer.h"
#include "player/sequencer/sequencer.h"
#include "player/output/output.h"
#include "player/song/loader.h"
#include "assets/xmwriter/xmwriter.h"

namespace {

// Relies on addInstrument appending, so back() is the instrument just made. The returned reference
// points into module.instruments, and adding another instrument may invalidate it.
XmInstrument& busyInstrument(XmModule& module) {
    std::vector<int16_t> frames(2048);
    // Values run from -127 to 127, inside the 8-bit range. 37 and 255 share no factor, so the wave
    // repeats only every 255 frames.
    for (size_t i = 0; i < frames.size(); i++) frames[i] = static_cast<int16_t>((i * 37) % 255 - 127);
    addInstrument(module, makeSample8(frames, XmLoop::Forward, 512, 1536));
    XmInstrument& instrument = module.instruments.back();
    setEnvelope(instrument.volumeEnvelope, {{0, 64}, {8, 40}, {20, 50}, {60, 10}, {200, 0}});
    // Bit 2 turns the loop on beside the bit setEnvelope set. Points 1 to 3 loop over x 8 to 60,
    // with values 40, 50 and 10, so the closing 0 at x 200 is not reached and the voice stays
    // audible.
    instrument.volumeEnvelope.type |= 4;
    instrument.volumeEnvelope.loopStart = 1;
    instrument.volumeEnvelope.loopEnd = 3;
    setEnvelope(instrument.panningEnvelope, {{0, 32}, {16, 0}, {32, 64}, {48, 32}});
    instrument.panningEnvelope.type |= 4;
    instrument.panningEnvelope.loopStart = 0;
    instrument.panningEnvelope.loopEnd = 3;
    instrument.vibratoType = 0;
    instrument.vibratoDepth = 8;
    instrument.vibratoRate = 12;
    instrument.vibratoSweep = 20;
    instrument.fadeout = 256;
    return instrument;
}

// Effects that keep every later tick busy, cycled over rows and channels.
const XmCell effects[] = {
    {0, 0, VolumeColumnSlideDown | 5, EffectVibrato, 0x46},
    {0, 0, 0, EffectArpeggio, 0x37},
    {0, 0, VolumeColumnVibrato | 4, EffectVolumeSlide, 0x12},
    {0, 0, 0, EffectTremolo, 0x64},
    {0, 0, VolumeColumnSlideUp | 2, EffectVibratoSlide, 0x11},
    {0, 0, VolumeColumnPanningLeft | 2, EffectPanningSlide, 0x21},
    {0, 0, 0, EffectMultiRetrigger, 0x93},
    {0, 0, 0, EffectTremor, 0x21},
    {0, 0, VolumeColumnSetVolume + 32, EffectPortamentoUp, 0x02},
    {0, 0, 0, EffectTonePortamentoSlide, 0x14},
    {0, 0, VolumeColumnTonePortamento | 4, EffectArpeggio, 0x47},
    {0, 0, 0, EffectExtended, extendedParameter(ExtendedRetrigger, 3)},
};

// Returns a song the caller must release, or null when loading fails.
Song* busySong(int channelCount, uint16_t flags, uint8_t profile) {
    XmModule module = makeModule(channelCount);
    module.flags = flags;
    module.orders = {0, 1};
    for (int i = 0; i < 2; i++) busyInstrument(module);
    for (int p = 0; p < 2; p++) {
        addPattern(module, 64);
        for (int r = 0; r < 64; r++) {
            for (int c = 0; c < channelCount; c++) {
                // Pattern 1 starts one entry later: row 0, channel 0 takes entry 0 in pattern 0
                // and entry 1 in pattern 1.
                XmCell cell = effects[(r + c + p) % (sizeof(effects) / sizeof(effects[0]))];
                // Notes stay within 25..72, clear of key off (97); row 1, channel 2 gives 25 + 17
                // = 42.
                cell.note = static_cast<uint8_t>(25 + (r * 7 + c * 5) % 48);
                // The global qualifier is needed because the local cell hides the function.
                cell.instrument = static_cast<uint8_t>(1 + (r + c) % 2);
                ::cell(module, p, r, c) = cell;
            }
        }
    }
    std::vector<uint8_t> blob = wrapBlob(writeXm(module));
    return loadSongFor(blob.data(), sequencerTick, profile);
}

// Uses resetPlayback because startPlayback would render blocks, and so run ticks, before the
// timing starts.
void startSong(Song* song) {
    openOutput(44100);  // the native virtual device: rate, sizes and a fresh voice table
    resetPlayback(song);
}

void tickBench(benchmark::State& state) {
    Song* song = busySong(static_cast<int>(state.range(0)), static_cast<uint16_t>(state.range(1)),
                          static_cast<uint8_t>(state.range(2)));
    if (!song) {
        state.SkipWithError("module not loaded");
        return;
    }
    startSong(song);
    // The song runs on between iterations: one pass is 2 patterns x 64 rows x 6 ticks = 768 ticks,
    // so the result averages row ticks and effect ticks.
    for (auto _ : state) {
        sequencerTick(song);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    releaseSong(song);
}

}  // namespace

// Arguments: channels, flags (1 linear, 0 Amiga), playback profile (0 intro, 1 FT2).
BENCHMARK(tickBench)->ArgNames({"channels", "linear", "ft2"})->ArgsProduct({{8, 32}, {1, 0}, {0, 1}});

BENCHMARK_MAIN();
