// frostlumen-capture run as a program and its files read back: the same
// capture twice, the sound against the offline renderer, the scene's changes
// at the frames the sound blocks' positions give, the first picture against the
// scene drawn here through OSMesa, the text space at a larger size, and the
// exit codes and messages.
#include <gtest/gtest.h>
#include <GL/osmesa.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "player/output/control.h"
#include "player/output/embedded.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"
#include "platform/gl.h"
#include "platform/native/virtualwave.h"
#include "scene/scene.h"
#include "tests/capture/decode.h"

namespace capturetest {
namespace {

namespace fs = std::filesystem;

const int Rate = 44100;

struct Outcome {
    int code;
    std::string errors;
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/capture-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string file(const std::string& name) const { return folder + "/" + name; }

    static Outcome run(const std::string& program, const std::string& arguments) {
        std::string errors = fs::temp_directory_path() / ("capture-errors-" + std::to_string(getpid()));
        int status = std::system((program + " " + arguments + " 2>" + errors + " </dev/null").c_str());
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(errors);
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }
    static Outcome capture(const std::string& arguments) { return run(FROSTLUMEN_CAPTURE, arguments); }

    std::string folder;
};

// The 16-bit samples of a WAV file's data chunk.
std::vector<uint8_t> wavSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t(bytes[at + 7]) << 24;
        if (!std::memcmp(&bytes[at], "data", 4))
            return std::vector<uint8_t>(bytes.begin() + at + 8, bytes.begin() + std::min(bytes.size(), at + 8 + size));
        at += 8 + size + (size & 1);
    }
    return {};
}

// Every decoded picture reduced to a checksum, so that long captures compare cheaply.
std::vector<uint64_t> pictureSums(const std::string& path, int* width = nullptr, int* height = nullptr) {
    std::vector<uint64_t> sums;
    forEachPicture(path, [&](long, const Picture& picture) {
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t byte : picture.rgb) hash = (hash ^ byte) * 1099511628211ull;
        sums.push_back(hash);
        if (width) *width = picture.width;
        if (height) *height = picture.height;
    });
    return sums;
}

TEST_F(CaptureTest, TwoCapturesDecodeToTheSamePicturesAndSound) {
    for (const char* name : {"a.mp4", "b.mp4"}) ASSERT_EQ(capture("--seconds 10 -o " + file(name)).code, 0);
    int width = 0, height = 0;
    std::vector<uint64_t> first = pictureSums(file("a.mp4"), &width, &height);
    EXPECT_EQ(first.size(), 600u);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(first, pictureSums(file("b.mp4")));
    // The pictures move: a capture of one repeated frame would also be "the same".
    EXPECT_GT(std::set<uint64_t>(first.begin(), first.end()).size(), 500u);
    for (const char* ending : {".mp4", ".flac"}) {
        Sound a = decodeSound(file(std::string("a") + ending));
        Sound b = decodeSound(file(std::string("b") + ending));
        ASSERT_TRUE(a.ok && b.ok) << ending;
        EXPECT_EQ(a.frames, b.frames) << ending;
        EXPECT_TRUE(a.bytes == b.bytes) << ending;
    }
}

