/*
 * Checks the text of command-line values and stores them as numbers, channel masks and playback
 * settings. takePlaybackOption picks the parser by the option's name and words the complaint when
 * the parser refuses. The parsers write through their pointer only once the whole text has passed,
 * so a refused value leaves the earlier setting as it was.
 */
#include "apps/common/arguments.h"
#include "player/song/song.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int parseWhole(const char* text, long low, long high, int32_t* value) {
    char* end = nullptr;
    // strtol reports overflow through errno and never clears it, so an error left by an earlier
    // call would refuse a good number.
    errno = 0;
    long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno || number < low || number > high) return 0;
    *value = static_cast<int32_t>(number);
    return 1;
}

int parseSeconds(const char* text, double most, double* seconds) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan"; a nan would slip past both comparisons, since each is
    // false for it.
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0 || value > most) return 0;
    *seconds = value;
    return 1;
}

// The channels are added to *mask, so repeated options add up: "1" and then "3" leave 0x5.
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
            // A range must not run backwards, so "5-3" is refused; the upper bound also keeps the
            // shift below inside 32 bits.
            if (end == at || last < first || last > MaxChannels) return 0;
        }
        // "1,3-5" sets bit 0 and then bits 2 to 4, which makes 0x1D.
        for (long c = first; c <= last; c++) channels |= 1u << (c - 1);
        if (*end == '\0') break;
        if (*end != ',') return 0;
        // After a comma another number must follow: for "1," strtol finds no digits and the list
        // is refused.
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

int takePlaybackOption(const char* option, const char* value, PlaybackOptions* options, std::string* problem) {
    if (!value) return 0;
    const std::string quoted = std::string("\"") + value + "\"";
    if (!std::strcmp(option, "--start-order")) {
        if (parseWhole(value, 0, 255, &options->startOrder)) return 1;
        *problem = "--start-order needs an order from 0 to 255, not " + quoted;
    } else if (!std::strcmp(option, "--mute") || !std::strcmp(option, "--solo")) {
        // option[2] is the first letter after the dashes, which is enough to tell the two names
        // apart here.
        if (parseChannels(value, option[2] == 'm' ? &options->muted : &options->soloed)) return 1;
        *problem = std::string(option) + " needs channels from 1 to 32 and ranges, as 1,3-5, not " + quoted;
    } else if (!std::strcmp(option, "--profile")) {
        if (!std::strcmp(value, "intro") || !std::strcmp(value, "ft2")) {
            options->profile = value[0] == 'i' ? IntroProfile : Ft2Profile;
            return 1;
        }
        *problem = "--profile needs intro or ft2, not " + quoted;
    } else if (!std::strcmp(option, "--seconds")) {
        if (parseSeconds(value, 6 * 3600, &options->seconds)) return 1;
        *problem = "--seconds needs a number of seconds from above 0 to 21600, not " + quoted;
    } else if (!std::strcmp(option, "--loops")) {
        if (parseWhole(value, 1, MaxLoops, &options->loops)) return 1;
        *problem = "--loops needs a whole number from 1 to 100, not " + quoted;
    } else if (!std::strcmp(option, "--rate")) {
        if (parseWhole(value, MinRate, MaxRate, &options->rate)) return 1;
        *problem = "--rate needs a whole number of frames per second from 8000 to 192000, not " + quoted;
    } else {
        return 0;
    }
    return -1;
}
