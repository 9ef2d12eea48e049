/*
 * Reads 16-bit WAV data into float channels and measures, window by window, how far the spectra of
 * two renders lie apart. compareRenders chooses which channels are paired and hands them to
 * compareChannels, which turns the windows into band magnitudes, fits one gain over the whole
 * length and only then computes distances, since each distance depends on that gain. The
 * loud-against-silent marks come from a separate pass over the raw samples that does not use the
 * fit. The window and band layout is rebuilt from the sample rate in each compareChannels call,
 * and no state outlives a call.
 */
#include "tools/wavcompare/spectral.h"
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

namespace {

// The top byte is widened before its shift, because a value of 128 or more shifted by 24 would not
// fit a signed int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// In-place forward radix-2 transform; the size must be a power of two. The result is not scaled,
// so the summed bin powers are n times the summed squares of the input, which the floor in
// compareChannels accounts for.
void fft(std::vector<std::complex<double>>& x) {
    size_t n = x.size();
    // Puts the input in bit-reversed order: j counts upwards with its carry running from the top
    // bit down, so for n = 8 index 1 pairs with 4 and 3 with 6. Testing i < j swaps each pair
    // once; without it the second visit would undo the swap.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        double angle = -2 * M_PI / double(length);
        std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w(1);
            for (size_t k = 0; k < length / 2; k++) {
                std::complex<double> u = x[i + k], v = x[i + k + length / 2] * w;
                x[i + k] = u + v;
                x[i + k + length / 2] = u - v;
                w *= unit;
            }
        }
    }
}

// Band magnitudes of each window of one channel, window after window.
struct Analysis {
    size_t windowFrames = 0;
    size_t fftSize = 0;
    std::vector<int32_t> bandOfBin;  // -1: outside the bands
    int32_t bandCount = 0;
    std::vector<double> hann;
};

Analysis makeAnalysis(int32_t rate) {
    Analysis a;
    a.windowFrames = static_cast<size_t>(rate) * WindowMilliseconds / 1000;
    // The smallest power of two that holds two windows, the rest being zero padding: at 44100 Hz a
    // window is 2205 frames and the transform 8192.
    a.fftSize = 1;
    while (a.fftSize < 2 * a.windowFrames) a.fftSize <<= 1;
    a.hann.resize(a.windowFrames);
    for (size_t i = 0; i < a.windowFrames; i++)
        a.hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(a.windowFrames));
    // Quarter-tone bands from 30 Hz to 18 kHz (or the Nyquist frequency).
    const double lowest = 30.0;
    double highest = std::min(18000.0, rate / 2.0);
    a.bandOfBin.assign(a.fftSize / 2 + 1, -1);
    for (size_t k = 1; k <= a.fftSize / 2; k++) {
        double f = double(k) * rate / double(a.fftSize);
        if (f < lowest || f >= highest) continue;
        // 24 bands to the octave, so 60 Hz falls in band 24. Bins are evenly spaced, so low bands
        // can stay without one: at 44100 Hz the first bin above 30 Hz is number 6 at 32.3 Hz, in
        // band 2, and bands 0 and 1 stay zero in both renders.
        int32_t band = static_cast<int32_t>(std::floor(24.0 * std::log2(f / lowest)));
        a.bandOfBin[k] = band;
        if (band + 1 > a.bandCount) a.bandCount = band + 1;
    }
    return a;
}

void bandMagnitudes(const Analysis& a, const std::vector<float>& samples, size_t start,
                    std::vector<std::complex<double>>& work, double* bands) {
    // Clears the previous window's transform as well as the padding, since work is reused and fft
    // overwrites it.
    work.assign(a.fftSize, 0.0);
    for (size_t i = 0; i < a.windowFrames; i++) {
        size_t at = start + i;
        double value = at < samples.size() ? samples[at] : 0.0;
        work[i] = value * a.hann[i];
    }
    fft(work);
    for (int32_t b = 0; b < a.bandCount; b++) bands[b] = 0;
    for (size_t k = 0; k < a.bandOfBin.size(); k++)
        if (a.bandOfBin[k] >= 0) bands[a.bandOfBin[k]] += std::norm(work[k]);
    for (int32_t b = 0; b < a.bandCount; b++) bands[b] = std::sqrt(bands[b]);
}

}  // namespace