// A length that ends inside a sound block, an AAC frame and a FLAC frame.
TEST_F(CaptureTest, LosslessSoundIsTheOfflineRendersSamples) {
    ASSERT_EQ(run(FROSTLUMEN_RENDER, "--seconds 4.321 -o " + file("render.wav")).code, 0);
    std::vector<uint8_t> rendered = wavSamples(file("render.wav"));
    ASSERT_EQ(rendered.size(), 190556u * 4);
    ASSERT_EQ(capture("--seconds 4.321 --size 64x48 -o " + file("c.mkv")).code, 0);
    ASSERT_EQ(capture("--seconds 4.321 --size 64x48 -o " + file("c.mp4")).code, 0);
    for (const char* name : {"c.mkv", "c.flac"}) {
        Sound sound = decodeSound(file(name));
        ASSERT_TRUE(sound.ok) << name;
        EXPECT_EQ(sound.codec, "flac") << name;
        EXPECT_EQ(sound.format, "s16") << name;
        EXPECT_EQ(sound.rate, Rate) << name;
        EXPECT_EQ(sound.channels, 2) << name;
        EXPECT_EQ(sound.frames, 190556) << name;
        EXPECT_TRUE(sound.bytes == rendered) << name;
    }
    // The AAC track lasts as long (its priming is trimmed) and is loud where the render is.
    Sound aac = decodeSound(file("c.mp4"));
    ASSERT_TRUE(aac.ok);
    EXPECT_EQ(aac.codec, "aac");
    EXPECT_NEAR(aac.frames, 190556, 1024);
    double renderedPower = 0, aacPower = 0;
    const int16_t* samples = reinterpret_cast<const int16_t*>(rendered.data());
    for (size_t i = 0; i < rendered.size() / 2; i++)
        renderedPower += double(samples[i]) * samples[i] / (32768.0 * 32768.0);
    const float* floats = reinterpret_cast<const float*>(aac.bytes.data());
    for (size_t i = 0; i < aac.bytes.size() / 4; i++) aacPower += double(floats[i]) * floats[i];
    EXPECT_NEAR(10 * std::log10(aacPower / renderedPower), 0, 0.5);
    // In step with the pictures: the AAC's first sample is the render's first
    // (its encoder's priming of 1024 frames is cut by the file's edit list), so
    // the left channels match best at no shift.
    auto match = [&](int shift) {
        double sum = 0, a = 0, b = 0;
        for (long i = 4096; i < 4096 + 2 * Rate; i++) {
            double x = samples[2 * i] / 32768.0, y = floats[2 * (i + shift)];
            sum += x * y;
            a += x * x;
            b += y * y;
        }
        return sum / std::sqrt(a * b);
    };
    double best = match(0);
    std::printf("AAC against the render: correlation %.4f at no shift, %.4f a frame late\n", best, match(1));
    EXPECT_GT(best, 0.95);
    for (int shift : {-1024, -735, -1, 1, 735, 1024, 2048}) EXPECT_LT(match(shift), best) << shift;
}

// The order position of every sound block in one pass, as the blocks record
// it when rendered: playback on the virtual device, the device moved a block at
// a time and the passed blocks rendered again.
std::vector<int> blockOrders(int lastOrder) {
    resetVirtualWave();
    EXPECT_TRUE(openOutput(Rate));
    Song* song = loadSong(embeddedModule, sequencerTick);
    EXPECT_NE(song, nullptr);
    loadedSong = song;
    EXPECT_TRUE(startPlayback(song));
    std::vector<int> orders;
    for (int block = 0; block < blockCount(); block++) orders.push_back(timeInfos[block].order);
    for (int ring = 0; orders.back() < lastOrder && orders.size() < 30000; ring = (ring + 1) % blockCount()) {
        advanceVirtualWave(static_cast<uint32_t>(blockFrames));
        catchUpTo((ring + 1) % blockCount());
        orders.push_back(timeInfos[ring].order);  // rendered again: the block 100 on
    }
    playMusic(nullptr);
    return orders;
}

// The first frame at fps whose sound frame lies in a block that reports order.
long firstFrameOfOrder(const std::vector<int>& orders, int order, int fps) {
    for (long k = 0;; k++) {
        long block = static_cast<long>(int64_t(k) * Rate / fps / blockFrames);
        if (block >= static_cast<long>(orders.size())) return -1;
        if (orders[block] == order) return k;
    }
}

// Pixels of a band of text-space rows [bottom, top) and columns [left, right)
// whose channel rose (or fell) by more than 60 from one picture to the next.
struct Band {
    int left, bottom, right, top;
    int channel;  // 0 red, 1 green, 2 blue
    int sign;     // +1: appears, -1: disappears
};

int changedPixels(const Picture& before, const Picture& after, const Band& band) {
    double scale = after.width / 640.0;
    int count = 0;
    for (int row = static_cast<int>((480 - band.top) * scale); row < static_cast<int>((480 - band.bottom) * scale);
         row++)
        for (int x = static_cast<int>(band.left * scale); x < static_cast<int>(band.right * scale); x++) {
            int change = after.at(x, row)[band.channel] - before.at(x, row)[band.channel];
            if (change * band.sign > 60) count++;
        }
    return count;
}

