// A fixture for the voice-stage tests: a one-pattern module built with the XM
// writer, loaded, reset as at playback start and stepped tick by tick.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "player/song/loader.h"
#include "tools/support/playback.h"
#include "assets/xmwriter/xmwriter.h"

// A one-channel module at the given speed with one pattern of the given rows
// and one instrument holding a looped sample of 32 frames; linear frequencies.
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
