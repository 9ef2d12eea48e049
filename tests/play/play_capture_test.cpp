// The null sink's capture of frostlumen-play against the offline renderer's
// samples of the same song and options, frame for frame.
#include "tests/play/harness.h"

namespace {

using namespace playtest;

// The capture from the first sounding frame, found in the reference within
// its first quarter second, then compared frame by frame: the frames that
// agree in a row from there.
struct Agreement {
    int64_t offset;  // reference frame of the capture's first sounding frame; -1: not found
    int64_t frames;
};

Agreement agree(const std::string& reference, const std::string& capture) {
    const uint32_t* ref = reinterpret_cast<const uint32_t*>(reference.data() + 44);
    int64_t refFrames = int64_t(reference.size() - 44) / 4;
    const uint32_t* cap = reinterpret_cast<const uint32_t*>(capture.data());
    int64_t capFrames = int64_t(capture.size()) / 4;
    int64_t first = 0;
    while (first < capFrames && cap[first] == 0) first++;
    Agreement result = {-1, 0};
    if (capFrames - first < 64) return result;
    for (int64_t at = 0; at < 11025 && at + 64 <= refFrames; at++) {
        if (std::memcmp(ref + at, cap + first, 64 * 4) != 0) continue;
        int64_t n = 0;
        while (first + n < capFrames && at + n < refFrames && cap[first + n] == ref[at + n]) n++;
        if (n > result.frames) result = {at, n};
    }
    return result;
}

struct CaptureCase {
    const char* name;
    std::vector<std::string> options;
    int seconds;
};

class PlayCapture : public PlayTool, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(PlayCapture, TheNullSinkHearsTheRenderersSamples) {
    const CaptureCase& test = GetParam();
    std::string length = std::to_string(test.seconds + 1);
    fs::path reference = dir / "reference.wav";
    std::vector<std::string> render = {FROSTLUMEN_RENDER, "--seconds", length, "--force", "-o", reference.string()};
    render.insert(render.end(), test.options.begin(), test.options.end());
    ASSERT_EQ(waitCode(spawn(render)), 0);

    fs::path capture = dir / "capture.raw";
    pid_t recorder =
        spawn({"parec", "-d", "nullsink.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw"},
              capture.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::string> play = {FROSTLUMEN_PLAY, "--seconds", length};
    play.insert(play.end(), test.options.begin(), test.options.end());
    int code = waitCode(spawn(play));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(recorder, SIGTERM);
    waitCode(recorder);
    ASSERT_EQ(code, 0);
    Agreement result = agree(readFile(reference), readFile(capture));
    std::printf("capture from reference frame %lld: %lld frames (%.3f s) alike in a row\n",
                static_cast<long long>(result.offset), static_cast<long long>(result.frames), result.frames / 44100.0);
    EXPECT_GE(result.offset, 0) << "the capture's start is not in the reference's first quarter second";
    EXPECT_GE(result.frames, int64_t(test.seconds) * 44100);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, PlayCapture,
    ::testing::Values(CaptureCase{"embedded", {}, 30},
                      CaptureCase{"later_muted_ft2", {"--start-order", "6", "--mute", "2", "--profile", "ft2"}, 5}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

}  // namespace