struct Switch {
    const char* name;
    int order;
    Band band;
    bool stillAfter;  // nothing in the band moves after the switch
};

// "Presents..." (cyan, still) goes at order 6; the credits (green, swaying
// between text-space rows 60 and 296) come at 9; the blue hint comes at 13.
const Switch switches[] = {
    {"opening lines go", 6, {260, 368, 372, 384, 1, -1}, true},
    {"credits come", 9, {100, 60, 340, 296, 1, +1}, false},
    {"hint comes", 13, {165, 190, 385, 206, 2, +1}, true},
};

TEST_F(CaptureTest, ScenePartsChangeAtTheFirstFrameInABlockOfTheirOrder) {
    const int fps = 60;
    std::vector<int> orders = blockOrders(13);
    ASSERT_EQ(orders.back(), 13);
    long frames[3];
    for (int i = 0; i < 3; i++) {
        frames[i] = firstFrameOfOrder(orders, switches[i].order, fps);
        ASSERT_GT(frames[i], 0) << switches[i].name;
    }
    const long reach = 20;
    double seconds = static_cast<double>(frames[2] + reach + 1) / fps;
    ASSERT_EQ(capture("--size 320x240 --seconds " + std::to_string(seconds) + " -o " + file("t.mp4")).code, 0);

    // Changes in each band from picture k - 1 to k, for k near the switch.
    std::vector<std::vector<int>> changes(3, std::vector<int>(2 * reach + 1, -1));
    Picture previous;
    forEachPicture(file("t.mp4"), [&](long k, const Picture& picture) {
        for (int i = 0; i < 3; i++) {
            long offset = k - frames[i] + reach;
            if (k > 0 && offset >= 0 && offset <= 2 * reach)
                changes[i][offset] = changedPixels(previous, picture, switches[i].band);
        }
        previous = picture;
    });
    for (int i = 0; i < 3; i++) {
        const Switch& s = switches[i];
        std::printf("%s: order %d from frame %ld; changes", s.name, s.order, frames[i]);
        for (int change : changes[i]) std::printf(" %d", change);
        std::printf("\n");
        // The switch is one large change; before it (and after it, for text
        // that stands still) the band changes by the encoder's noise only.
        int step = changes[i][reach];
        EXPECT_GT(step, 40) << s.name << " at frame " << frames[i];
        for (long offset = 0; offset <= 2 * reach; offset++) {
            if (offset == reach || (offset > reach && !s.stillAfter)) continue;
            EXPECT_GE(changes[i][offset], 0) << s.name << ": no picture " << frames[i] + offset - reach;
            EXPECT_LT(changes[i][offset] * 8, step) << s.name << ": change at frame " << frames[i] + offset - reach;
        }
    }
}

// The scene drawn here the way the intro starts it, at 640x480, order 0.
std::vector<uint8_t> drawnFirstFrame() {
    std::vector<uint8_t> buffer(640 * 480 * 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, 640, 480));
    sceneClock = 0;
    scrollTop = 0;
    scrollBottom = 0;
    resizeView(640, 480);
    EXPECT_TRUE(loadTextures());
    makeFontLists();
    initSceneState();
    drawFrame();
    std::vector<uint8_t> rgba(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glFinish();
    OSMesaDestroyContext(context);
    std::vector<uint8_t> rgb(640 * 480 * 3);  // top row first
    for (int row = 0; row < 480; row++)
        for (int x = 0; x < 640; x++)
            for (int c = 0; c < 3; c++) rgb[(row * 640 + x) * 3 + c] = rgba[((479 - row) * 640 + x) * 4 + c];
    return rgb;
}

