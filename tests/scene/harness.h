// An off-screen 640x480 OpenGL context (Mesa's software renderer), synthetic
// pictures installed as bitmap resources, a scripted order position, and an
// expected-image model of rectangles added together with saturation.
#pragma once
#include <gtest/gtest.h>
#include <GL/osmesa.h>
#include <cstdint>
#include <vector>
#include "platform/gl.h"

namespace scenetest {

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;

// A 256x256 picture in resource layout: blue, green, red, first stored row first.
struct Picture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256 * 256 * 3);
    void set(int column, int storedRow, int red, int green, int blue);
};
Picture uniformPicture(int red, int green, int blue);
// Blue = column, green = stored row, red = 255.
Picture gradientPicture();
// Every cell a solid colour: red = 255 in the lower half (rows 8 to 15), green
// = 16 x row + 8, blue = 16 x column + 8 (row 0 is the top of the picture).
Picture cellColourFont();

struct Colour {
    int red, green, blue;
};
Colour pixelAt(int x, int y);  // y counts up from the bottom row
// What currentOrder returns: the entries of the script in turn, the last one repeated.
void scriptOrders(std::vector<uint32_t> orders);
extern int orderQueries;

// A context with the scene's start-up state: pictures for resources 100..102
// (null: missing), textures loaded, font lists made, view and fixed state set.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Installs the pictures and runs loadTextures, makeFontLists, resizeView and initSceneState.
    int startScene(const Picture* font, const Picture* backdrop, const Picture* dots);
    std::vector<uint8_t> frame;
    Picture fontPicture, backdropPicture, dotsPicture;

private:
    OSMesaContext context = nullptr;
};

// An expected frame: rectangles of colour (in 0..255 per channel) added with
// saturation, as additive blending does.
struct ExpectedImage {
    std::vector<int> channels = std::vector<int>(screenWidth * screenHeight * 3);
    void add(int left, int bottom, int right, int top, Colour colour, int times = 1);
    // A line of text drawn with a solid white font in the given colour (0..1):
    // glyph k covers x + 10k .. x + 10k + 16 and y .. y + 16, overlaps add up.
    void addText(int x, int y, const char* text, float red, float green, float blue);
    // The background (depth 2.3, half size 1) or the layer (3.8, half size 2) in a uniform colour.
    void addPerspectiveQuad(double depth, double halfSize, Colour colour);
};
// Counts pixels that differ by more than the tolerance and shows the first few.
::testing::AssertionResult framesMatch(const ExpectedImage& expected, int tolerance);

// Screen column range [first, last] whose pixel centres a centred square of the
// given half size at the given depth covers under the 45-degree 4:3 projection.
void perspectiveColumns(double depth, double halfSize, int* first, int* last);

}  // namespace scenetest