// On failure wave->rate may already have been set from the format chunk; on success *error is left
// untouched.
int readWave(const std::string& path, StereoWave* wave, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read " + path;
        return 0;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        *error = path + " is not a WAV file";
        return 0;
    }
    int channels = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = le32(&bytes[at + 4]);
        size_t body = at + 8;
        size_t available = bytes.size() - body;
        if (!std::memcmp(&bytes[at], "fmt ", 4) && available >= 16) {
            if (le16(&bytes[body]) != 1) break;
            channels = le16(&bytes[body + 2]);
            wave->rate = static_cast<int32_t>(le32(&bytes[body + 4]));
            bits = le16(&bytes[body + 14]);
        } else if (!std::memcmp(&bytes[at], "data", 4)) {
            // Both values are still 0 if no format chunk came first, so the format has to precede
            // the data.
            if (bits != 16 || (channels != 1 && channels != 2)) break;
            size_t length = size > available ? available : size;
            size_t frames = length / (2 * channels);
            wave->left.resize(frames);
            wave->right.resize(frames);
            for (size_t i = 0; i < frames; i++) {
                const uint8_t* p = &bytes[body + i * 2 * channels];
                wave->left[i] = int16_t(le16(p)) / 32768.0f;
                // For mono the offset is 0 and both sides get the same sample; for stereo it is 2
                // bytes, the right one.
                wave->right[i] = int16_t(le16(p + 2 * (channels - 1))) / 32768.0f;
            }
            return 1;
        }
        // Chunks are padded to an even length: a body of 3 bytes at offset 20 puts the next header
        // at 24.
        at = body + size + (size & 1);
        if (size > available) break;
    }
    *error = path + " is not a 16-bit PCM WAV file";
    return 0;
}

namespace {

// Mean square of each whole window of one channel, the samples scaled by gain.
std::vector<double> windowPowers(const std::vector<float>& samples, size_t windowFrames, size_t windows, double gain) {
    // Unlike bandMagnitudes this does not pad past the end, so samples must hold at least windows
    // * windowFrames frames.
    std::vector<double> powers(windows);
    for (size_t w = 0; w < windows; w++) {
        double sum = 0;
        for (size_t i = w * windowFrames; i < (w + 1) * windowFrames; i++) {
            double v = samples[i] * gain;
            sum += v * v;
        }
        powers[w] = sum / double(windowFrames);
    }
    return powers;
}

// Divides by 10, not 20, because the result is compared with mean squares: -30 gives 0.001.
double powerOfDbfs(double dbfs) { return std::pow(10.0, dbfs / 10.0); }

// The comparison of two renders given as lists of their channels, the first
// list's channel i compared with the second's.
Comparison compareChannels(int32_t rate, const std::vector<const std::vector<float>*>& a,
                           const std::vector<const std::vector<float>*>& b, double expectedDb) {
    Analysis analysis = makeAnalysis(rate);
    size_t channels = a.size();
    size_t frames = std::min(a[0]->size(), b[0]->size());
    size_t windows = frames / analysis.windowFrames;
    int32_t n = analysis.bandCount;
    // Band magnitudes of both renders, every channel, every window.
    std::vector<double> bandsA(windows * channels * n), bandsB(windows * channels * n);
    std::vector<std::complex<double>> work;
    for (size_t w = 0; w < windows; w++) {
        for (size_t c = 0; c < channels; c++) {
            size_t start = w * analysis.windowFrames;
            bandMagnitudes(analysis, *a[c], start, work, &bandsA[(w * channels + c) * n]);
            bandMagnitudes(analysis, *b[c], start, work, &bandsB[(w * channels + c) * n]);
        }
    }
    // -50 dBFS rms over a window, in the units of the band energies (Parseval,
    // the Hann window's mean square 3/8), for every channel of both renders.
    double rms = std::pow(10.0, -50.0 / 20.0);
    // The factor 2 * channels covers both renders, as the energy in a distance does; fftSize
    // undoes the unscaled transform and the final half stands for the bins up to Nyquist. Stereo
    // at 44100 Hz gives about 135.5.
    double floor =
        double(2 * channels) * rms * rms * 0.375 * double(analysis.windowFrames) * double(analysis.fftSize) / 2.0;
    // The one gain that best fits b to a, and the level it stands for. A render
    // whose energy stays below the floor on average counts as silent here.
    double cross = 0, own = 0, ownA = 0;
    for (size_t i = 0; i < bandsA.size(); i++) {
        cross += bandsA[i] * bandsB[i];
        own += bandsB[i] * bandsB[i];
        ownA += bandsA[i] * bandsA[i];
    }
    // The floor counts both renders, so one render's share is half of it per window. With no whole
    // window all sums are 0 and both count as silent, which reports the expected level.
    double silentEnergy = windows * floor / 2.0;
    int silentA = ownA <= silentEnergy, silentB = own <= silentEnergy;
    // Least squares: this gain minimises the summed squares of a - gain * b. If b is a at twice
    // the amplitude, gain is 0.5 and the level comes out as +6.02 dB, hence the minus sign below.
    // The fallback of 1 avoids a division by zero.
    double gain = own > 0 && cross > 0 ? cross / own : 1.0;
    Comparison comparison;
    if (silentA && silentB)
        comparison.levelDb = expectedDb;
    else if (silentA || silentB || cross <= 0)
        comparison.levelDb = silentA ? FitBoundDb : -FitBoundDb;
    else
        comparison.levelDb = std::max(-double(FitBoundDb), std::min(double(FitBoundDb), -20.0 * std::log10(gain)));
    comparison.distances.resize(windows);
    for (size_t w = 0; w < windows; w++) {
        double difference = 0, energy = 0;
        for (size_t i = w * channels * n; i < (w + 1) * channels * n; i++) {
            double x = bandsA[i], y = bandsB[i] * gain;
            difference += (x - y) * (x - y);
            energy += x * x + y * y;
        }
        // Magnitudes and gain are never negative, so the quotient stays below 1. Ignoring the
        // floor, magnitudes 3 and 1 in a single band give 4 / 10 = 0.4.
        comparison.distances[w] = difference / (energy + floor);
    }
    // Loud against silent, channel by channel, b at the expected level.
    comparison.loudAgainstSilent.assign(windows, 0);
    // Brings the second render down by its expected lead: +6 dB scales its samples by about 0.5.
    // Levels between the two thresholds never mark a window, so -40 dBFS against silence passes.
    double expectedGain = std::pow(10.0, -expectedDb / 20.0);
    double loud = powerOfDbfs(LoudDbfs), silent = powerOfDbfs(SilentDbfs);
    for (size_t c = 0; c < channels; c++) {
        std::vector<double> powersA = windowPowers(*a[c], analysis.windowFrames, windows, 1.0);
        std::vector<double> powersB = windowPowers(*b[c], analysis.windowFrames, windows, expectedGain);
        for (size_t w = 0; w < windows; w++)
            if ((powersA[w] >= loud && powersB[w] < silent) || (powersB[w] >= loud && powersA[w] < silent))
                comparison.loudAgainstSilent[w] = 1;
    }
    return comparison;
}

}  // namespace

