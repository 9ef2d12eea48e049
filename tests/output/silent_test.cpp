// The show without a device: when the music cannot be heard the song plays on
// the silent clock, and the audible position must be, block for block, the one
// the device path shows. The clock is the native test clock, set by hand, so
// that nothing here depends on how fast the machine runs.
#include "tests/output/fixture.h"
#include "assets/xmwriter/xmwriter.h"
#include <chrono>
#include <vector>

namespace {

// Two channels whose timeline has every kind of turn that moves the position:
// speed and tempo changes (also between two rows of one block), a pattern loop,
// a break into the middle of the next pattern, a pattern delay and a jump back,
// over three patterns; a note sounds throughout, so the device path mixes.
std::vector<uint8_t> makeTurningBlob() {
    XmModule module = makeModule(2);
    module.speed = 2;
    module.orders = {0, 1, 2};
    addPattern(module, 8);
    addPattern(module, 6);
    addPattern(module, 5);
    addInstrument(module, makeSample8(std::vector<int16_t>(64, 50), XmLoop::Forward, 0, 64));
    auto effect = [&](int pattern, int row, uint8_t code, uint8_t param) {
        cell(module, pattern, row, 1).effect = code;
        cell(module, pattern, row, 1).effectParam = param;
    };
    cell(module, 0, 0, 0).note = 49;
    cell(module, 0, 0, 0).instrument = 1;
    effect(0, 1, EffectSpeedTempo, 0x03);                                      // speed 3
    effect(0, 2, EffectSpeedTempo, 0x96);                                      // 150 BPM
    effect(0, 3, EffectExtended, extendedParameter(ExtendedPatternLoop, 0));   // loop start
    effect(0, 5, EffectExtended, extendedParameter(ExtendedPatternLoop, 2));   // rows 3..5 twice more
    effect(0, 7, EffectPatternBreak, 0x02);                                    // break to row 2 of order 1
    effect(1, 2, EffectExtended, extendedParameter(ExtendedPatternDelay, 2));  // this row lasts three times
    effect(1, 3, EffectSpeedTempo, 0x50);                                      // 80 BPM
    effect(1, 4, EffectSpeedTempo, 0x01);                                      // speed 1
    effect(2, 1, EffectSpeedTempo, 0x7D);                                      // 125 BPM
    effect(2, 4, EffectPositionJump, 0x01);                                    // back to order 1
    return wrapBlob(writeXm(module));
}

enum { TimelineBlocks = 400, Step = 50 };

// The clock reading at which a device started at clock 0 plays the middle of
// block (counted from the start, not round the ring).
int64_t timeOfBlock(int64_t block) {
    int64_t frame = block * 884 + 442;
    return (frame * 1000000 + 44099) / 44100;
}

// Copies the records of blocks first .. first + Step - 1 (counted from the
// start) out of the ring while block first is audible: the ring then holds the
// records of the 100 blocks from there on.
void copyStep(int64_t first, std::vector<TimeInfo>* timeline) {
    for (int64_t block = first; block < first + Step; block++) {
        const TimeInfo& info = timeInfos[block % 100];
        timeline->push_back(TimeInfo{loadRelaxed(&info.order), loadRelaxed(&info.row), loadRelaxed(&info.earlierOrder),
                                     loadRelaxed(&info.earlierRow), loadRelaxed(&info.changeFrame)});
    }
}

int waitForSilentBlocks(int64_t blocks) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (silentBlocksPlayed() != blocks) {
        if (std::chrono::steady_clock::now() > end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
}

// Moves the silent clock to the middle of block and waits until the output
// thread has rendered up to it.
int playSilentlyTo(int64_t block) {
    setTestClock(timeOfBlock(block));
    return waitForSilentBlocks(block);
}

struct Position {
    uint32_t order;
    uint32_t row;
};

bool operator==(const TimeInfo& a, const TimeInfo& b) {
    return a.order == b.order && a.row == b.row && a.earlierOrder == b.earlierOrder && a.earlierRow == b.earlierRow &&
           a.changeFrame == b.changeFrame;
}

Position audiblePosition() {
    Position position{};
    position.order = currentOrder(&position.row);
    return position;
}

class ControlSilentTest : public OutputTest {
protected:
    std::vector<uint8_t> blob = makeTurningBlob();

    // The records a working device shows for the first TimelineBlocks blocks,
    // taken through the device path; the music is stopped again afterwards.
    std::vector<TimeInfo> deviceTimeline() {
        std::vector<TimeInfo> timeline;
        EXPECT_NE(playMusic(blob.data()), nullptr);
        EXPECT_EQ(silentOutput, 0);
        for (int64_t block = 0; block < TimelineBlocks; block += Step) {
            if (block > 0) advanceBlocks(Step);
            if (!waitForAudibleBlock(static_cast<int32_t>(block % 100))) {
                ADD_FAILURE() << "the device path did not reach block " << block;
                break;
            }
            copyStep(block, &timeline);
        }
        playMusic(nullptr);
        resetVirtualWave();
        return timeline;
    }
};

// What the device fails at; an open that fails leaves no device to close.
struct DeviceFailure {
    const char* name;
    int32_t failOpen;
    int32_t failPrepare;
    int32_t failWrite;
};

const DeviceFailure deviceFailures[] = {{"open", 1, 0, 0}, {"prepare", 0, 1, 0}, {"write", 0, 0, 1}};

void failDevice(const DeviceFailure& failure) {
    virtualWave.failOpen = failure.failOpen;
    virtualWave.failPrepare = failure.failPrepare;
    virtualWave.failWrite = failure.failWrite;
}

TEST_F(ControlSilentTest, AFailingDeviceStillShowsTheSongsTimeline) {
    std::vector<TimeInfo> expected = deviceTimeline();
    ASSERT_EQ(expected.size(), size_t(TimelineBlocks));
    // The fixture's timeline really turns: it visits every order and comes back.
    EXPECT_EQ(expected.front().order, 0);
    uint8_t highest = 0;
    for (const TimeInfo& info : expected) highest = info.order > highest ? info.order : highest;
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(expected.back().order == 1 || expected.back().order == 2, true);

    for (const DeviceFailure& failure : deviceFailures) {
        SetUp();
        failDevice(failure);
        EXPECT_EQ(playMusic(blob.data()), nullptr) << failure.name << ": nothing is heard";
        ASSERT_NE(loadedSong, nullptr) << failure.name;
        EXPECT_EQ(silentOutput, 1) << failure.name;
        EXPECT_EQ(virtualWave.isPlaying, 0) << failure.name;
        EXPECT_EQ(outputBuffer, nullptr) << failure.name;
        EXPECT_EQ(mixAllocation, nullptr) << failure.name;
        std::vector<TimeInfo> timeline;
        for (int64_t block = 0; block < TimelineBlocks; block += Step) {
            ASSERT_TRUE(playSilentlyTo(block)) << failure.name << ": block " << block;
            Position heard = audiblePosition();
            EXPECT_EQ(heard.order, expected[block].order) << failure.name << ": block " << block;
            EXPECT_EQ(heard.row, expected[block].row) << failure.name << ": block " << block;
            copyStep(block, &timeline);
        }
        for (int32_t block = 0; block < TimelineBlocks; block++) {
            EXPECT_TRUE(timeline[block] == expected[block])
                << failure.name << ": block " << block << " shows order " << int(timeline[block].order) << " row "
                << int(timeline[block].row) << ", the device " << int(expected[block].order) << " row "
                << int(expected[block].row);
        }
        TearDown();
    }
}

// A thread that could not run for longer than the ring lasts still arrives at
// the block of the clock, one ring's worth per poll, with the device's record.
TEST_F(ControlSilentTest, ALongStallCatchesUpToTheClock) {
    std::vector<TimeInfo> expected = deviceTimeline();
    ASSERT_EQ(expected.size(), size_t(TimelineBlocks));
    SetUp();
    virtualWave.failOpen = 1;
    playMusic(blob.data());
    ASSERT_NE(loadedSong, nullptr);
    ASSERT_TRUE(playSilentlyTo(TimelineBlocks - 1));
    Position heard = audiblePosition();
    EXPECT_EQ(heard.order, expected.back().order);
    EXPECT_EQ(heard.row, expected.back().row);
    EXPECT_EQ(loadRelaxed(&audibleBlock), (TimelineBlocks - 1) % 100);
}

// Paused, the clock stands still however long the pause, and after the resume
// it goes on from the block where it stood, with the device's records.
TEST_F(ControlSilentTest, PauseHoldsTheSilentClock) {
    std::vector<TimeInfo> expected = deviceTimeline();
    ASSERT_EQ(expected.size(), size_t(TimelineBlocks));
    SetUp();
    virtualWave.failWrite = 1;
    playMusic(blob.data());
    ASSERT_NE(loadedSong, nullptr);
    ASSERT_TRUE(playSilentlyTo(120));
    EXPECT_EQ(togglePause(), 1);
    EXPECT_EQ(virtualWave.pauses, 0) << "there is no device to pause";
    setTestClock(timeOfBlock(120 + 250));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a few polls
    EXPECT_EQ(silentBlocksPlayed(), 120);
    EXPECT_EQ(audiblePosition().order, expected[120].order);
    // Moved once more just before the resume: the first poll after it must not
    // count the time since the last poll that saw the hold.
    setTestClock(timeOfBlock(120 + 500));
    EXPECT_EQ(togglePause(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(silentBlocksPlayed(), 120) << "the paused time does not count after the resume";
    // 130 blocks more of playing time after the resume: block 250.
    setTestClock(timeOfBlock(120 + 500) + timeOfBlock(130) - timeOfBlock(0));
    ASSERT_TRUE(waitForSilentBlocks(250));
    std::vector<TimeInfo> timeline;
    copyStep(250, &timeline);
    for (int32_t i = 0; i < Step; i++) EXPECT_TRUE(timeline[i] == expected[250 + i]) << "block " << 250 + i;
}

// The stop ends the silent clock's thread and gives back its records, also when
// paused; the device, where one was opened, is closed; and the next start with
// a working device plays with sound again.
TEST_F(ControlSilentTest, StopEndsTheSilentClock) {
    for (int pausedFirst = 0; pausedFirst < 2; pausedFirst++) {
        for (const DeviceFailure& failure : deviceFailures) {
            SetUp();
            failDevice(failure);
            playMusic(blob.data());
            ASSERT_NE(loadedSong, nullptr) << failure.name;
            ASSERT_TRUE(playSilentlyTo(30)) << failure.name;
            if (pausedFirst) {
                ASSERT_EQ(togglePause(), 1) << failure.name;
            }
            EXPECT_EQ(playMusic(nullptr), nullptr) << failure.name;
            EXPECT_EQ(paused, 0) << failure.name;
            EXPECT_EQ(loadedSong, nullptr) << failure.name;
            EXPECT_EQ(playingSong, nullptr) << failure.name;
            EXPECT_EQ(outputThread, nullptr) << failure.name;
            EXPECT_EQ(timeInfos, nullptr) << failure.name;
            EXPECT_EQ(silentOutput, 0) << failure.name;
            EXPECT_EQ(threadExited, 1) << failure.name;
            EXPECT_EQ(virtualWave.isOpen, 0) << failure.name;
            EXPECT_EQ(virtualWave.closes, failure.failOpen ? 0 : 1) << failure.name;
            EXPECT_EQ(currentOrder(), 0u) << failure.name;

            failDevice(DeviceFailure{"none", 0, 0, 0});
            ASSERT_NE(playMusic(blob.data()), nullptr) << failure.name << ": the device works again";
            EXPECT_EQ(silentOutput, 0) << failure.name;
            EXPECT_EQ(virtualWave.writes, 1) << failure.name;
            advanceBlocks(3);
            EXPECT_TRUE(waitForAudibleBlock(3)) << failure.name << ": the device paces the ring again";
            TearDown();
        }
    }
}

// The system's clock, which the intro runs on outside tests: it never goes back
// and a sleep of 20 ms moves it on by at least that much.
TEST(ClockTest, TheSystemClockMovesOn) {
    useSystemClock();
    int64_t before = clockMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int64_t after = clockMicroseconds();
    EXPECT_GE(after - before, 20000);
    EXPECT_GE(clockMicroseconds(), after);
}

}  // namespace
