// Whole frames of the scene compared with an expected image: a solid white
// font (each line shows as its glyph quads in the line's colour, overlaps
// adding up), a uniform red background and a uniform blue layer, so that every
// line's place, colour and presence and both quads' coverage are visible.
#include <cmath>
#include "scene/scene.h"
#include "tests/scene/harness.h"

namespace scenetest {
namespace {

// Sets the clock, the scripted order answers or the scroll values, draws frames with drawFrame and
// checks the pixels and the state left behind. The frame cases build lists of text lines, which
// are added with the two quads into an ExpectedImage and compared with the whole frame. The
// gradient tests instead read texture coordinates back from pixel colours. State is set after
// startScene and before drawFrame, because a frame uses the clock and scroll values it finds and
// then advances them.
struct Line {
    int x, y;
    const char* text;
    float red, green, blue;
};

// One entry in orders answers all five questions. MixedAnswers shows what each one decides: 0
// draws the first four opening lines, 10 the credits, 0 the greeting row, 13 the hint, and 5 keeps
// the layer hidden.
struct FrameCase {
    const char* name;
    float clock;
    std::vector<uint32_t> orders;  // answers to the frame's five questions, the last repeated
    bool layer;
    std::vector<Line> lines;
};

const char* row1 = "At Glint Party 2003 :]";
const char* row2 = "And to all of you who contributed";
const char* row3 = "Presents...";
const char* row4 = "A X-Mas intro to greet you..";
const char* row10 = "Hollin - Mirel - Quorak - Belsk";
const char* row11 = "Merry X-Mas & Happy 2004!";
const char* row12 = "You may press ESC Now!";

// The slide is ten times the clock, rounded to the nearest whole number with halves going to even:
// 0.25 gives 2 and 0.75 gives 8. Each sliding line stops at its own column, so at slide 200 row1
// stands at 200 and row2 at 150, while row3 stays at 260 throughout. The two colours are red
// levels only: row1 is still at 0.1 at slide 200 and drops to 0.02 at 201.
std::vector<Line> opening(int slide, float colour1, float colour2) {
    auto at = [slide](int stop) { return slide <= stop ? slide : stop; };
    return {{at(200), 1, row1, colour1, 1, 1},   {at(150), 20, row2, colour2, 1, 1}, {260, 368, row3, colour2, 1, 1},
            {at(170), 348, row4, colour2, 1, 1}, {at(150), 328, row10, 0, 1, 1},     {at(180), 308, row11, 0, 1, 1}};
}

// One offset moves all five lines together, keeping them 20 apart: a sine of 59 puts the first at
// 269 and the last at 189.
std::vector<Line> credits(int sine) {
    return {{100, 210 + sine, "Frostlumen Party Version", 0, 0.7f, 0},
            {100, 190 + sine, "A Intro in Snowcode", 0, 0.7f, 0},
            {100, 170 + sine, "Code: Zorvak", 0, 0.7f, 0},
            {100, 150 + sine, "Music: Drumol", 0, 0.7f, 0},
            {100, 130 + sine, "GFX: Pelomant - Skarvel", 0, 0.7f, 0}};
}

// The order of the lines does not matter to the expected image, since saturating sums of positive
// colours come out the same either way.
std::vector<Line> join(std::vector<Line> a, const std::vector<Line>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The count must not exceed the size, or resize would append lines whose text is null.
std::vector<Line> firstLines(std::vector<Line> lines, size_t count) {
    lines.resize(count);
    return lines;
}

// The column follows the clock as in the opening and stops at 180: clock 1 gives 10, clock 30
// gives 180.
Line season(int x) { return {x, 308, row11, 0, 1, 1}; }
Line hint() { return {165, 190, row12, 0, 0, 1}; }

// 70 sin(1) = 58.90 and 70 sin(4) = -52.98; 20.1f x 10 = 201.0000038.
const FrameCase frameCases[] = {
    {"FirstFrame", 0, {0}, false, opening(0, 0.1f, 0.1f)},
    {"LastOpeningOrder", 0, {5}, false, opening(0, 0.1f, 0.1f)},
    {"HalfwaySlideRoundsDownToEven", 0.25f, {0}, false, opening(2, 0.1f, 0.1f)},
    {"HalfwaySlideRoundsUpToEven", 0.75f, {0}, false, opening(8, 0.1f, 0.1f)},
    {"SlideAt200", 20, {3}, false, opening(200, 0.1f, 0.02f)},
    {"SlideAt201", 20.1f, {3}, false, opening(201, 0.02f, 0.02f)},
    {"Bridge6", 0, {6}, true, {season(0)}},
    {"Bridge7", 0, {7}, true, {season(0)}},
    {"Bridge8", 30, {8}, true, {season(180)}},
    {"CreditsSwayUp", 1, {10}, true, join(credits(59), {season(10)})},
    {"CreditsSwayDown", 4, {9}, true, join(credits(-53), {season(40)})},
    {"LastCreditsOrder", 0, {12}, true, join(credits(0), {season(0)})},
    {"Ending", 0, {13}, true, {season(0), hint()}},
    {"UnknownPosition", 0, {255}, true, {season(0), hint()}},
    // Each group asks anew: opening lines, credits, greetings, hint, no layer.
    {"MixedAnswers",
     0,
     {0, 10, 0, 13, 5},
     false,
     join(join(firstLines(opening(0, 0.1f, 0.1f), 4), credits(0)), {{0, 328, row10, 0, 1, 1}, season(0), hint()})},
    {"LayerOnlyFromLastAnswer", 0, {1, 1, 1, 1, 6}, true, opening(0, 0.1f, 0.1f)},
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class FrameTest : public SceneTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, DrawsTheScheduledLinesAndQuads) {
    const FrameCase& c = GetParam();
    fontPicture = uniformPicture(255, 255, 255);
    // The background is pure red and the layer pure blue, so each quad's coverage shows in its own
    // channel.
    backdropPicture = uniformPicture(60, 0, 0);
    dotsPicture = uniformPicture(0, 0, 40);
    ASSERT_TRUE(startScene(&fontPicture, &backdropPicture, &dotsPicture));
    sceneClock = c.clock;
    scriptOrders(c.orders);

    EXPECT_EQ(drawFrame(), 1);

    ExpectedImage expected;
    expected.addPerspectiveQuad(2.3, 1, Colour{60, 0, 0});
    for (const Line& line : c.lines) expected.addText(line.x, line.y, line.text, line.red, line.green, line.blue);
    if (c.layer) expected.addPerspectiveQuad(3.8, 2, Colour{0, 0, 40});
    // The tolerance absorbs rounding: a red of 0.1 is 25.5 of 255, and where two glyphs overlap
    // that rounding counts twice.
    EXPECT_TRUE(framesMatch(expected, 2));
    // All five questions are asked even when the answers leave groups undrawn.
    EXPECT_EQ(orderQueries, 5);
    // The clock moves after the lines are placed. Had it moved first, 0.25 would become 0.2581 and
    // slide to 3, not 2.
    EXPECT_EQ(sceneClock, c.clock + 0.0081f);
    // Printing leaves the depth test on, and a drawn layer, coming last, leaves it off.
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.layer ? GL_FALSE : GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
}

INSTANTIATE_TEST_SUITE_P(Scene, FrameTest, ::testing::ValuesIn(frameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// The pictures' orientation and the quads' coverage, read from gradients.
class GradientTest : public SceneTest {
protected:
    void start(const Picture& backdrop, const Picture& dots) {
        fontPicture = uniformPicture(0, 0, 0);  // texts add nothing
        backdropPicture = backdrop;
        dotsPicture = dots;
        ASSERT_TRUE(startScene(&fontPicture, &backdropPicture, &dotsPicture));
    }
};

// Texel coordinate (in texels, texel centres at k + 0.5) at a pixel centre of a
// centred square of half size 1 at depth 2.3, along an axis of the given reach.
double backdropTexel(int pixel, int pixels, double visibleHalf) {
    // Pixel centre to the range -1 to 1, then to object units, then to texels. Column 320 of 640
    // gives 0.0016, then 0.0020, then about 127.75.
    double ndc = (pixel + 0.5) / (pixels / 2.0) - 1;
    double object = ndc * visibleHalf;
    return (object + 1) / 2 * 256 - 0.5;
}

TEST_F(GradientTest, BackgroundCoversMiddleOfWidthAndFullHeightWithFirstRowOnTop) {
    start(gradientPicture(), uniformPicture(0, 0, 0));
    drawFrame();
    int first, last;
    perspectiveColumns(2.3, 1, &first, &last);
    // The half width in view at depth 2.3 is 1.27, so a half size of 1 fills 1 / 1.27 = 0.79 of
    // the columns.
    EXPECT_NEAR((last - first + 1) / 640.0, 0.79, 0.005);
    for (int x = 0; x < screenWidth; x++) EXPECT_EQ(pixelAt(x, 240).red, x >= first && x <= last ? 255 : 0) << x;
    for (int y = 0; y < screenHeight; y++) EXPECT_EQ(pixelAt(320, y).red, 255) << y;

    // The square root of 2 less 1 is the tangent of 22.5 degrees, half the view angle. The result,
    // 0.953, is below the half size 1, so the picture is cropped slightly: screen row 479 shows
    // stored row 5.8 and row 0 shows 249.2.
    double halfHeight = 2.3 * (std::sqrt(2.0) - 1);
    for (int y : {0, 100, 240, 479}) {
        // t runs from 0 at the top edge down to 1 at the bottom edge.
        double storedRow = 255 - backdropTexel(y, screenHeight, halfHeight);
        EXPECT_NEAR(pixelAt(320, y).green, storedRow, 1.5) << y;
    }
    for (int x : {first + 2, 200, 320, 500, last - 2})
        EXPECT_NEAR(pixelAt(x, 240).blue, backdropTexel(x, screenWidth, halfHeight * 4 / 3), 1.5) << x;
}

TEST_F(GradientTest, LayerStartsWithTZeroAtEveryCornerThenSpansTwoHeights) {
    start(uniformPicture(0, 0, 0), gradientPicture());
    scriptOrders({6});
    drawFrame();
    int first, last;
    perspectiveColumns(3.8, 2, &first, &last);
    EXPECT_NEAR((last - first + 1) / 640.0, 0.95, 0.005);
    // Equal t at the top and bottom edges makes every screen row sample the same stored row, so
    // green barely varies down a column.
    for (int x : {first, 200, 320, last}) {
        int low = 255, high = 0;
        for (int y = 0; y < screenHeight; y++) {
            int green = pixelAt(x, y).green;
            low = std::min(low, green);
            high = std::max(high, green);
        }
        EXPECT_LE(high - low, 1) << x;
    }
    EXPECT_EQ(pixelAt(first - 1, 240).red, 0);
    EXPECT_EQ(pixelAt(last + 1, 240).red, 0);
    EXPECT_EQ(pixelAt(first, 240).red, 255);
    EXPECT_EQ(pixelAt(last, 240).red, 255);
    // The scroll values change only after drawing, which is why the first frame still used zero
    // for both.
    EXPECT_EQ(scrollTop, 0.001f);
    EXPECT_EQ(scrollBottom, 0.001f - 2);

    drawFrame();
    int low = 255, high = 0;
    for (int y = 0; y < screenHeight; y++) {
        low = std::min(low, static_cast<int>(pixelAt(320, y).green));
        high = std::max(high, static_cast<int>(pixelAt(320, y).green));
    }
    // About 1.57 of the layer's two texture heights are in view, enough to show every stored row.
    EXPECT_GT(high - low, 200);
}

// Screen row of the one lit stored row nearest the middle of column 320.
int litRowNearMiddle() {
    // Stays -1 when nothing is lit. The picture repeats down the layer, so the lit row can appear
    // twice and the copy nearest the middle is the one followed.
    int best = -1;
    for (int y = 0; y < screenHeight; y++)
        if (pixelAt(320, y).green > 128 && (best < 0 || std::abs(y - 240) < std::abs(best - 240))) best = y;
    return best;
}

TEST_F(GradientTest, LayerPictureMovesDownAsScrollTopGrows) {
    Picture dots = uniformPicture(0, 0, 0);
    for (int column = 0; column < 256; column++) dots.set(column, 128, 0, 255, 0);
    start(uniformPicture(0, 0, 0), dots);
    scriptOrders({13});
    // With t falling from 0.5 at the top edge to -1.5 at the bottom, the middle has t = -0.5,
    // which wraps to stored row 128, the lit one.
    scrollTop = 0.5f;
    scrollBottom = -1.5f;
    drawFrame();
    int before = litRowNearMiddle();
    // Both values are set afresh, so the step of 0.001 made by the first frame does not enter the
    // measured shift.
    scrollTop = 0.55f;
    scrollBottom = -1.45f;
    drawFrame();
    int after = litRowNearMiddle();
    // 0.05 texture heights are 0.1 units of the 4-unit layer at depth 3.8.
    double pixels = 0.1 / (3.8 * (std::sqrt(2.0) - 1)) * 240;
    // About 15.2 pixels. Moving down lowers y, so before is the larger.
    EXPECT_NEAR(before - after, pixels, 1.5);
    EXPECT_NEAR(before, 240.5, 1.5);
}

TEST_F(SceneTest, LayerKeepsItsPlaceWhileHidden) {
    Picture black = uniformPicture(0, 0, 0);
    ASSERT_TRUE(startScene(&black, &black, &black));
    const float afterOne = 0.001f;
    // Summed in float just as the scene does it, so that exact comparison holds.
    const float afterTwo = afterOne + 0.001f;
    scriptOrders({6});
    drawFrame();
    EXPECT_EQ(scrollTop, afterOne);
    scriptOrders({0});
    drawFrame();
    EXPECT_EQ(scrollTop, afterOne);
    EXPECT_EQ(scrollBottom, afterOne - 2);
    scriptOrders({7});
    drawFrame();
    EXPECT_EQ(scrollTop, afterTwo);
    EXPECT_EQ(scrollBottom, afterTwo - 2);
    // The clock also advances in the frame that hides the layer.
    EXPECT_EQ(sceneClock, 0.0081f + 0.0081f + 0.0081f);
}

}  // namespace
}  // namespace scenetest
