#include "tests/sequencer/playback.h"

#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/song/loader.h"
#include "player/sequencer/sequencer.h"

Song* loadModule(const XmModule& module) {
    std::vector<uint8_t> blob = wrapBlob(writeXm(module));
    return loadSong(blob.data(), sequencerTick);
}

void startTicking(Song* song) {
    openOutput(44100);  // the native virtual device: rate, sizes and a fresh voice table
    resetPlayback(song);
}

void runTicks(Song* song, int count) {
    for (int i = 0; i < count; i++) sequencerTick(song);
}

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

XmSample loopedSample(uint8_t volume, int8_t relativeNote, int8_t finetune) {
    std::vector<int16_t> frames(64);
    for (size_t i = 0; i < frames.size(); i++) frames[i] = static_cast<int16_t>((i * 4) & 0x7F);
    XmSample sample = makeSample8(frames, XmLoop::Forward, 0, 64);
    sample.volume = volume;
    sample.relativeNote = relativeNote;
    sample.finetune = finetune;
    return sample;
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
