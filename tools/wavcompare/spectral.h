// The spectral distance between two renders of one module, in 50 ms windows.
// Each window of each channel is weighted by a Hann window, transformed, and
// its power summed into quarter-tone bands; the distance of a window is the
// energy of the difference of the two band magnitudes over the energy of both
// (0 for the same spectrum, 1 where one render is silent and the other not,
// up to 2 for opposite content). A floor at -50 dBFS in the denominator lets
// near-silent windows agree whatever their content. The second render is first
// scaled by the one gain that fits it best to the first over the whole file, so
// that two players' different master levels do not count as a difference; the
// comparison reports that fit's level, so that a caller can bound it (a fit
// free to take any gain scales a loud render down to nothing where the other
// is near silent), and the windows where one render is loud and the other
// silent, measured without the fit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct StereoWave {
    int32_t rate = 0;
    std::vector<float> left;  // -1..1
    std::vector<float> right;
};

// Reads a 16-bit PCM WAV, mono or stereo (mono fills both sides). Sizes of a
// stream of unknown length are cut to what the file holds. Returns 0 with a
// reason in *error when the file cannot be read or is not such a WAV.
int readWave(const std::string& path, StereoWave* wave, std::string* error);

enum { WindowMilliseconds = 50 };

// One distance per whole window of the shorter render (players end a song at
// slightly different moments; what one plays past the other's end is not
// compared). Both renders must have the same rate.
std::vector<double> windowDistances(const StereoWave& a, const StereoWave& b);

// The per-channel form: each channel of the two renders is compared on its
// own (its own best-fit gain, its own floor), and a window's distance is the
// larger of its left and right channels' distances. The stereo form sums both
// channels' energies, so a difference on one side only counts about half
// there; here it counts fully, which is what a module that plays different
// material on its two sides needs.
std::vector<double> perChannelDistances(const StereoWave& a, const StereoWave& b);

// The windows of a comparison and what it found beyond their distances.
struct Comparison {
    std::vector<double> distances;  // one per window, as above
    // Per window: one render at or above LoudDbfs and the other below the
    // floor (SilentDbfs), on some compared channel, the second render taken at
    // the expected level (see compareRenders), never at the fit.
    std::vector<uint8_t> loudAgainstSilent;
    // The level of the second render over the first by the best fit, in dB,
    // of the channel (or the channels taken together) whose fit lies farthest
    // from the expected level; exactly the expected level where both renders
    // are silent there, and +-FitBoundDb where only one is.
    double levelDb = 0;
};

enum : int32_t { LoudDbfs = -30, SilentDbfs = -50, FitBoundDb = 99 };

enum class Measure { Stereo, PerChannel, Sides };

// The comparison by one measure (Sides compares the one render a with itself,
// b unused), expecting the second render expectedDb louder than the first.
Comparison compareRenders(const StereoWave& a, const StereoWave& b, Measure measure, double expectedDb);

// The same distance between the two channels of one render, each taken as a
// one-channel render: the left channel against the right one, the right
// scaled by the one gain that fits it best to the left. A module that plays
// its own computation on one side and a recording of the same passage on the
// other is measured against itself this way.
std::vector<double> sideDistances(const StereoWave& wave);
