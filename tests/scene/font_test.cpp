// The glyph lists and printText: where glyphs land, which cell each code and
// glyph set picks, and the GL state that a print leaves behind.
#include <cstring>
#include "scene/scene.h"
#include "tests/scene/harness.h"

namespace scenetest {
namespace {

// Draws text with printText into an off-screen frame and reads pixels back with pixelAt to check
// placement, cell choice and left-over GL state. Tests that draw call start first, which installs
// the pictures, builds the glyph lists and clears the frame to black, so a lit pixel can only come
// from the print. A solid white font shows which pixels are covered, while the cell-colour font
// shows which cell was drawn.
class FontTest : public SceneTest {
protected:
    void start(const Picture& font) {
        fontPicture = font;
        backdropPicture = uniformPicture(0, 0, 0);
        dotsPicture = backdropPicture;
        ASSERT_TRUE(startScene(&fontPicture, &backdropPicture, &dotsPicture));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor3f(1, 1, 1);
    }
};

TEST_F(FontTest, CodeZorvakCoversTwelveGlyphsFromItsOrigin) {
    start(uniformPicture(255, 255, 255));
    printText(100, 170, "Code: Zorvak", 0);
    // The bounds start inside out, so the first lit pixel sets all four, and a blank frame leaves
    // right at -1 and fails.
    int left = screenWidth, right = -1, bottom = screenHeight, top = -1;
    for (int y = 0; y < screenHeight; y++) {
        for (int x = 0; x < screenWidth; x++) {
            if (pixelAt(x, y).green == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    }
    EXPECT_EQ(left, 100);
    EXPECT_EQ(right, 225);  // the last quad starts at 210 and is 16 wide
    EXPECT_EQ(bottom, 170);
    EXPECT_EQ(top, 185);
}

struct GlyphCase {
    const char* text;
    uint32_t glyphSet;
    int glyph;  // the grid cell, row-major from the top-left
};

// The expected cell is the code less 32, plus 128 for a nonzero set: 'A' is 65 - 32 = 33, or 161
// in set 1. Sets above 1 act like set 1, even 0xFFFFFFFF.
const GlyphCase glyphCases[] = {
    {" ", 0, 0},   {"!", 0, 1},   {"A", 0, 33},  {"~", 0, 94},
    {"A", 1, 161}, {"0", 1, 144}, {"A", 2, 161}, {"~", 0xFFFFFFFFu, 222},
};

void PrintTo(const GlyphCase& c, std::ostream* out) { *out << '"' << c.text << "\" set " << c.glyphSet; }

class GlyphTest : public FontTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(GlyphTest, CodeAndSetPickTheCell) {
    start(cellColourFont());
    const GlyphCase& c = GetParam();
    printText(300, 200, c.text, c.glyphSet);
    // Cell 161 is row 10, column 1, so the pixel should be red 255, green 168, blue 24. The added
    // 8 keeps even cell 0 apart from the black frame.
    int row = c.glyph / 16, column = c.glyph % 16;
    Colour seen = pixelAt(305, 208);
    EXPECT_EQ(seen.red, row >= 8 ? 255 : 0);
    EXPECT_EQ(seen.green, 16 * row + 8);
    EXPECT_EQ(seen.blue, 16 * column + 8);
}

INSTANTIATE_TEST_SUITE_P(Font, GlyphTest, ::testing::ValuesIn(glyphCases));

TEST_F(FontTest, GlyphsAdvanceTenUnitsWithLaterOnesOnTop) {
    start(cellColourFont());
    // Quads are 16 wide but only 10 apart. With blending on, the shared columns would hold the sum
    // of two cells instead of the later cell's colour.
    glDisable(GL_BLEND);
    const char* text = "Hi!";
    printText(40, 60, text, 0);
    for (int k = 0; k < 3; k++) {
        int glyph = text[k] - 32;
        // Column 5 of glyph k also lies under the end of glyph k - 1, drawn before it.
        Colour seen = pixelAt(40 + 10 * k + 5, 60 + 8);
        EXPECT_EQ(seen.green, 16 * (glyph / 16) + 8) << k;
        EXPECT_EQ(seen.blue, 16 * (glyph % 16) + 8) << k;
    }
    // The third quad covers columns 60 to 75, so 76 must still be black.
    EXPECT_EQ(pixelAt(40 + 10 * 2 + 16, 68).green, 0);
    EXPECT_EQ(pixelAt(39, 68).green, 0);
}

void readMatrices(double* projection, double* modelView) {
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
}

class PrintStateTest : public FontTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PrintStateTest, LeavesDepthTestOnAndMatricesAsFound) {
    start(uniformPicture(255, 255, 255));
    glMatrixMode(GL_MODELVIEW);
    // A matrix other than identity exposes a print that resets the matrix instead of restoring it.
    glTranslated(0.25, -0.5, -3);
    // Switched off beforehand, so finding it on afterwards proves that the print enables it, even
    // for an empty text.
    glDisable(GL_DEPTH_TEST);
    double projectionBefore[16], modelViewBefore[16], projectionAfter[16], modelViewAfter[16];
    readMatrices(projectionBefore, modelViewBefore);

    printText(5, 5, GetParam(), 0);

    readMatrices(projectionAfter, modelViewAfter);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(std::memcmp(projectionBefore, projectionAfter, sizeof projectionBefore), 0);
    EXPECT_EQ(std::memcmp(modelViewBefore, modelViewAfter, sizeof modelViewBefore), 0);
    bool drewSomething = pixelAt(7, 7).green != 0;
    EXPECT_EQ(drewSomething, GetParam()[0] != 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Font, PrintStateTest, ::testing::Values("", "Merry"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest does not accept an empty test name.
                             return info.param[0] ? std::string(info.param) : std::string("Empty");
                         });

TEST_F(FontTest, FreeDeletesAllGlyphLists) {
    start(uniformPicture(255, 255, 255));
    // Without this check the later one would pass for lists that never existed.
    for (uint32_t i = 0; i < 256; i++) ASSERT_TRUE(glIsList(fontListBase + i)) << i;
    freeFontLists();
    for (uint32_t i = 0; i < 256; i++) EXPECT_FALSE(glIsList(fontListBase + i)) << i;
}

TEST(TextLength, CountsBytesBeforeTheTerminator) {
    EXPECT_EQ(textLength(""), 0u);
    EXPECT_EQ(textLength("Code: Zorvak"), 12u);
    EXPECT_EQ(textLength("A\0B"), 1u);
    // Bytes above 127 are negative where char is signed, yet must still count.
    EXPECT_EQ(textLength("\xff\x80"), 2u);
}

}  // namespace
}  // namespace scenetest
