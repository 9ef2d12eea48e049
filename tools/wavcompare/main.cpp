// wavcompare A.wav B.wav: prints the spectral distance of each 50 ms window of
// the two renders (see spectral.h), one per line, from the first window on.
// wavcompare --per-channel A.wav B.wav: each window's distance is the larger of
// the two channels' own distances (see perChannelDistances). wavcompare
// --sides A.wav: the same distance between the left and the right channel of
// one render. With --summary TOLERANCE (before the files) it prints instead
// the windows compared, how many lie above the tolerance or have one render
// loud and the other silent (these fail whatever their distance), the largest
// distance, both renders' lengths in seconds (with --sides the one render's,
// twice), the second render's level over the first by the best fit in dB (of
// the channel whose fit lies farthest from the expected level), and the count
// of loud-against-silent windows. --gain DB gives the expected level (default
// 0): the level the second render has over the first where both play alike,
// at which the loud and silent windows are measured.
#include "tools/wavcompare/spectral.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage() {
    std::fputs(
        "usage: wavcompare [--summary TOLERANCE] [--gain DB] [--per-channel] A.wav B.wav\n"
        "       wavcompare [--summary TOLERANCE] [--gain DB] --sides A.wav\n",
        stderr);
    return 1;
}

int read(const char* path, StereoWave* wave) {
    std::string error;
    if (readWave(path, wave, &error)) return 1;
    std::fprintf(stderr, "wavcompare: %s\n", error.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    double tolerance = -1;
    int at = 1;
    if (at < argc && !std::strcmp(argv[at], "--summary")) {
        if (at + 1 >= argc) return usage();
        char* end = nullptr;
        tolerance = std::strtod(argv[at + 1], &end);
        if (end == argv[at + 1] || *end != 0 || tolerance < 0) return usage();
        at += 2;
    }
    double expectedDb = 0;
    if (at < argc && !std::strcmp(argv[at], "--gain")) {
        if (at + 1 >= argc) return usage();
        char* end = nullptr;
        expectedDb = std::strtod(argv[at + 1], &end);
        if (end == argv[at + 1] || *end != 0 || std::fabs(expectedDb) > double(FitBoundDb)) return usage();
        at += 2;
    }
    int perChannel = at < argc && !std::strcmp(argv[at], "--per-channel");
    if (perChannel) at++;
    int sides = at < argc && !std::strcmp(argv[at], "--sides");
    if (sides) at++;
    if (perChannel && sides) return usage();
    if (argc - at != (sides ? 1 : 2)) return usage();
    StereoWave a, b;
    if (!read(argv[at], &a)) return 1;
    if (!sides && !read(argv[at + 1], &b)) return 1;
    const StereoWave& second = sides ? a : b;
    if (a.rate != second.rate || a.rate <= 0) {
        std::fprintf(stderr, "wavcompare: the rates differ (%d and %d Hz)\n", a.rate, second.rate);
        return 1;
    }
    Measure measure = sides ? Measure::Sides : perChannel ? Measure::PerChannel : Measure::Stereo;
    Comparison comparison = compareRenders(a, second, measure, expectedDb);
    if (tolerance < 0) {
        for (double d : comparison.distances) std::printf("%.5f\n", d);
        return 0;
    }
    size_t above = 0, loudAgainstSilent = 0;
    double largest = 0;
    for (size_t w = 0; w < comparison.distances.size(); w++) {
        double d = comparison.distances[w];
        if (d > tolerance || comparison.loudAgainstSilent[w]) above++;
        if (comparison.loudAgainstSilent[w]) loudAgainstSilent++;
        if (d > largest) largest = d;
    }
    std::printf("%zu %zu %.4f %.2f %.2f %.2f %zu\n", comparison.distances.size(), above, largest,
                double(a.left.size()) / a.rate, double(second.left.size()) / second.rate, comparison.levelDb,
                loudAgainstSilent);
    return 0;
}
