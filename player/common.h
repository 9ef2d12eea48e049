// Numeric helpers shared by the whole player. Every float-to-integer conversion
// rounds to the nearest integer with ties to even, through the SSE conversion
// instructions, so that the native and the 32-bit Windows builds agree bit for bit.
#pragma once
#include <cstdint>
#include <emmintrin.h>

// Nearest 32-bit integer, ties to even (the default SSE rounding mode).
inline int32_t roundToInt(double value) { return _mm_cvtsd_si32(_mm_set_sd(value)); }
inline int32_t roundToInt(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

// Nearest integer as a double, ties to even; exact for |value| < 2^52.
inline double roundToEven(double value) {
    const double shifter = 4503599627370496.0;  // 2^52
    if (value >= shifter || value <= -shifter) return value;
    double big = value >= 0 ? value + shifter : value - shifter;
    return value >= 0 ? big - shifter : big + shifter;
}

// A plain forward copy of a byte count.
inline void blockCopy(void* destination, const void* source, uint32_t bytes) {
    uint8_t* to = static_cast<uint8_t*>(destination);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < bytes; i++) to[i] = from[i];
}
