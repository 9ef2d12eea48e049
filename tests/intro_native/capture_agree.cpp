// capture-agree REFERENCE.wav CAPTURE.raw SECONDS: the capture (raw 16-bit
// stereo frames) from its first sounding frame, found in the reference within
// its first quarter second, must then be the reference frame for frame for
// SECONDS seconds at 44,100 Hz. Prints where the capture starts in the
// reference and how many frames agree in a row; exit 0 when enough do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/support/frames.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: capture-agree REFERENCE.wav CAPTURE.raw SECONDS\n");
        return 2;
    }
    std::vector<uint32_t> reference = readFrames(argv[1], 44);
    std::vector<uint32_t> capture = readFrames(argv[2], 0);
    long wanted = std::atol(argv[3]) * 44100L;
    size_t first = 0;
    while (first < capture.size() && capture[first] == 0) first++;
    long bestAt = -1, bestRun = 0;
    for (size_t at = 0; at < 11025 && first + 64 <= capture.size() && at + 64 <= reference.size(); at++) {
        if (std::memcmp(&reference[at], &capture[first], 64 * 4) != 0) continue;
        long run = 0;
        while (first + size_t(run) < capture.size() && at + size_t(run) < reference.size() &&
               capture[first + size_t(run)] == reference[at + size_t(run)])
            run++;
        if (run > bestRun) {
            bestRun = run;
            bestAt = long(at);
        }
    }
    std::printf("capture from reference frame %ld: %ld frames (%.3f s) alike in a row\n", bestAt, bestRun,
                bestRun / 44100.0);
    return bestAt >= 0 && bestRun >= wanted ? 0 : 1;
}
