// sync-measure REFERENCE.wav ROWS.txt CAPTURE.raw TIMES.txt SCREEN.txt FLASHES.txt ORDER...
// The sync of an intro seen and heard from outside: the screen readings of
// screen-watch and the null sink's monitor recorded by timed-record, both on
// the monotonic clock, first over sync-flash's flashes and tones, then over
// the intro.
//
// Calibration: for each flash, the first screen reading mostly white after
// it was shown gives the picture path's delay; the tone's first loud frame in
// the recording, against when it was due, gives the sound path's delay. Each
// path's median is taken off what it sees of the intro.
//
// For each ORDER: heard is when its first frame (in the render's row listing)
// was made at the null sink, found in the recording after the calibration by
// the render's frames from there; shown is the first screen reading in which
// the picture has gone over to that order's phase (the opening's cyan lines
// gone at 6, the credits' green there at 9, the hint's blue there at 13), by
// the midpoint of the levels a second either side. Prints one line per order
// with both moments and picture minus sound in ms, corrected by the
// calibration; exit 1 when something is not found.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/support/frames.h"

namespace {

struct Reading {
    long long time;
    long counts[4];  // bright, cyan, green, blue
};

struct Note {
    long long frames;  // frames captured up to the end of a chunk
    long long time;    // when the chunk's last frame was made
};

enum { Bright, Cyan, Green, Blue };

// When capture frame f was made, from the nearest note at or after it.
double frameTime(const std::vector<Note>& notes, long long f) {
    auto it =
        std::lower_bound(notes.begin(), notes.end(), f + 1, [](const Note& n, long long v) { return n.frames < v; });
    if (it == notes.end()) return -1;
    return double(it->time) - double(it->frames - (f + 1)) * 1e6 / 44100;
}

// The first capture frame made at or after time t.
long long frameAt(const std::vector<Note>& notes, double t) {
    for (const Note& n : notes)
        if (double(n.time) >= t) {
            long long f = n.frames - 1 - (long long)((double(n.time) - t) * 44100 / 1e6);
            return f < 0 ? 0 : f;
        }
    return -1;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double medianCount(const std::vector<Reading>& readings, int kind, double from, double to) {
    std::vector<double> values;
    for (const Reading& r : readings)
        if (double(r.time) >= from && double(r.time) < to) values.push_back(double(r.counts[kind]));
    return values.empty() ? -1 : median(values);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: sync-measure REFERENCE.wav ROWS.txt CAPTURE.raw TIMES.txt SCREEN.txt FLASHES.txt "
                     "ORDER...\n");
        return 2;
    }
    std::vector<Frame> reference = readFrames(argv[1], 44);
    std::vector<Frame> capture = readFrames(argv[3], 0);
    std::vector<Note> notes;
    std::vector<Reading> readings;
    std::vector<long long> flashShown, toneDue;
    {
        FILE* f = std::fopen(argv[4], "r");
        Note n;
        while (f && std::fscanf(f, "%lld %lld", &n.frames, &n.time) == 2) notes.push_back(n);
        if (f) std::fclose(f);
        f = std::fopen(argv[5], "r");
        Reading r;
        while (f && std::fscanf(f, "%lld %ld %ld %ld %ld", &r.time, &r.counts[0], &r.counts[1], &r.counts[2],
                                &r.counts[3]) == 5)
            readings.push_back(r);
        if (f) std::fclose(f);
        f = std::fopen(argv[6], "r");
        long long s, h;
        while (f && std::fscanf(f, "%lld %lld", &s, &h) == 2) {
            flashShown.push_back(s);
            toneDue.push_back(h);
        }
        if (f) std::fclose(f);
    }
    if (reference.empty() || capture.empty() || notes.empty() || readings.empty() || flashShown.empty()) {
        std::printf("an input is missing or empty\n");
        return 1;
    }

