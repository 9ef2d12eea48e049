// A fixture for the voice-stage tests: a one-pattern module built with the XM
// writer, loaded, reset as at playback start and stepped tick by tick.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "player/song/loader.h"
#include "tests/voice/playback_reset.h"
#include "tools/xmwriter/xmwriter.h"

// Note numbers as a module stores them (1 = C-0); 97 is a key-off.
enum { CellC0 = 1, CellC4 = 49, CellD4 = 51, CellE4 = 53, CellKeyOff = 97 };

// A looped 8-bit sample (32 frames, loop over all of them).
XmSample loopSample(uint8_t volume = 64, uint8_t panning = 128);
// A one-channel module at the given speed with one pattern of the given rows
// and one instrument holding loopSample(); linear frequencies.
XmModule oneChannelModule(int speed, int rows);

class VoiceStageTest : public ::testing::Test {
protected:
    Song* song = nullptr;
    // Loads the module and resets playback; fails the test when the loader refuses it.
    void play(const XmModule& module);
    // Runs count ticks and returns probe() read after each of them.
    std::vector<int32_t> record(int count, const std::function<int32_t()>& probe);
    void TearDown() override;
};
