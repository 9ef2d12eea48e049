#include "tests/sequencer/playback.h"

#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/song/loader.h"
#include "player/sequencer/sequencer.h"

std::vector<Position> rowTickPositions(Song* song, int ticks) {
    std::vector<Position> positions;
    for (int i = 0; i < ticks; i++) {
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

void SongTest::TearDown() {
    if (song) releaseSong(song);
    song = nullptr;
}