    // Calibration.
    std::vector<double> pictureDelays, soundDelays;
    for (size_t i = 0; i < flashShown.size(); i++) {
        for (const Reading& r : readings)
            if (r.time >= flashShown[i] - 50000 && r.counts[Bright] > 640 * 480 / 2) {
                pictureDelays.push_back(double(r.time - flashShown[i]) / 1000);
                break;
            }
        // A tone is looked for from 50 ms before it was due to 200 ms after.
        long long f = frameAt(notes, double(toneDue[i]) - 50000);
        long long end = frameAt(notes, double(toneDue[i]) + 200000);
        for (; f >= 0 && f < end && f < (long long)capture.size(); f++) {
            int16_t left = int16_t(capture[size_t(f)] & 0xFFFF);
            if (left > 2000 || left < -2000) {
                soundDelays.push_back((frameTime(notes, f) - double(toneDue[i])) / 1000);
                break;
            }
        }
    }
    // The first tone of a new stream may be lost at the null sink; most must be found.
    if (pictureDelays.size() * 2 <= flashShown.size() || soundDelays.size() * 2 <= flashShown.size()) {
        std::printf("calibration: %zu of %zu flashes and %zu tones found\n", pictureDelays.size(), flashShown.size(),
                    soundDelays.size());
        return 1;
    }
    double pictureDelay = median(pictureDelays), soundDelay = median(soundDelays);
    auto [pmin, pmax] = std::minmax_element(pictureDelays.begin(), pictureDelays.end());
    auto [smin, smax] = std::minmax_element(soundDelays.begin(), soundDelays.end());
    std::printf(
        "calibration: picture path %.1f ms (%.1f to %.1f), sound path %+.1f ms (%+.1f to %+.1f), %zu flashes, %zu "
        "tones\n",
        pictureDelay, *pmin, *pmax, soundDelay, *smin, *smax, pictureDelays.size(), soundDelays.size());
    std::printf("calibration each:");
    for (double d : pictureDelays) std::printf(" %.1f", d);
    std::printf(" /");
    for (double d : soundDelays) std::printf(" %+.1f", d);
    std::printf("\n");

    long long afterCalibration = frameAt(notes, double(toneDue.back()) + 200000);
    if (afterCalibration < 0) {
        std::printf("the recording ends with the calibration\n");
        return 1;
    }
    int failed = 0;
    for (int a = 7; a < argc; a++) {
        int order = std::atoi(argv[a]);
        long long frame = -1, rf;
        int ro, rr;
        FILE* rows = std::fopen(argv[2], "r");
        while (rows && std::fscanf(rows, "%lld %d %d", &rf, &ro, &rr) == 3)
            if (ro == order) {
                frame = rf;
                break;
            }
        if (rows) std::fclose(rows);
        const size_t run = 512;
        long long found = -1;
        if (frame >= 0 && size_t(frame) + run <= reference.size())
            for (size_t c = size_t(afterCalibration); c + run <= capture.size(); c++)
                if (capture[c] == reference[size_t(frame)] &&
                    !std::memcmp(&capture[c], &reference[size_t(frame)], run * sizeof(Frame))) {
                    found = static_cast<long long>(c);
                    break;
                }
        if (found < 0) {
            std::printf("order %d: its first frames are not in the recording\n", order);
            failed = 1;
            continue;
        }
        double heard = frameTime(notes, found);
        int kind = order == 6 ? Cyan : order == 13 ? Blue : Green;
        double before = medianCount(readings, kind, heard - 1.2e6, heard - 0.3e6);
        double after = medianCount(readings, kind, heard + 0.3e6, heard + 1.2e6);
        double middle = (before + after) / 2;
        double shown = -1;
        if (before >= 0 && after >= 0 && (after - before > 200 || before - after > 200))
            for (const Reading& r : readings) {
                if (double(r.time) < heard - 0.3e6) continue;
                if ((after > before) == (double(r.counts[kind]) > middle)) {
                    shown = double(r.time);
                    break;
                }
            }
        if (shown < 0) {
            std::printf("order %d: no switch of the picture found near %.0f us\n", order, heard);
            failed = 1;
            continue;
        }
        double difference = (shown - pictureDelay * 1000 - (heard - soundDelay * 1000)) / 1000;
        std::printf("order %d: heard %.0f us, seen %.0f us, picture minus sound %+.1f ms (uncorrected %+.1f)\n", order,
                    heard, shown, difference, (shown - heard) / 1000);
    }
    return failed;
}
