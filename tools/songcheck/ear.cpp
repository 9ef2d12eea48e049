// The song check's measures of how a render sounds beyond its loudness: the
// balance of octave bands, the movement of loudness inside a stretch, the rate of
// onsets, the tremble of a held note and the repeat of a looped sound.
#include <algorithm>
#include <cmath>
#include <complex>

#include "tools/songcheck/songcheck.h"

namespace {

const double pi = 3.14159265358979323846;
const double rateHz = CheckRate;
typedef std::complex<double> Complex;

// In-place radix-2 transform; the size is a power of two.
void transform(std::vector<Complex>& a, bool inverse) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        double angle = 2 * pi / static_cast<double>(length) * (inverse ? 1 : -1);
        Complex step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            Complex w(1, 0);
            for (size_t k = 0; k < length / 2; k++) {
                Complex u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v, a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (Complex& x : a) x /= static_cast<double>(n);
}

double mono(const std::vector<int16_t>& values, int64_t frame) {
    return (values[2 * frame] + values[2 * frame + 1]) / 65536.0;
}

int64_t framesOf(const std::vector<int16_t>& values) { return static_cast<int64_t>(values.size() / 2); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    double at = p * static_cast<double>(v.size() - 1);
    size_t low = static_cast<size_t>(at);
    size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (at - static_cast<double>(low));
}

double decibels(double power) { return power > 0 ? 10 * std::log10(power) : -200; }

}  // namespace

const double BandCentres[BandCount] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

Bands octaveBands(const std::vector<int16_t>& values, const std::vector<FrameRange>& ranges) {
    const int size = 8192;
    std::vector<double> window(size), power(size / 2 + 1, 0.0);
    for (int i = 0; i < size; i++) window[i] = 0.5 - 0.5 * std::cos(2 * pi * i / size);
    std::vector<Complex> a(size);
    int64_t frames = framesOf(values);
    // Half-overlapping windows from half a window before the range to half a window
    // past it, frames outside it taken as silence: every frame weighs the same.
    for (FrameRange range : ranges) {
        int64_t begin = std::max<int64_t>(range.begin, 0), end = std::min(range.end, frames);
        for (int64_t at = begin - size / 2; at < end - size / 2; at += size / 2) {
            for (int i = 0; i < size; i++) {
                int64_t f = at + i;
                a[i] = Complex(f >= begin && f < end ? mono(values, f) * window[i] : 0, 0);
            }
            transform(a, false);
            for (int k = 1; k <= size / 2; k++) power[k] += std::norm(a[k]);
        }
    }
    Bands bands;
    double total = 0;
    for (int k = 1; k <= size / 2; k++) total += power[k];
    for (int b = 0; b < BandCount; b++) {
        double low = BandCentres[b] / std::sqrt(2.0), high = BandCentres[b] * std::sqrt(2.0), sum = 0;
        for (int k = 1; k <= size / 2; k++) {
            double f = static_cast<double>(k) * rateHz / size;
            if (f >= low && f < high) sum += power[k];
        }
        bands.db[b] = total > 0 ? decibels(sum / total) : -200;
    }
    return bands;
}

double momentaryRange(const std::vector<double>& energy, FrameRange range) {
    const int64_t block = CheckRate * 4 / 10, step = CheckRate / 10;
    int64_t last = static_cast<int64_t>(energy.size()) - 1;
    std::vector<double> levels;
    for (int64_t at = std::max<int64_t>(range.begin, 0); at + block <= std::min(range.end, last); at += step) {
        double z = (energy[at + block] - energy[at]) / block;
        double lufs = z > 0 ? -0.691 + 10 * std::log10(z) : SilentLoudness;
        if (lufs > -70) levels.push_back(lufs);
    }
    if (levels.size() < 2) return 0;
    return percentile(levels, 0.95) - percentile(levels, 0.10);
}

// Spectral flux on log-compressed magnitudes, 1024-frame windows every 10 ms;
// an onset is a peak of the flux that is the largest within 50 ms either side and
// stands above the local mean (half a second around it) by a quarter of the
// stretch's mean flux.
double onsetsPerSecond(const std::vector<int16_t>& values, FrameRange range) {
    const int size = 1024, hop = CheckRate / 100;
    std::vector<double> window(size);
    for (int i = 0; i < size; i++) window[i] = 0.5 - 0.5 * std::cos(2 * pi * i / size);
    int64_t begin = std::max<int64_t>(range.begin, 0), end = std::min(range.end, framesOf(values));
    if (end - begin < size * 4) return 0;
    std::vector<Complex> a(size);
    std::vector<double> previous(size / 2 + 1, 0.0), flux;
    for (int64_t at = begin; at + size <= end; at += hop) {
        for (int i = 0; i < size; i++) a[i] = Complex(mono(values, at + i) * window[i], 0);
        transform(a, false);
        double sum = 0;
        for (int k = 1; k <= size / 2; k++) {
            double m = std::log1p(1000 * std::abs(a[k]));
            if (at > begin) sum += std::fmax(0.0, m - previous[k]);
            previous[k] = m;
        }
        flux.push_back(sum);
    }
    double mean = 0;
    for (double f : flux) mean += f;
    mean /= static_cast<double>(flux.size());
    int onsets = 0, n = static_cast<int>(flux.size());
    for (int i = 1; i < n; i++) {
        bool peak = true;
        double local = 0;
        int count = 0;
        for (int j = std::max(0, i - 25); j <= std::min(n - 1, i + 25); j++) {
            local += flux[j], count++;
            if (j != i && std::abs(j - i) <= 5 && (flux[j] > flux[i] || (flux[j] == flux[i] && j < i))) peak = false;
        }
        if (peak && flux[i] > local / count + 0.25 * mean) onsets++;
    }
    return onsets / (static_cast<double>(end - begin) / rateHz);
}