TEST_F(CaptureTest, FirstPictureIsTheSceneAsDrawnAtOrderZero) {
    ASSERT_EQ(capture("--seconds 0.05 -o " + file("p.mkv")).code, 0);
    ASSERT_EQ(capture("--seconds 0.05 -o " + file("p.mp4")).code, 0);
    std::vector<uint8_t> drawn = drawnFirstFrame();
    Picture lossless = firstPicture(file("p.mkv"));
    ASSERT_EQ(lossless.width, 640);
    ASSERT_EQ(lossless.height, 480);
    long wrong = 0;
    for (size_t i = 0; i < drawn.size(); i++) wrong += lossless.rgb[i] != drawn[i];
    EXPECT_EQ(wrong, 0) << "channel values differ from the scene drawn here";

    // The same picture as the model of the opening frame built from the two
    // pictures (the screenshot check of the running executable) sees it.
    std::ofstream(file("client.rgb"), std::ios::binary)
        .write(reinterpret_cast<const char*>(lossless.rgb.data()), static_cast<std::streamsize>(lossless.rgb.size()));
    Outcome check = run(SCENE_SHOT_CHECK, std::string(FROSTLUMEN_ASSETS "/backdrop.bmp ") + FROSTLUMEN_ASSETS +
                                              "/font.bmp " + file("client.rgb") + " >" + file("check.txt"));
    EXPECT_EQ(check.code, 0) << check.errors;

    // The H.264 picture is close: 30 dB or better (the coloured text loses
    // some sharpness of its edges to the halved chroma resolution).
    Picture lossy = firstPicture(file("p.mp4"));
    ASSERT_EQ(lossy.rgb.size(), drawn.size());
    double squares = 0;
    for (size_t i = 0; i < drawn.size(); i++) squares += std::pow(double(lossy.rgb[i]) - drawn[i], 2);
    double psnr = 10 * std::log10(255.0 * 255.0 / (squares / drawn.size()));
    std::printf("first H.264 picture: %.1f dB\n", psnr);
    EXPECT_GT(psnr, 30);
}

// Columns and rows of a picture holding the cyan text of one text-space line.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Box cyanTextBox(const Picture& picture, int lineY) {
    double scale = picture.width / 640.0;
    Box box;
    for (int row = static_cast<int>((480 - lineY - 16) * scale); row < static_cast<int>((480 - lineY) * scale); row++)
        for (int x = 0; x < picture.width; x++) {
            const uint8_t* p = picture.at(x, row);
            if (p[0] < 150 && p[1] >= 250 && p[2] >= 250) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, row);
                box.bottom = std::max(box.bottom, row);
            }
        }
    return box;
}

TEST_F(CaptureTest, TextKeepsItsPlaceInTheTextSpaceAtTwiceTheSize) {
    ASSERT_EQ(capture("--seconds 0.02 -o " + file("small.mkv")).code, 0);
    ASSERT_EQ(capture("--seconds 0.02 --size 1280x960 -o " + file("large.mkv")).code, 0);
    Picture small = firstPicture(file("small.mkv"));
    Picture large = firstPicture(file("large.mkv"));
    ASSERT_EQ(large.width, 1280);
    ASSERT_EQ(large.height, 960);
    // The opening lines of the first frame: (x, y) of their lower-left corners and lengths.
    struct Line {
        int x, y, length;
    };
    for (Line line :
         {Line{0, 1, 22}, Line{0, 20, 33}, Line{260, 368, 11}, Line{0, 348, 28}, Line{0, 328, 31}, Line{0, 308, 25}}) {
        Box at640 = cyanTextBox(small, line.y);
        Box at1280 = cyanTextBox(large, line.y);
        ASSERT_GE(at640.right, 0) << "line at " << line.y;
        // Within the glyph cells of the line, in 640x480 pixels.
        EXPECT_GE(at640.left, line.x) << line.y;
        EXPECT_LE(at640.right, line.x + 10 * (line.length - 1) + 16) << line.y;
        EXPECT_GE(at640.top, 480 - line.y - 16) << line.y;
        EXPECT_LE(at640.bottom, 479 - line.y) << line.y;
        // Twice as far in at twice the size, to a 640x480 pixel (the glyphs'
        // filtered edges cross the threshold at slightly different places).
        EXPECT_NEAR(at1280.left, 2 * at640.left, 2) << line.y;
        EXPECT_NEAR(at1280.right, 2 * at640.right + 1, 2) << line.y;
        EXPECT_NEAR(at1280.top, 2 * at640.top, 2) << line.y;
        EXPECT_NEAR(at1280.bottom, 2 * at640.bottom + 1, 2) << line.y;
    }
}

