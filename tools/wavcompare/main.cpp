// wavcompare A.wav B.wav: prints the spectral distance of each 50 ms window of
// the two renders (see spectral.h), one per line, from the first window on.
// With --summary TOLERANCE it prints instead the windows compared, how many lie
// above the tolerance, the largest distance, and both renders' lengths in seconds.
#include "tools/wavcompare/spectral.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    double tolerance = -1;
    int first = 1;
    if (argc == 5 && !std::strcmp(argv[1], "--summary")) {
        tolerance = std::atof(argv[2]);
        first = 3;
    } else if (argc != 3) {
        std::fputs("usage: wavcompare [--summary TOLERANCE] A.wav B.wav\n", stderr);
        return 1;
    }
    StereoWave a, b;
    std::string error;
    if (!readWave(argv[first], &a, &error) || !readWave(argv[first + 1], &b, &error)) {
        std::fprintf(stderr, "wavcompare: %s\n", error.c_str());
        return 1;
    }
    if (a.rate != b.rate || a.rate <= 0) {
        std::fprintf(stderr, "wavcompare: the rates differ (%d and %d Hz)\n", a.rate, b.rate);
        return 1;
    }
    std::vector<double> distances = windowDistances(a, b);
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
                double(b.left.size()) / b.rate);
    return 0;
}
