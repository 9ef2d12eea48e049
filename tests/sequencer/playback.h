// Sequencer test helpers over the shared playback support: row positions, a
// simple fixture module and a fixture class that plays one module.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>
#include "player/sequencer/sequencer.h"
#include "tools/support/playback.h"
#include "assets/xmwriter/xmwriter.h"

// Position (order, row) after each row tick over the given number of ticks.
struct Position {
    int32_t order;
    int32_t row;
    bool operator==(const Position& other) const = default;
};
std::vector<Position> rowTickPositions(Song* song, int ticks);
void PrintTo(const Position& position, std::ostream* out);

// A module of the given channels with one pattern of the given rows and one
// instrument holding loopedSample(); linear frequencies, speed 6.
XmModule simpleModule(int channels, int rows);

#include <gtest/gtest.h>

// A test that plays one fixture module; the song is released afterwards.
class SongTest : public ::testing::Test {
protected:
    Song* song = nullptr;
    void start(const XmModule& module);
    // Plays the cells down channel 0 of an 8-row simpleModule and gives what
    // read returns after each of the first ticks.
    std::vector<int32_t> perTick(const std::vector<XmCell>& cells, size_t ticks, int32_t (*read)());
    void TearDown() override;
};

#include <string>

// Test names for parameterised cases: the case's `name`, in letters and digits.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c; c++) {
        bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name += (upper && *c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
        upper = false;
    }
    return name + "_" + std::to_string(info.index);
}