Comparison compareRenders(const StereoWave& a, const StereoWave& b, Measure measure, double expectedDb) {
    if (measure == Measure::Stereo)
        return compareChannels(a.rate, {&a.left, &a.right}, {&b.left, &b.right}, expectedDb);
    if (measure == Measure::Sides) return compareChannels(a.rate, {&a.left}, {&a.right}, expectedDb);
    Comparison left = compareChannels(a.rate, {&a.left}, {&b.left}, expectedDb);
    Comparison right = compareChannels(a.rate, {&a.right}, {&b.right}, expectedDb);
    for (size_t w = 0; w < left.distances.size(); w++) {
        left.distances[w] = std::max(left.distances[w], right.distances[w]);
        left.loudAgainstSilent[w] |= right.loudAgainstSilent[w];
    }
    // The result keeps the level farther from the expected one: expecting 0 dB, left +1 and right
    // -3 report -3. A tie keeps the left.
    if (std::fabs(right.levelDb - expectedDb) > std::fabs(left.levelDb - expectedDb)) left.levelDb = right.levelDb;
    return left;
}

// The expected level of 0 passed here and in the two functions below has no effect on the
// distances; it only enters the level and the marks, which are dropped.
std::vector<double> windowDistances(const StereoWave& a, const StereoWave& b) {
    return compareRenders(a, b, Measure::Stereo, 0).distances;
}

std::vector<double> perChannelDistances(const StereoWave& a, const StereoWave& b) {
    return compareRenders(a, b, Measure::PerChannel, 0).distances;
}

std::vector<double> sideDistances(const StereoWave& wave) {
    return compareRenders(wave, wave, Measure::Sides, 0).distances;
}
