// The sine values of vibrato, tremolo and auto-vibrato. The phase takes only
// 64 and 256 values, so both tables are built by the compiler from a sine in
// plain double arithmetic; the C library's sin is never called, since its last
// bits differ between the native and the Windows runtime.
#include "player/sequencer/internal.h"

namespace {

constexpr double halfPiHigh = 1.5707963267341256;  // pi/2 in two parts (Cody-Waite)
constexpr double halfPiLow = 6.077100506506192e-11;

// Taylor series of sin or cos around 0 for |r| <= pi/4; the terms fall below
// 2^-60 long before the last one.
constexpr double sineSeries(double r) {
    double term = r, sum = r, square = r * r;
    for (int k = 1; k < 12; k++) {
        term = -term * square / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

constexpr double cosineSeries(double r) {
    double term = 1.0, sum = 1.0, square = r * r;
    for (int k = 1; k < 12; k++) {
        term = -term * square / ((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

constexpr double sine(double x) {
    double quadrants = x / (halfPiHigh + halfPiLow);
    int k = static_cast<int>(quadrants >= 0 ? quadrants + 0.5 : quadrants - 0.5);
    double r = (x - k * halfPiHigh) - k * halfPiLow;
    switch (k & 3) {
    case 0: return sineSeries(r);
    case 1: return cosineSeries(r);
    case 2: return -sineSeries(r);
    default: return -cosineSeries(r);
    }
}

// Nearest integer, ties to even: adding and taking away 2^52 leaves the
// rounded value (the addition rounds in the default IEEE mode), which then
// converts exactly.
constexpr int roundEven(double value) {
    const double shifter = 4503599627370496.0;
    double rounded = value >= 0 ? (value + shifter) - shifter : (value - shifter) + shifter;
    return static_cast<int>(rounded);
}

struct ModulatorTable {
    short values[64];
};

struct AutoVibratoTable {
    signed char values[256];
};

constexpr ModulatorTable makeModulatorTable() {
    ModulatorTable table = {};
    for (int p = -32; p < 32; p++) {
        double value = sine(p * 2 * static_cast<double>(0.049087375f)) * 256;
        table.values[p + 32] = static_cast<short>(roundEven(value < 0 ? -value : value));
    }
    return table;
}

constexpr AutoVibratoTable makeAutoVibratoTable() {
    AutoVibratoTable table = {};
    for (int p = 0; p < 256; p++)
        table.values[p] = static_cast<signed char>(roundEven(sine(p * 0.02454368770122528) * 64));
    return table;
}

constexpr ModulatorTable modulatorTable = makeModulatorTable();
constexpr AutoVibratoTable autoVibratoTable = makeAutoVibratoTable();

static_assert(modulatorTable.values[32] == 0 && modulatorTable.values[48] == 256,
              "the modulator sine peaks at a quarter period");
static_assert(autoVibratoTable.values[64] == 64 && autoVibratoTable.values[192] == -64,
              "the auto-vibrato sine spans -64..64");

}  // namespace

int32_t modulatorSine(int32_t position) { return modulatorTable.values[(position + 32) & 63]; }

int32_t autoVibratoSine(int32_t position) { return autoVibratoTable.values[position & 255]; }
