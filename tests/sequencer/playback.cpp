/*
 * Steps a loaded song tick by tick and records what each tick leaves. A test first calls start,
 * which loads the module into song and readies it for ticking; sequencerTick then drives it, and
 * TearDown releases the song still held, if there is one.
 */
#include "tests/sequencer/playback.h"

#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/song/loader.h"
#include "player/sequencer/sequencer.h"

std::vector<Position> rowTickPositions(Song* song, int ticks) {
    std::vector<Position> positions;
    for (int i = 0; i < ticks; i++) {
        // Read before the call because sequencerTick moves tick on, while the position is taken
        // after it.
        bool rowTick = song->tick == 0;
        sequencerTick(song);
        if (rowTick) positions.push_back({song->order, song->row});
    }
    return positions;
}

void PrintTo(const Position& position, std::ostream* out) {
    *out << "(" << position.order << ", " << position.row << ")";
}

XmModule simpleModule(int channels, int rows) {
    XmModule module = makeModule(channels);
    addPattern(module, rows);
    addInstrument(module, loopedSample());
    return module;
}

void SongTest::start(const XmModule& module) {
    song = loadModule(module);
    ASSERT_NE(song, nullptr);
    startTicking(song);
}

std::vector<int32_t> SongTest::perTick(const std::vector<XmCell>& cells, size_t ticks, int32_t (*read)()) {
    XmModule module = simpleModule(1, 8);
    for (size_t r = 0; r < cells.size(); r++) cell(module, 0, static_cast<int>(r), 0) = cells[r];
    std::vector<int32_t> values;
    start(module);
    // A failed ASSERT_NE in start leaves only start itself, so a null song has to be caught here
    // before it is ticked.
    if (!song) return values;
    for (size_t i = 0; i < ticks; i++) {
        sequencerTick(song);
        values.push_back(read());
    }
    return values;
}

void SongTest::TearDown() {
    if (song) releaseSong(song);
    song = nullptr;
}
