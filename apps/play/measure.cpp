/*
 * Runs a song's ticks without output, adding up their frames to learn its length and when each
 * order begins. On the way it keeps the speed, BPM and channel levels of each row's first playing,
 * which rowFacts later finds by order and row. A bitmap of the rows visited tells where a pass
 * ends.
 */
#include "apps/play/measure.h"
#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include <vector>

namespace {

enum { PassLimitSeconds = 600 };

// A running pattern loop plays rows again on purpose, so a repeat does not end the pass while a
// counter is set.
int loopRepeating(int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (channels[i].loopCounter != 0) return 1;
    return 0;
}

// A level from 0 to 7 of a channel's voice gain (0..508), 0 without a sample.
uint8_t meterLevel(const Channel& channel) {
    const Voice* voice = channel.voice;
    if (!voice || !voice->sample || voice->volume <= 0) return 0;
    // Even the faintest voice shows as 1: gain 64 gives 2, and 220 and above give 7.
    int32_t level = 1 + voice->volume * 7 / 256;
    return static_cast<uint8_t>(level > 7 ? 7 : level);
}

}  // namespace

void measureSong(Song* song, int32_t rate, int32_t startOrder, int32_t passes, SongMeasure* measure) {
    outputRate = rate;
    measure->frames = 0;
    measure->rows.clear();
    for (int64_t& start : measure->orderStart) start = -1;
    int32_t count = song->channelCount < int32_t(MaxChannels) ? song->channelCount : int32_t(MaxChannels);
    measure->channels = count;
    resetPlayback(song);
    if (startOrder > 0) {
        song->nextOrder = startOrder;
        song->nextRow = 0;
    }
    // One bit for each order and row, 2 MB in all; order 2, row 5 has the key 0x20005.
    std::vector<uint8_t> visited(256 * 65536 / 8, 0);
    int64_t limit = int64_t(PassLimitSeconds) * rate * (passes > 0 ? passes : 1);
    int32_t passesLeft = passes > 0 ? passes : 1;
    int64_t frame = 0;
    RowFacts* current = nullptr;
    while (frame < limit) {
        int rowTick = song->tick == 0;
        int32_t order = 0;
        int32_t row = 0;
        if (rowTick) {
            // The position is asked for before the tick runs, so the row that ends the last pass
            // is neither played nor counted.
            nextRowTickPosition(song, &order, &row);
            uint32_t key = (uint32_t(order) & 255) << 16 | (uint32_t(row) & 0xFFFF);
            uint8_t bit = static_cast<uint8_t>(1 << (key & 7));
            if ((visited[key >> 3] & bit) && !loopRepeating(count)) {
                if (--passesLeft <= 0) break;
                std::fill(visited.begin(), visited.end(), 0);
            }
            visited[key >> 3] |= bit;
        }
        song->tickCallback(song);
        if (rowTick) {
            if (measure->orderStart[song->order & 255] < 0) measure->orderStart[song->order & 255] = frame;
            uint32_t key = (uint32_t(song->order) & 255) << 16 | (uint32_t(song->row) & 0xFFFF);
            auto placed = measure->rows.try_emplace(key, RowFacts{});
            // A row met again gets null, which leaves the facts of its first playing alone.
            current = placed.second ? &placed.first->second : nullptr;
        }
        if (current) {
            // The row's speed and tempo as its first tick set them; the meters the
            // loudest each channel gets during the row.
            if (rowTick) {
                current->speed = song->speed;
                current->bpm = song->bpm;
            }
            for (int32_t c = 0; c < count; c++) {
                uint8_t level = meterLevel(channels[c]);
                if (level > current->meter[c]) current->meter[c] = level;
            }
        }
        // Each tick counts at least one frame, so the loop reaches the limit.
        frame += song->samplesPerTick > 0 ? song->samplesPerTick : 1;
    }
    // The last tick may run past the limit; the length is cut there.
    measure->frames = frame < limit ? frame : limit;
}

const RowFacts* rowFacts(const SongMeasure* measure, uint32_t order, uint32_t row) {
    auto found = measure->rows.find((order & 255) << 16 | (row & 0xFFFF));
    return found == measure->rows.end() ? nullptr : &found->second;
}
