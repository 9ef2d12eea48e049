/*
 * Runs the scene's own code in an off-screen context and checks the pixels it leaves. SetUp makes
 * the context and resets the scene's globals, startScene installs the pictures and runs the
 * start-up calls, and TearDown releases both. While a frame is drawn, the scene's calls to
 * currentOrder are answered from a script and counted. A test then reads single pixels, or adds up
 * the expected rectangles and has framesMatch compare the whole frame. Script, position and count
 * are shared globals, so scriptOrders must come before the frame whose questions are to be
 * counted.
 */
#include "tests/scene/harness.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "platform/resources.h"
#include "player/output/control.h"
#include "scene/scene.h"

namespace scenetest {

namespace {
// Must hold at least one entry: currentOrder takes size() - 1, which wraps round for an empty
// script.
std::vector<uint32_t> orderScript = {0};
size_t scriptPosition;
}  // namespace

int orderQueries;

void scriptOrders(std::vector<uint32_t> orders) {
    orderScript = orders;
    scriptPosition = 0;
    orderQueries = 0;
}

void Picture::set(int column, int storedRow, int red, int green, int blue) {
    // Rows follow each other without padding: column 2 of stored row 1 starts at byte (256 + 2) x
    // 3 = 774.
    uint8_t* texel = &bytes[(storedRow * 256 + column) * 3];
    texel[0] = static_cast<uint8_t>(blue);
    texel[1] = static_cast<uint8_t>(green);
    texel[2] = static_cast<uint8_t>(red);
}

Picture uniformPicture(int red, int green, int blue) {
    Picture picture;
    for (int row = 0; row < 256; row++)
        for (int column = 0; column < 256; column++) picture.set(column, row, red, green, blue);
    return picture;
}

Picture gradientPicture() {
    Picture picture;
    for (int row = 0; row < 256; row++)
        for (int column = 0; column < 256; column++) picture.set(column, row, 255, row, column);
    return picture;
}

Picture cellColourFont() {
    Picture picture;
    for (int storedRow = 0; storedRow < 256; storedRow++) {
        int cellRow = 15 - storedRow / 16;  // the last stored rows are the top of the picture
        for (int column = 0; column < 256; column++) {
            int cellColumn = column / 16;
            // The 8 keeps green and blue above 0 even in cell 0, so every cell differs from a
            // black ground; the largest value, 16 x 15 + 8 = 248, still fits a byte.
            picture.set(column, storedRow, cellRow >= 8 ? 255 : 0, 16 * cellRow + 8, 16 * cellColumn + 8);
        }
    }
    return picture;
}

Colour pixelAt(int x, int y) {
    uint8_t rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Colour{rgba[0], rgba[1], rgba[2]};
}

void SceneTest::SetUp() {
    // Mesa draws straight into this buffer, so it must keep its size and place until the context
    // is destroyed.
    frame.assign(screenWidth * screenHeight * 4, 0);
    context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, screenWidth, screenHeight));
    // These globals outlive a test, so each one starts them from zero.
    sceneClock = 0;
    scrollTop = 0;
    scrollBottom = 0;
    scriptOrders({0});
}

void SceneTest::TearDown() {
    removeTestBitmaps();
    // GoogleTest calls TearDown even when SetUp stopped at a failed assertion, so the context may
    // be null.
    if (context) {
        glFinish();  // Mesa may still be rendering into the buffer on its own threads
        OSMesaDestroyContext(context);
    }
}

int SceneTest::startScene(const Picture* font, const Picture* backdrop, const Picture* dots) {
    const Picture* pictures[3] = {font, backdrop, dots};
    for (int entry = 0; entry < 3; entry++)
        installTestBitmap(100 + entry, 256, 256, pictures[entry] ? pictures[entry]->bytes.data() : nullptr);
    resizeView(screenWidth, screenHeight);
    // A missing picture ends the start here, before the font lists and the fixed state are made.
    if (!loadTextures()) return 0;
    makeFontLists();
    initSceneState();
    return 1;
}