double tremble(const std::vector<int16_t>& values, FrameRange range, double pitchHz, double lowHz, double highHz) {
    // Power in windows of a whole number of the note's periods (at least 12 ms),
    // so the note's own waveform leaves no ripple, every 5 ms.
    double period = rateHz / pitchHz;
    int length = static_cast<int>(std::lround(period * std::ceil(0.012 * rateHz / period)));
    const int hop = CheckRate / 200;
    std::vector<double> levels;
    for (int64_t at = range.begin; at + length <= std::min(range.end, framesOf(values)); at += hop) {
        double sum = 0;
        for (int64_t i = at; i < at + length; i++) {
            double l = values[2 * i] / 32768.0, r = values[2 * i + 1] / 32768.0;
            sum += l * l + r * r;
        }
        levels.push_back(std::sqrt(sum / length));
    }
    size_t n = levels.size();
    if (n < 40) return 0;
    // Take away the straight line through the levels (a slow decay or swell).
    double mt = 0, ml = 0, stt = 0, stl = 0;
    for (size_t i = 0; i < n; i++) mt += double(i), ml += levels[i];
    mt /= double(n), ml /= double(n);
    for (size_t i = 0; i < n; i++) stt += (i - mt) * (i - mt), stl += (i - mt) * (levels[i] - ml);
    if (ml <= 0) return 0;
    std::vector<double> rest(n);
    for (size_t i = 0; i < n; i++) rest[i] = levels[i] - ml - stl / stt * (i - mt);
    // The level's spectrum in the band, corrected for the averaging window's response;
    // a sine-shaped tremble of depth m (level * (1 + m sin)) gives m.
    double bandPower = 0, rate = 200.0, seconds = length / rateHz;
    for (size_t k = 1; k < n / 2; k++) {
        double f = k * rate / n;
        if (f < lowHz || f > highHz) continue;
        double re = 0, im = 0;
        for (size_t i = 0; i < n; i++) {
            double w = 0.5 - 0.5 * std::cos(2 * pi * i / n);
            re += rest[i] * w * std::cos(2 * pi * k * i / n), im -= rest[i] * w * std::sin(2 * pi * k * i / n);
        }
        double x = pi * f * seconds, response = std::sin(x) / x;
        bandPower += (re * re + im * im) / (response * response);
    }
    // Hann weighting: its mean square is 3/8; one-sided spectrum doubles.
    double rms = std::sqrt(2 * bandPower / (double(n) * double(n) * 0.375));
    return std::sqrt(2.0) * rms / ml;
}

double repeatCorrelation(const std::vector<int16_t>& values, FrameRange range, double fromSeconds, double toSeconds) {
    int64_t lagLow = static_cast<int64_t>(fromSeconds * rateHz), lagHigh = static_cast<int64_t>(toSeconds * rateHz);
    int64_t length = range.end - range.begin - lagHigh;
    if (length <= CheckRate / 20 || range.end > framesOf(values)) return 0;
    size_t size = 1;
    while (size < static_cast<size_t>(length + lagHigh) * 2) size <<= 1;
    std::vector<Complex> a(size), b(size);
    std::vector<double> x(length + lagHigh), square(length + lagHigh + 1, 0.0);
    for (int64_t i = 0; i < length + lagHigh; i++) {
        x[i] = mono(values, range.begin + i);
        square[i + 1] = square[i] + x[i] * x[i];
        b[i] = Complex(x[i], 0);
        if (i < length) a[i] = Complex(x[i], 0);
    }
    transform(a, false);
    transform(b, false);
    for (size_t k = 0; k < size; k++) b[k] *= std::conj(a[k]);
    transform(b, true);
    double first = square[length], best = 0;
    for (int64_t lag = lagLow; lag <= lagHigh; lag++) {
        double other = square[lag + length] - square[lag];
        if (first <= 0 || other <= 0) continue;
        best = std::fmax(best, b[lag].real() / std::sqrt(first * other));
    }
    return best;
}

RenderFigures renderFigures(const std::vector<int16_t>& values, int64_t stretch) {
    int64_t frames = framesOf(values);
    RenderFigures figures;
    figures.bands = octaveBands(values, {{0, frames}});
    std::vector<double> energy = weightedEnergy(values), ranges;
    for (int64_t at = 0; at + stretch <= frames; at += stretch)
        ranges.push_back(momentaryRange(energy, {at, at + stretch}));
    figures.range = percentile(ranges, 0.5);
    figures.onsets = onsetsPerSecond(values, {0, frames});
    return figures;
}
