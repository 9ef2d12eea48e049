// The hostile module's budget: the module of one-frame loops on 32 channels at
// the top pitch (loopFloodModule) against the same grid of notes on an ordinary
// sample at an ordinary pitch (denseModule), 20 s of each (1000 blocks)
// rendered through startPlayback and renderBlock on the virtual device; and,
// for comparison, 20 s of the corpus's 32-channel module
// (criticalmass-data__lg-criti), which sounds far fewer voices at a time.
// Prints the median time of each over several runs and whether the hostile
// module stays within the budget: at most a quarter slower than the dense
// ordinary one. (The ordinary notes' steady runs read their frames through a
// window as wide as the processor allows; a one-frame loop's frames are each a
// run of their own and cannot, so the budget leaves that margin.) Exit code 1
// when not.
//   render-hostile [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "player/output/output.h"
#include "player/song/loader.h"
#include "platform/native/virtualwave.h"
#include "tests/hostile/modules.h"
#include "player/sequencer/sequencer.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

// Seconds to play 1000 blocks of a module (startPlayback's 100 among them); a
// negative value when it does not load or start.
double renderSeconds(const std::vector<uint8_t>& blob) {
    resetVirtualWave();
    Song* song = blob.size() > 4 ? loadSong(blob.data(), sequencerTick) : nullptr;
    if (!song || !openOutput(44100)) return -1;
    const auto start = std::chrono::steady_clock::now();
    if (!startPlayback(song)) return -1;
    for (int32_t block = blockCount(); block < 1000; block++) renderBlock();
    const auto end = std::chrono::steady_clock::now();
    stopPlayback(song);
    releaseSong(song);
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double medianSeconds(const std::vector<uint8_t>& blob, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; i++) times.push_back(renderSeconds(blob));
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<uint8_t> hostile = wrapBlob(writeXm(loopFloodModule(16)));
    const std::vector<uint8_t> dense = wrapBlob(writeXm(denseModule(16)));
    const std::vector<uint8_t> corpus = wrapBlob(readFile(CORPUS_DIR "/criticalmass-data__lg-criti.xm"));
    // The two renders alternate, so that a change in the machine's load falls on both.
    std::vector<double> hostileTimes, denseTimes;
    for (int i = 0; i < runs; i++) {
        hostileTimes.push_back(renderSeconds(hostile));
        denseTimes.push_back(renderSeconds(dense));
    }
    const double hostileTime = median(hostileTimes), denseTime = median(denseTimes);
    if (hostileTime < 0 || denseTime < 0) {
        std::printf("a module did not play\n");
        return 1;
    }
    const double corpusTime = medianSeconds(corpus, runs);
    const int within = hostileTime <= 1.25 * denseTime;
    std::printf("20 s of one-frame loops on 32 channels at the top pitch:    %8.1f ms\n", hostileTime * 1000);
    std::printf("20 s of the same notes on an ordinary sample and pitch:     %8.1f ms\n", denseTime * 1000);
    if (corpusTime >= 0)
        std::printf("20 s of the corpus's 32-channel module (lg-criti):           %8.1f ms\n", corpusTime * 1000);
    std::printf("ratio to the ordinary notes %.2f: %s\n", hostileTime / denseTime,
                within ? "within the budget" : "OVER the budget");
    return within ? 0 : 1;
}