TEST_F(CaptureTest, StreamsAreThoseABrowserPlays) {
    ASSERT_EQ(capture("--seconds 0.5 --size 320x240 --fps 30 -o " + file("s.mp4")).code, 0);
    std::vector<StreamInfo> streams = streamsOf(file("s.mp4"));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].codec, "h264");
    EXPECT_EQ(streams[0].pixelFormat, "yuv420p");
    EXPECT_EQ(streams[0].width, 320);
    EXPECT_EQ(streams[1].codec, "aac");
    long moov = moovOffset(file("s.mp4"));
    EXPECT_GT(moov, 0) << "the index must come before the media data";
    EXPECT_EQ(pictureSums(file("s.mp4")).size(), 15u);
    ASSERT_EQ(capture("--seconds 0.5 --size 322x240 -o " + file("l.mkv")).code, 0);
    streams = streamsOf(file("l.mkv"));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].codec, "ffv1");
    EXPECT_EQ(streams[0].width, 322);
    EXPECT_EQ(streams[1].codec, "flac");
    EXPECT_FALSE(fs::exists(file("l.flac")));
}

struct FailureCase {
    const char* name;
    std::string arguments;  // {dir} stands for the test's folder
    int code;
    const char* message;  // a part of what goes to stderr
};

std::string expand(std::string text, const std::string& folder) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, folder);
    return text;
}

