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

std::vector<uint8_t> readBlob(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    uint32_t size = static_cast<uint32_t>(bytes.size());
    std::vector<uint8_t> blob(4 + bytes.size());
    for (int i = 0; i < 4; i++) blob[i] = static_cast<uint8_t>(size >> (8 * i));
    std::copy(bytes.begin(), bytes.end(), blob.begin() + 4);
    return blob;
}

TEST(Corpus, EveryModulePlaysThreeMinutesWithinBounds) {
    int modules = 0;
    for (const std::string& path : corpusPaths()) {
        std::filesystem::path entry(path);
        std::vector<uint8_t> blob = readBlob(entry);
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
