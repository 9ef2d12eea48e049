// Every module of the corpus plays three minutes of song time tick by
// tick with the position, the voices and the tick length within their bounds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "player/song/loader.h"
#include "tests/corpus/corpus.h"
#include "tests/sequencer/playback.h"
#include "player/sequencer/sequencer.h"

namespace {

TEST(Corpus, EveryModulePlaysThreeMinutesWithinBounds) {
    int modules = 0;
    for (const std::string& path : corpusPaths()) {
        std::filesystem::path entry(path);
        std::vector<uint8_t> blob = wrapBlob(readFile(entry.string()));
        Song* song = loadSong(blob.data(), sequencerTick);
        ASSERT_NE(song, nullptr) << entry;
        startTicking(song);
        modules++;
        int64_t frames = 0;
        int rowTicks = 0;
        while (frames < 180LL * 44100) {
            if (song->tick == 0) rowTicks++;
            sequencerTick(song);
            ASSERT_GE(song->samplesPerTick, 1);
            frames += song->samplesPerTick;
            ASSERT_GE(song->order, 0) << entry;
            ASSERT_LT(song->order, song->songLength) << entry;
            for (int v = 0; v < MixedVoiceCount; v++) ASSERT_LT(voices[v].step, 256u) << entry;
        }
        EXPECT_GT(rowTicks, 100) << entry;
        releaseSong(song);
    }
    EXPECT_GT(modules, 0);
}

}  // namespace