// The embedded song as a file; with channels set, its header declares that
// many channels.
void writeSong(const std::string& path, int channels = 0) {
    uint32_t count =
        embeddedModule[0] | embeddedModule[1] << 8 | embeddedModule[2] << 16 | uint32_t(embeddedModule[3]) << 24;
    std::vector<uint8_t> bytes(embeddedModule + 4, embeddedModule + 4 + count);
    if (channels) bytes[68] = static_cast<uint8_t>(channels);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int temporaryFilesIn(const std::string& folder) {
    int count = 0;
    for (const std::string& name : namesIn(folder)) count += name.find(".part") != std::string::npos;
    return count;
}

TEST_F(CaptureTest, RefusesBadInputsWithTheirReasons) {
    std::ofstream(file("text.xm")) << "not a module at all";
    std::ofstream(file("taken.mp4")) << "keep me";
    std::ofstream(file("plain")) << "a file, not a folder";
    writeSong(file("wide.xm"), 64);
    writeSong(file("song.xm"));
    fs::create_symlink(file("song.xm"), file("self.mp4"));
    fs::create_symlink("/dev/full", file("full.mkv"));
    std::string song = contentOf(file("song.xm"));
    std::ofstream(file("id.xm")) << "Extended Module: ";
    std::ifstream intro(std::string(FROSTLUMEN_ASSETS) + "/music/frostlumen.xm", std::ios::binary);
    std::string songBytes((std::istreambuf_iterator<char>(intro)), std::istreambuf_iterator<char>());
    ASSERT_GT(songBytes.size(), 60000u);
    std::ofstream(file("header.xm"), std::ios::binary) << songBytes.substr(0, 336);
    // 1: the command line or a file; 2: the module.
    const FailureCase cases[] = {
        {"fps zero", "--fps 0 -o {dir}/x.mp4", 1, "--fps"},
        {"fps fraction", "--fps 29.97 -o {dir}/x.mp4", 1, "--fps"},
        {"size odd", "--size 641x480 -o {dir}/x.mp4", 1, "--size"},
        {"size huge", "--size 8192x6144 -o {dir}/x.mp4", 1, "--size"},
        {"size text", "--size big -o {dir}/x.mp4", 1, "--size"},
        {"seconds negative", "--seconds -1 -o {dir}/x.mp4", 1, "--seconds"},
        {"seconds too long", "--seconds 4000 -o {dir}/x.mp4", 1, "--seconds"},
        {"other container", "-o {dir}/x.avi", 1, ".mp4 or .mkv"},
        {"unknown option", "--loop -o {dir}/x.mp4", 1, "--loop"},
        {"option after --", "-o {dir}/x.mp4 -- --seconds 1", 1, "only one module"},
        {"two modules", "{dir}/song.xm {dir}/text.xm -o {dir}/x.mp4", 1, "only one module"},
        {"not a module", "{dir}/text.xm -o {dir}/x.mp4", 2, "not an XM module"},
        {"a cut header", "{dir}/id.xm -o {dir}/x.mp4", 2,
         "id.xm is cut short: the file ends at byte 17, inside its header"},
        {"no pattern data", "{dir}/header.xm -o {dir}/x.mp4", 2,
         "header.xm holds no pattern data: the file ends at byte 336"},
        {"too many channels", "--seconds 0.1 {dir}/wide.xm -o {dir}/x.mp4", 2,
         "cannot play: its header gives 64 channels (1 to 32 can play)"},
        {"too many channels, one pass", "{dir}/wide.xm -o {dir}/x.mp4", 2,
         "cannot play: its header gives 64 channels (1 to 32 can play)"},
        {"missing module", "{dir}/none.xm -o {dir}/x.mp4", 1, "No such file or directory"},
        {"existing output", "--seconds 0.1 -o {dir}/taken.mp4", 1, "exists"},
        {"the module itself", "--seconds 0.1 --force {dir}/song.xm -o {dir}/self.mp4", 1, "the module itself"},
        {"folder is a file", "--seconds 0.1 -o {dir}/plain/x.mp4", 1, "Not a directory"},
        {"disk full", "--seconds 1 --size 64x48 --force -o {dir}/full.mkv", 1, "No space left on device"},
    };
    for (const FailureCase& c : cases) {
        Outcome result = capture(expand(c.arguments, folder));
        EXPECT_EQ(result.code, c.code) << c.name << ": " << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.name << ": " << result.errors;
        EXPECT_FALSE(fs::exists(file("x.mp4"))) << c.name;
        EXPECT_FALSE(fs::exists(file("x.flac"))) << c.name;
        EXPECT_EQ(temporaryFilesIn(folder), 0) << c.name;
    }
    EXPECT_EQ(contentOf(file("taken.mp4")), "keep me");
    EXPECT_TRUE(contentOf(file("song.xm")) == song) << "the module was written over";
    EXPECT_TRUE(fs::is_symlink(file("self.mp4")));
    // --force replaces it; quiet when stderr is not a terminal.
    Outcome forced = capture("--seconds 0.1 --size 64x48 --force -o " + file("taken.mp4"));
    EXPECT_EQ(forced.code, 0) << forced.errors;
    EXPECT_EQ(forced.errors, "");
    EXPECT_GT(fs::file_size(file("taken.mp4")), 1000u);
    EXPECT_TRUE(fs::exists(file("taken.flac")));
    // A module cut short plays what it holds and says what is missing.
    std::ofstream(file("cut.xm"), std::ios::binary) << songBytes.substr(0, 60000);
    Outcome cut = capture(file("cut.xm") + " --seconds 0.1 --size 64x48 -o " + file("cut.mkv"));
    EXPECT_EQ(cut.code, 0) << cut.errors;
    EXPECT_EQ(cut.errors.rfind("frostlumen-capture: " + file("cut.xm") + ": the file ends at byte 60000: ", 0), 0u)
        << cut.errors;
    EXPECT_NE(cut.errors.find(" missing\n"), std::string::npos) << cut.errors;
}

TEST_F(CaptureTest, VersionAndHelpAreTheRenderersWithTheExitCodes) {
    Outcome version = capture("--version >" + file("capture.txt"));
    ASSERT_EQ(version.code, 0) << version.errors;
    ASSERT_EQ(run(FROSTLUMEN_RENDER, "--version >" + file("render.txt")).code, 0);
    // "frostlumen-capture 1.0.2.9 (commit ...)": the renderer's line with the tool's name.
    std::string line = contentOf(file("render.txt"));
    ASSERT_EQ(line.rfind("frostlumen-render ", 0), 0u) << line;
    EXPECT_EQ(contentOf(file("capture.txt")), "frostlumen-capture" + line.substr(line.find(' ')));
    // --version ends the command line's reading: nothing is captured.
    EXPECT_EQ(capture("--version -o " + file("v.mp4") + " >/dev/null").code, 0);
    EXPECT_FALSE(fs::exists(file("v.mp4")));

    ASSERT_EQ(capture("--help >" + file("help.txt")).code, 0);
    std::string help = contentOf(file("help.txt"));
    for (const char* part :
         {"usage: frostlumen-capture [OPTION...] [--] [MODULE.xm]", "--version", "--force", "  --  ", "music/song.mp4",
          "out/frostlumen.mp4", "Exit codes: 0 done; 1 ", "2 the module is not an XM module"})
        EXPECT_NE(help.find(part), std::string::npos) << part << " is not in:\n" << help;
}

// Which files a capture without -o writes, run in the test's folder.
struct DefaultCase {
    const char* name;
    const char* module;  // "" for the embedded song
    std::vector<std::string> written;
};

TEST_F(CaptureTest, DefaultOutputIsNamedAfterTheModuleBesideIt) {
    fs::create_directories(file("music"));
    fs::create_directories(file("a.b"));
    writeSong(file("music/song.xm"));
    writeSong(file("-song.xm"));
    writeSong(file("a.b/tune"));
    writeSong(file(".hidden"));
    const DefaultCase cases[] = {
        {"in a folder", "music/song.xm", {"music/song.mp4", "music/song.flac"}},
        {"embedded song", "", {"out/frostlumen.mp4", "out/frostlumen.flac"}},
        {"a name starting with -, after --", "-- -song.xm", {"-song.mp4", "-song.flac"}},
        {"no extension, a dot in the folder", "a.b/tune", {"a.b/tune.mp4", "a.b/tune.flac"}},
        {"only a leading dot", ".hidden", {".hidden.mp4", ".hidden.flac"}},
    };
    for (const DefaultCase& c : cases) {
        Outcome result =
            run("cd " + folder + " && " FROSTLUMEN_CAPTURE, std::string("--seconds 0.1 --size 64x48 ") + c.module);
        EXPECT_EQ(result.code, 0) << c.name << ": " << result.errors;
        for (const std::string& name : c.written) {
            EXPECT_TRUE(fs::exists(file(name))) << c.name << ": no " << name;
            fs::remove(file(name));
        }
        EXPECT_EQ(temporaryFilesIn(folder), 0) << c.name;
    }
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"-song.xm", ".hidden", "a.b", "music", "out"}));
    EXPECT_EQ(namesIn(file("music")), std::vector<std::string>{"song.xm"});
    EXPECT_EQ(namesIn(file("out")), std::vector<std::string>{});

    // Not beside a pipe: without -o that is refused before anything is read.
    ASSERT_EQ(mkfifo(file("pipe").c_str(), 0600), 0);
    Outcome piped = run("cd " + folder + " && timeout 20 " FROSTLUMEN_CAPTURE, "pipe");
    EXPECT_EQ(piped.code, 1) << piped.errors;
    EXPECT_NE(piped.errors.find("give -o"), std::string::npos) << piped.errors;
    EXPECT_FALSE(fs::exists(file("pipe.mp4")));
}

