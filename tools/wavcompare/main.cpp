// wavcompare A.wav B.wav: prints the spectral distance of each 50 ms window of
// the two renders (see spectral.h), one per line, from the first window on.
// wavcompare --per-channel A.wav B.wav: each window's distance is the larger of
// the two channels' own distances (see perChannelDistances). wavcompare
// --sides A.wav: the same distance between the left and the right channel of
// one render. With --summary TOLERANCE (before the files) it prints instead
// the windows compared, how many lie above the tolerance, the largest
// distance, and both renders' lengths in seconds (with --sides the one
// render's, twice).
#include "tools/wavcompare/spectral.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage() {
    std::fputs(
        "usage: wavcompare [--summary TOLERANCE] [--per-channel] A.wav B.wav\n"
        "       wavcompare [--summary TOLERANCE] --sides A.wav\n",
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
    std::vector<double> distances = sides        ? sideDistances(a)
                                    : perChannel ? perChannelDistances(a, b)
                                                 : windowDistances(a, b);
    if (tolerance < 0) {
        for (double d : distances) std::printf("%.5f\n", d);
        return 0;
    }
    size_t above = 0;
    double largest = 0;
    for (double d : distances) {
        if (d > tolerance) above++;
        if (d > largest) largest = d;
    }
    std::printf("%zu %zu %.4f %.2f %.2f\n", distances.size(), above, largest, double(a.left.size()) / a.rate,
                double(second.left.size()) / second.rate);
    return 0;
}
