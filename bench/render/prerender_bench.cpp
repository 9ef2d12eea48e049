// The start of playback: startPlayback renders all 100 blocks (2 s of sound) on
// the calling thread before the device starts. Measured for the embedded song
// and a few corpus modules; each iteration times startPlayback alone. The start
// without a device (startSilentPlayback: the same 100 blocks, ticks only) is
// measured for the embedded song beside it.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include "player/output/embedded.h"
#include "player/output/output.h"
#include "player/song/loader.h"
#include "platform/native/virtualwave.h"
#include "player/sequencer/sequencer.h"
#include "tools/support/playback.h"

namespace {

// The file as a blob; empty when it cannot be read.
std::vector<uint8_t> readBlob(const std::string& path) {
    std::vector<uint8_t> xm = readFile(path);
    return xm.empty() ? std::vector<uint8_t>() : wrapBlob(xm);
}

void prerender(benchmark::State& state, const uint8_t* blob, int (*startMusic)(Song*)) {
    resetVirtualWave();
    Song* song = blob ? loadSong(blob, sequencerTick) : nullptr;
    if (!song) {
        state.SkipWithError("the module does not load");
        return;
    }
    if (!openOutput(44100)) {
        state.SkipWithError("the virtual output does not open");
        releaseSong(song);
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        startMusic(song);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        stopPlayback(song);
    }
    releaseSong(song);
}

std::vector<std::vector<uint8_t>> blobs;

}  // namespace

int main(int argc, char** argv) {
    const uint8_t* embedded =
        (embeddedModule[0] | embeddedModule[1] | embeddedModule[2] | embeddedModule[3]) ? embeddedModule : nullptr;
    if (!embedded) {
        std::fprintf(stderr, "render-prerender: this build has no embedded song\n");
        return 1;
    }
    benchmark::RegisterBenchmark("startPlayback/embedded", prerender, embedded, startPlayback)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // Each stop waits for the thread in 50 ms steps, so a fixed count keeps the
    // run short; the silent start itself takes well under a millisecond.
    benchmark::RegisterBenchmark("startSilentPlayback/embedded", prerender, embedded, startSilentPlayback)
        ->Iterations(40)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    const char* names[] = {"bomberclone-data__slice_me_nice", "gambas3-examples__music", "criticalmass-data__lg-criti"};
    blobs.reserve(3);
    for (const char* name : names) {
        std::string path = std::string(CORPUS_DIR) + "/" + name + ".xm";
        blobs.push_back(readBlob(path));
        if (blobs.back().size() <= 4) {
            std::fprintf(stderr,
                         "render-prerender: cannot read %s; fetch the corpus with: bash tools/fetch-corpus.sh %s\n",
                         path.c_str(), CORPUS_DIR);
            return 1;
        }
        const uint8_t* blob = blobs.back().data();
        benchmark::RegisterBenchmark((std::string("startPlayback/") + name).c_str(), prerender, blob, startPlayback)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
