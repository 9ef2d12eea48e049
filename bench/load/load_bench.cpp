// Loads every corpus module (and all of them in turn) and reports MB/s of XM data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/song/loader.h"
#include "player/sequencer/sequencer.h"
#include "tools/support/playback.h"

namespace {

// Filled in main before registration and unchanged afterwards, so loading is timed without file
// reading.
std::vector<std::vector<uint8_t>> blobs;

std::vector<uint8_t> blobOf(const std::filesystem::path& path) { return wrapBlob(readFile(path.string())); }

// Times a load and its release together, because both run inside the loop.
void loadOne(benchmark::State& state, const std::vector<uint8_t>* blob) {
    for (auto _ : state) {
        Song* song = loadSong(blob->data(), sequencerTick);
        if (!song) state.SkipWithError("module refused");
        benchmark::DoNotOptimize(song);
        releaseSong(song);
    }
    // The 4-byte length prefix is left out, so the rate counts XM data alone: a 10004-byte blob
    // adds 10000 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blob->size() - 4));
}

// One iteration is a pass over the whole corpus, so its time is the sum for all modules.
void loadAll(benchmark::State& state) {
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& blob : blobs) {
            Song* song = loadSong(blob.data(), sequencerTick);
            benchmark::DoNotOptimize(song);
            releaseSong(song);
            bytes += static_cast<int64_t>(blob.size() - 4);
        }
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty range instead of an
    // exception, and the check below reports it.
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR, error))
        if (entry.path().extension() == ".xm") paths.push_back(entry.path());
    if (paths.empty()) {
        std::fprintf(stderr, "load_bench: no modules in %s; fetch them with: bash tools/fetch-corpus.sh %s\n",
                     CORPUS_DIR, CORPUS_DIR);
        return 1;
    }
    // Directory order is unspecified; sorting keeps the benchmark order the same between runs.
    std::sort(paths.begin(), paths.end());
    blobs.reserve(paths.size());
    for (const auto& path : paths) blobs.push_back(blobOf(path));
    // Registration waits until blobs is full, since loadOne keeps a pointer to an element and
    // growth could move it.
    for (size_t i = 0; i < paths.size(); i++)
        benchmark::RegisterBenchmark(("load/" + paths[i].stem().string()).c_str(), loadOne, &blobs[i]);
    benchmark::RegisterBenchmark("load/all", loadAll);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
