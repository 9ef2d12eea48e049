// The rules of the two playback profiles; see profile.h.
#include "player/sequencer/profile.h"
#include <cmath>
#include "player/common.h"

int32_t tickFrames(const Song* song, int32_t bpm, int32_t rate) {
    int32_t frames;
    if (playsAsFt2(song)) {
        frames = static_cast<int32_t>(static_cast<int64_t>(rate) * 5 / (2 * static_cast<int64_t>(bpm)));
    } else {
        double exact = (1000.0 / (bpm * static_cast<double>(0.4f))) * rate * static_cast<double>(0.001f);
        frames = roundToInt(exact);
    }
    return frames < 1 ? 1 : frames;
}

int32_t arpeggioStep(const Song* song) {
    if (!playsAsFt2(song)) return song->tick % 3;
    int32_t speed = song->speed;
    if (speed <= 0) return 0;
    // FT2's counter: the speed on the row tick (and on each repetition of a
    // row under a pattern delay), down to 1 on the row's last tick.
    int32_t counter = speed - song->tick % speed;
    if (counter < 16) return counter % 3;
    // Entries 16 on are the vibrato table's: 0, then values above 1.
    return counter == 16 ? 0 : 2;
}

int32_t keyOffTick(const Song* song, uint8_t parameter) { return playsAsFt2(song) ? parameter : 0; }

void panGains(const Song* song, int32_t gain, int32_t panning, int32_t* left, int32_t* right) {
    if (!playsAsFt2(song)) {
        *left = (255 - panning) * gain / 255;
        *right = gain * panning / 255;
        return;
    }
    // sqrt is exact to the last bit in both builds (one SSE2 instruction).
    *left = roundToInt(gain * std::sqrt((256 - panning) / 256.0));
    *right = roundToInt(gain * std::sqrt(panning / 256.0));
}
