// sync-figures REFERENCE.wav ROWS.txt CAPTURE.raw TIMES.txt ORDERS.log ORDER...:
// for each order, when it was first heard and when the intro first showed it,
// on the monotonic clock. The heard moment: the order's first frame in the
// render's row listing, found in the capture (which is the render, frame for
// frame, from a start found within the render's first quarter second), and
// timed by timed-record's notes. The shown moment: the intro's order log.
// Prints "order N: heard H us, shown S us, picture minus sound D ms" for each,
// and exits 1 when any of them is missing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/support/frames.h"

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: sync-figures REFERENCE.wav ROWS.txt CAPTURE.raw TIMES.txt ORDERS.log ORDER...\n");
        return 2;
    }
    std::vector<uint32_t> reference = readFrames(argv[1], 44);
    std::vector<uint32_t> capture = readFrames(argv[3], 0);
    size_t first = 0;
    while (first < capture.size() && capture[first] == 0) first++;
    long at = -1;
    for (size_t r = 0; r < 11025 && first + 64 <= capture.size() && r + 64 <= reference.size(); r++)
        if (!std::memcmp(&reference[r], &capture[first], 64 * 4)) {
            at = long(r);
            break;
        }
    if (at < 0) {
        std::printf("the capture's start is not in the render's first quarter second\n");
        return 1;
    }
    std::vector<long long> noteFrames, noteTimes;
    FILE* times = std::fopen(argv[4], "r");
    long long f, t;
    while (times && std::fscanf(times, "%lld %lld", &f, &t) == 2) {
        noteFrames.push_back(f);
        noteTimes.push_back(t);
    }
    if (times) std::fclose(times);
    int failed = 0;
    for (int i = 6; i < argc; i++) {
        int order = std::atoi(argv[i]);
        long long frame = -1, shown = -1;
        FILE* rows = std::fopen(argv[2], "r");
        long long rf;
        int ro, rr;
        while (rows && std::fscanf(rows, "%lld %d %d", &rf, &ro, &rr) == 3)
            if (ro == order) {
                frame = rf;
                break;
            }
        if (rows) std::fclose(rows);
        FILE* log = std::fopen(argv[5], "r");
        long long lt;
        unsigned lo;
        while (log && std::fscanf(log, "%lld %u", &lt, &lo) == 2)
            if (int(lo) == order) {
                shown = lt;
                break;
            }
        if (log) std::fclose(log);
        long long captureFrame = frame - at + long(first);
        if (frame < 0 || shown < 0 || captureFrame < long(first) || captureFrame >= long(capture.size())) {
            std::printf("order %d: not found in the listing, the capture or the intro's log\n", order);
            failed = 1;
            continue;
        }
        // The capture is the render there too (no gap up to this frame).
        for (long long c = long(first); c <= captureFrame; c++)
            if (capture[size_t(c)] != reference[size_t(c - long(first) + at)]) {
                std::printf("order %d: the capture departs from the render at its frame %lld\n", order, c);
                failed = 1;
                break;
            }
        size_t k = 0;
        while (k < noteFrames.size() && noteFrames[k] < captureFrame + 1) k++;
        if (k == noteFrames.size()) {
            std::printf("order %d: no timing note for capture frame %lld\n", order, captureFrame);
            failed = 1;
            continue;
        }
        double heard = double(noteTimes[k]) - double(noteFrames[k] - (captureFrame + 1)) * 1e6 / 44100;
        std::printf("order %d: heard %.0f us, shown %lld us, picture minus sound %+.1f ms\n", order, heard, shown,
                    (double(shown) - heard) / 1000);
    }
    return failed;
}
