#include "apps/common/arguments.h"
#include "player/song/song.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

int parseWhole(const char* text, long low, long high, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno || number < low || number > high) return 0;
    *value = static_cast<int32_t>(number);
    return 1;
}

int parseSeconds(const char* text, double most, double* seconds) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0 || value > most) return 0;
    *seconds = value;
    return 1;
}

int parseChannels(const char* text, uint32_t* mask) {
    uint32_t channels = 0;
    const char* at = text;
    for (;;) {
        char* end = nullptr;
        long first = std::strtol(at, &end, 10);
        if (end == at || first < 1 || first > MaxChannels) return 0;
        long last = first;
        if (*end == '-') {
            at = end + 1;
            last = std::strtol(at, &end, 10);
            if (end == at || last < first || last > MaxChannels) return 0;
        }
        for (long c = first; c <= last; c++) channels |= 1u << (c - 1);
        if (*end == '\0') break;
        if (*end != ',') return 0;
        at = end + 1;
    }
    *mask |= channels;
    return 1;
}

void printVersion(const char* program, const char* version, const char* commit) {
    if (commit[0])
        std::printf("%s %s (commit %s)\n", program, version, commit);
    else
        std::printf("%s %s\n", program, version);
}