// frostlumen-capture started with arguments, its output and errors discarded.
pid_t startCapture(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(FROSTLUMEN_CAPTURE));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(FROSTLUMEN_CAPTURE, argv.data());
        _exit(127);
    }
    return pid;
}

// Waits until a file in the folder holds bytes it did not hold before (a new
// file that is not empty, or another size): the capture has started writing.
// 0 after 30 s.
int waitForWriting(const std::string& folder) {
    auto sizes = [&] {
        std::vector<std::pair<std::string, uintmax_t>> list;
        for (const std::string& name : namesIn(folder)) {
            std::error_code error;
            uintmax_t size = fs::file_size(folder + "/" + name, error);
            if (!error && size > 0) list.emplace_back(name, size);
        }
        return list;
    };
    auto before = sizes();
    for (int i = 0; i < 3000; i++) {
        if (sizes() != before) return 1;
        usleep(10000);
    }
    return 0;
}

TEST_F(CaptureTest, LastOfTwoCapturesToOnePathWinsWhole) {
    // A long capture, and a short one started while the long one writes: the
    // file is then the whole of the one that finished last, never a mix.
    const double seconds[2] = {40, 1};
    pid_t pids[2];
    pids[0] = startCapture({"--force", "--seconds", "40", "--size", "64x48", "-o", file("race.mp4")});
    ASSERT_GT(pids[0], 0);
    ASSERT_TRUE(waitForWriting(folder));
    pids[1] = startCapture({"--force", "--seconds", "1", "--size", "64x48", "-o", file("race.mp4")});
    ASSERT_GT(pids[1], 0);
    int last = -1;
    for (int done = 0; done < 2; done++) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        ASSERT_TRUE(pid == pids[0] || pid == pids[1]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "capture " << (pid == pids[0] ? 0 : 1);
        last = pid == pids[0] ? 0 : 1;
    }
    std::printf("the %g s capture finished last\n", seconds[last]);
    EXPECT_EQ(pictureSums(file("race.mp4")).size(), static_cast<size_t>(seconds[last] * 60));
    Sound sound = decodeSound(file("race.flac"));
    ASSERT_TRUE(sound.ok);
    EXPECT_EQ(sound.frames, static_cast<long>(seconds[last] * Rate));
    Sound aac = decodeSound(file("race.mp4"));
    ASSERT_TRUE(aac.ok);
    EXPECT_NEAR(aac.frames, seconds[last] * Rate, 1024);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"race.flac", "race.mp4"}));

    // Without --force the first to finish keeps the name: the other one, which
    // found the name free when it started, fails and leaves it as it is.
    pids[0] = startCapture({"--seconds", "40", "--size", "64x48", "-o", file("first.mp4")});
    ASSERT_GT(pids[0], 0);
    ASSERT_TRUE(waitForWriting(folder));
    Outcome second = capture("--seconds 1 --size 64x48 -o " + file("first.mp4"));
    EXPECT_EQ(second.code, 0) << second.errors;
    int status = 0;
    ASSERT_EQ(waitpid(pids[0], &status, 0), pids[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_EQ(pictureSums(file("first.mp4")).size(), 60u);
    EXPECT_EQ(decodeSound(file("first.flac")).frames, Rate);
    EXPECT_EQ(temporaryFilesIn(folder), 0);
}

struct StopCase {
    const char* name;
    int signal;
    bool previous;  // an earlier capture's files stand under the names
};

TEST_F(CaptureTest, StoppedCaptureLeavesNoFileUnderItsName) {
    const StopCase cases[] = {
        {"killed, new name", SIGKILL, false},
        {"killed, over an earlier capture", SIGKILL, true},
        {"terminated, over an earlier capture", SIGTERM, true},
        {"interrupted, new name", SIGINT, false},
    };
    for (const StopCase& c : cases) {
        std::string name = file("stop.mp4"), side = file("stop.flac");
        if (c.previous) {
            std::ofstream(name) << "earlier video";
            std::ofstream(side) << "earlier sound";
        }
        pid_t pid = startCapture({"--force", "--seconds", "60", "--size", "64x48", "-o", name});
        ASSERT_GT(pid, 0) << c.name;
        ASSERT_TRUE(waitForWriting(folder)) << c.name << ": the capture wrote nothing in 30 s";
        kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": status " << status;
        if (c.previous) {
            EXPECT_EQ(contentOf(name), "earlier video") << c.name;
            EXPECT_EQ(contentOf(side), "earlier sound") << c.name;
        } else {
            EXPECT_FALSE(fs::exists(name)) << c.name;
            EXPECT_FALSE(fs::exists(side)) << c.name;
        }
        // SIGKILL leaves the temporary files (nothing can remove them); the
        // other signals remove them on the way out.
        if (c.signal != SIGKILL) {
            EXPECT_EQ(temporaryFilesIn(folder), 0) << c.name;
        }
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
}

}  // namespace
}  // namespace capturetest
