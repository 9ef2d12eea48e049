/*
 * Runs a module through two players one tick at a time and records position and tick index of the
 * row ticks in the same shape, so that firstDifference can walk both lists in step. A refused
 * module comes back with loaded 0 and empty lists.
 */
#include "tools/xmptrace/rowtrace.h"
#include <xmp.h>
#include <fstream>
#include <iterator>
#include "player/song/loader.h"
#include "tools/support/playback.h"

RowTrace playerTrace(const std::vector<uint8_t>& xm, int64_t frames) {
    RowTrace trace;
    Song* song = loadModuleBytes(xm);
    if (!song) return trace;
    trace.loaded = 1;
    startTicking(song);
    for (int64_t elapsed = 0; elapsed < frames; trace.tickCount++) {
        if (runTick(song)) {
            trace.rows.push_back({song->order, song->row});
            // tickCount is still this tick's index here, counted from 0; the loop header raises it
            // afterwards.
            trace.ticks.push_back(trace.tickCount);
        }
        elapsed += song->samplesPerTick;
    }
    releaseSong(song);
    return trace;
}

RowTrace libxmpTrace(const std::vector<uint8_t>& xm, size_t rowLimit, int64_t frameLimit) {
    RowTrace trace;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, xm.data(), static_cast<long>(xm.size())) != 0) {
        xmp_free_context(context);
        return trace;
    }
    trace.loaded = 1;
    xmp_start_player(context, OutputRate, 0);
    xmp_frame_info info;
    for (int64_t elapsed = 0; trace.rows.size() < rowLimit && elapsed < frameLimit; trace.tickCount++) {
        // Breaking out skips the increment, so a frame that was not played is not counted.
        if (xmp_play_frame(context) != 0) break;
        xmp_get_frame_info(context, &info);
        if (info.frame == 0) {
            trace.rows.push_back({info.pos, info.row});
            trace.ticks.push_back(trace.tickCount);
        }
        elapsed += info.buffer_size / 4;  // 16-bit stereo frames
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return trace;
}

int64_t firstDifference(const RowTrace& ours, const RowTrace& theirs) {
    // Only our rows are walked, so rows libxmp plays beyond them do not count as a difference.
    for (size_t i = 0; i < ours.rows.size(); i++) {
        if (i >= theirs.rows.size() || !(ours.rows[i] == theirs.rows[i]) || ours.ticks[i] != theirs.ticks[i])
            return static_cast<int64_t>(i);
    }
    return -1;
}

void PrintTo(const RowPosition& position, std::ostream* out) {
    *out << "(" << position.order << ", " << position.row << ")";
}
