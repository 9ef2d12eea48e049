// Exponential pitch arithmetic without the C library's transcendental
// functions (their last bits differ between runtimes): 2^y by range reduction
// and a series in double, the Amiga period table formula, and the frequency of
// a channel in either mode.
#include <cmath>
#include "player/sequencer/internal.h"
#include "player/sequencer/profile.h"
#include "player/common.h"
#include "player/output/output.h"

namespace {

constexpr double ln2 = 0.6931471805599453;
constexpr double sqrtHalf = 0.7071067811865476;

// ln(m) for m in [sqrt(1/2), sqrt(2)): 2 atanh((m - 1) / (m + 1)).
double logNear1(double m) {
    double s = (m - 1.0) / (m + 1.0);
    double square = s * s, term = s, sum = 0.0;
    for (int k = 1; k < 40; k += 2) {
        sum += term / k;
        term *= square;
    }
    return 2.0 * sum;
}

// log2(x) for x > 0; exact for powers of two.
double log2Of(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // x = m 2^exponent, m in [0.5, 1): exact
    m *= 2.0;
    exponent -= 1;
    if (m >= 2.0 * sqrtHalf) {
        m *= 0.5;
        exponent += 1;
    }
    return exponent + logNear1(m) / ln2;
}

// Taylor coefficients ln(2)^k / k! of 2^f, built by the compiler.
struct Exp2Coefficients {
    double values[17];
};

constexpr Exp2Coefficients makeExp2Coefficients() {
    Exp2Coefficients table = {};
    double value = 1.0;
    for (int k = 0; k < 17; k++) {
        table.values[k] = value;
        value = value * ln2 / (k + 1);
    }
    return table;
}

constexpr Exp2Coefficients exp2Coefficients = makeExp2Coefficients();

// 2^f for |f| <= 0.5 by Horner's rule; the last term is below 2^-60.
double exp2Near0(double f) {
    double sum = exp2Coefficients.values[16];
    for (int k = 15; k >= 0; k--) sum = sum * f + exp2Coefficients.values[k];
    return sum;
}

// 13.375 x 2^(k / 12), rounded: the Amiga period of the note 132 - k.
int32_t amigaTablePeriod(int32_t k) {
    const double twelfth = static_cast<double>(1.0f / 12.0f);
    return roundToInt(13.375 * static_cast<double>(power(2.0, k * twelfth)));
}

}  // namespace

long double power(double x, double y) {
    double t = x == 2.0 ? y : y * log2Of(x);
    if (t > 2000.0) t = 2000.0;
    if (t < -2000.0) t = -2000.0;
    double r = roundToEven(t);
    return std::ldexp(exp2Near0(t - r), static_cast<int>(r));
}

int32_t amigaPeriod(int32_t note, int32_t finetune) {
    int32_t p0 = amigaTablePeriod(132 - note);
    if (finetune < 0 && note != 0) {
        int32_t below = amigaTablePeriod(133 - note);
        return p0 + ((p0 - below) * -finetune) / -128;
    }
    int32_t above = amigaTablePeriod(131 - note);
    return p0 + ((p0 - above) * finetune) / -128;
}

int32_t notePeriodOf(const Song* song, int32_t realNote, int32_t finetune) {
    if (song->flags & LinearFrequencies) return linearNotePeriod(song, realNote, finetune);
    return readsFt2AmigaTable(song) ? ft2AmigaPeriod(realNote, finetune) : amigaPeriod(realNote, finetune);
}