// The right and top edges are exclusive, and parts off the screen are dropped. Sums may pass 255
// here; framesMatch caps them, which gives the same result as saturating at each step, in whatever
// order the rectangles come.
void ExpectedImage::add(int left, int bottom, int right, int top, Colour colour, int times) {
    for (int y = std::max(bottom, 0); y < std::min(top, screenHeight); y++) {
        for (int x = std::max(left, 0); x < std::min(right, screenWidth); x++) {
            int* pixel = &channels[(y * screenWidth + x) * 3];
            pixel[0] += colour.red * times;
            pixel[1] += colour.green * times;
            pixel[2] += colour.blue * times;
        }
    }
}

void ExpectedImage::addText(int x, int y, const char* text, float red, float green, float blue) {
    Colour colour{static_cast<int>(std::lround(red * 255)), static_cast<int>(std::lround(green * 255)),
                  static_cast<int>(std::lround(blue * 255))};
    // Spaces add a rectangle too, since the solid font fills their cell like the others.
    for (int k = 0; text[k]; k++) add(x + 10 * k, y, x + 10 * k + 16, y + 16, colour);
}

void perspectiveColumns(double depth, double halfSize, int* first, int* last) {
    const double cotangent = 1 / (std::sqrt(2.0) - 1);  // 1 / tan(22.5 degrees)
    // The share of the half width that the square covers: for half size 1 at depth 2.3 it is 1 /
    // 2.3 x 2.414 / 1.333 = 0.787, so the edges lie at 68.1 and 571.9 and the columns are 68 to
    // 571.
    double reach = halfSize / depth * cotangent / (4.0 / 3.0);
    double left = 320 * (1 - reach);
    double right = 320 * (1 + reach);
    *first = static_cast<int>(std::ceil(left - 0.5));
    *last = static_cast<int>(std::ceil(right - 0.5)) - 1;
}

void ExpectedImage::addPerspectiveQuad(double depth, double halfSize, Colour colour) {
    int first, last;
    perspectiveColumns(depth, halfSize, &first, &last);
    // Full height holds only while halfSize / depth x 2.414 is at least 1: it is 1.05 for the
    // background and 1.27 for the layer. The 1 is added because add leaves out its right edge.
    add(first, 0, last + 1, screenHeight, colour);
}

::testing::AssertionResult framesMatch(const ExpectedImage& expected, int tolerance) {
    std::vector<uint8_t> pixels(screenWidth * screenHeight * 4);
    glReadPixels(0, 0, screenWidth, screenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int wrong = 0;
    char first[512] = "";
    size_t used = 0;
    for (int y = 0; y < screenHeight; y++) {
        for (int x = 0; x < screenWidth; x++) {
            const uint8_t* actual = &pixels[(y * screenWidth + x) * 4];
            const int* want = &expected.channels[(y * screenWidth + x) * 3];
            int got[3] = {actual[0], actual[1], actual[2]};
            bool same = true;
            // The cap at 255 stands for the frame buffer's saturation.
            for (int c = 0; c < 3; c++) same = same && std::abs(got[c] - std::min(want[c], 255)) <= tolerance;
            if (same) continue;
            // An entry takes under 50 characters, so with 100 bytes kept free snprintf never cuts
            // one short and used stays the true length.
            if (++wrong <= 5 && used < sizeof first - 100)
                used += std::snprintf(first + used, sizeof first - used, " (%d,%d) got %d,%d,%d want %d,%d,%d;", x, y,
                                      got[0], got[1], got[2], std::min(want[0], 255), std::min(want[1], 255),
                                      std::min(want[2], 255));
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << first;
}

}  // namespace scenetest

// The order position being heard, as the scene asks for it.
uint32_t currentOrder(uint32_t* row) {
    using namespace scenetest;
    if (row) *row = 0;
    orderQueries++;
    // Past the end the last entry repeats: a script of 0, 10 answers 0, 10, 10 and so on.
    uint32_t order = orderScript[std::min(scriptPosition, orderScript.size() - 1)];
    scriptPosition++;
    return order;
}
