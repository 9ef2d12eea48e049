// resizeView's viewport and projection, and the fixed state of initSceneState.
#include <cmath>
#include "scene/scene.h"
#include "tests/scene/harness.h"

namespace scenetest {
namespace {

// Reads back through OpenGL queries what resizeView and initSceneState leave behind. The tests
// first set state that the called function must replace, so leftovers or GL defaults cannot pass
// for its work. The size cases then compare viewport and matrix entries with values computed here.
struct ViewCase {
    int32_t width, height;
    int32_t viewportHeight;
    double aspect;
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.width << "x" << c.height; }

class ViewTest : public SceneTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewTest, SetsViewportAndPerspective) {
    const ViewCase& c = GetParam();
    glMatrixMode(GL_PROJECTION);
    glTranslated(1, 2, 3);  // resizeView starts from the identity
    // The mode check at the end then passes only if resizeView selects GL_MODELVIEW itself.
    glMatrixMode(GL_TEXTURE);
    resizeView(c.width, c.height);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], c.width);
    EXPECT_EQ(viewport[3], c.viewportHeight);

    double projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    // Half of a 45 degree vertical field of view gives about 2.41421; the 800x200 case divides it
    // by 4.
    double cotangent = 1 / std::tan(22.5 * 3.14159265358979323846 / 180);
    EXPECT_NEAR(projection[0], cotangent / c.aspect, 1e-6);
    EXPECT_NEAR(projection[5], cotangent, 1e-6);
    // Near 0.1 and far 100 give about -1.002. A leftover translation by z = 3 would make it about
    // -4.002.
    EXPECT_NEAR(projection[10], -(100 + 0.1) / (100 - 0.1), 1e-6);
    EXPECT_NEAR(projection[14], -2 * 100 * 0.1 / (100 - 0.1), 1e-6);
    EXPECT_EQ(projection[12], 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(modelView[i], i % 5 == 0 ? 1 : 0) << i;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

// Height 0 must count as 1, which keeps the aspect finite: 640 / 1.
INSTANTIATE_TEST_SUITE_P(View, ViewTest,
                         ::testing::Values(ViewCase{640, 480, 480, 4.0 / 3}, ViewCase{800, 200, 200, 4.0},
                                           ViewCase{640, 0, 1, 640.0}));

TEST_F(SceneTest, FixedStateLeavesDepthTestAndBlendingOff) {
    // Both values differ from the GL defaults, which are the values expected below.
    glClearColor(1, 1, 1, 1);
    glClearDepth(0.5);
    initSceneState();
    float clear[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (float value : clear) EXPECT_EQ(value, 0);
    double depth = 0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1);
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

}  // namespace
}  // namespace scenetest
