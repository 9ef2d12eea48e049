/*
 * Loads a built module, then samples playback state after each tick until teardown releases the
 * song.
 */
#include "tests/voice/voice_fixture.h"

XmModule oneChannelModule(int speed, int rows) {
    XmModule module = makeModule(1);
    module.speed = static_cast<uint16_t>(speed);
    addPattern(module, rows);
    addInstrument(module, loopedSample(64, 0, 0, 32));
    return module;
}

void VoiceStageTest::play(const XmModule& module) {
    song = loadModuleBytes(writeXm(module));
    // A failure returns only from play, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(song, nullptr) << "the loader refused the fixture";
    startTicking(song);
}

std::vector<int32_t> VoiceStageTest::record(int count, const std::function<int32_t()>& probe) {
    std::vector<int32_t> values;
    for (int i = 0; i < count; i++) {
        runTick(song);
        values.push_back(probe());
    }
    return values;
}

void VoiceStageTest::TearDown() {
    // Still null if the loader refused the module.
    if (song) releaseSong(song);
    song = nullptr;
}
