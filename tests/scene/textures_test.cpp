// loadTextures against installed pictures: what each texture holds, its
// filters and wrap modes, and where a missing bitmap stops the load.
#include <cstdio>
#include <cstring>
#include "platform/resources.h"
#include "scene/scene.h"
#include "tests/scene/harness.h"
#include "tools/support/playback.h"

namespace scenetest {
namespace {

// Gives 0 for a texture without an image. It also leaves the texture bound, which the upload test
// relies on when it reads the texels back.
GLint levelWidth(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}

GLint parameter(uint32_t name, GLenum which) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
    return value;
}

class TexturesTest : public SceneTest {
protected:
    // An id of 0 matches none of the three, so all the pictures are installed. They differ from
    // one another, so a mixed-up order would show.
    void install(int missingId) {
        pictures[0] = cellColourFont();
        pictures[1] = gradientPicture();
        pictures[2] = uniformPicture(10, 20, 30);
        for (int entry = 0; entry < 3; entry++) {
            const void* pixels = 100 + entry == missingId ? nullptr : pictures[entry].bytes.data();
            installTestBitmap(100 + entry, 256, 256, pixels);
        }
    }
    // Members, so the bytes stay alive through the load and can be compared with the textures
    // afterwards.
    Picture pictures[3];
};

TEST_F(TexturesTest, UploadsEachPictureAsItIsStoredWithLinearFilters) {
    install(0);
    ASSERT_EQ(loadTextures(), 1);
    EXPECT_EQ(bitmapsHeld, 0);  // every bitmap is given back after its upload
    for (int entry = 0; entry < 3; entry++) {
        uint32_t name = textureNames[entry];
        EXPECT_EQ(levelWidth(name), 256);
        std::vector<uint8_t> texels(256 * 256 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Reads the texture that levelWidth has just bound. BGR is the stored order, and rows of
        // 768 bytes need no padding at alignment 4, so the buffers compare as they are.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(texels, pictures[entry].bytes) << entry;
        // GL's default minifying filter needs mipmaps; GL_LINEAR needs level 0 alone.
        EXPECT_EQ(parameter(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(parameter(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(parameter(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
        // Repeating matters for the scrolling layer, whose t coordinates run outside 0 to 1.
        EXPECT_EQ(parameter(name, GL_TEXTURE_WRAP_T), GL_REPEAT);
    }
    EXPECT_NE(textureNames[0], textureNames[1]);
    EXPECT_NE(textureNames[1], textureNames[2]);
}

struct MissingCase {
    int missingId;
    int madeTextures;  // entries 0.. that hold a picture afterwards
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << "missing " << c.missingId; }

class MissingBitmapTest : public TexturesTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingBitmapTest, StopsAtTheMissingBitmap) {
    install(GetParam().missingId);
    EXPECT_EQ(loadTextures(), 0);
    EXPECT_EQ(bitmapsHeld, 0);
    // With 101 missing, entry 0 is 256 wide and entries 1 and 2 have no image, so their width
    // reads 0: the load doesn't go on to 102.
    for (int entry = 0; entry < 3; entry++)
        EXPECT_EQ(levelWidth(textureNames[entry]), entry < GetParam().madeTextures ? 256 : 0) << entry;
}

INSTANTIATE_TEST_SUITE_P(Textures, MissingBitmapTest,
                         ::testing::Values(MissingCase{100, 0}, MissingCase{101, 1}, MissingCase{102, 2}));

// Without test pictures the native build serves the pictures of assets/.
TEST(BuiltinBitmaps, AreTheAssetPictures) {
    // Pictures installed by an earlier test would otherwise be served in place of the built-in
    // ones.
    removeTestBitmaps();
    const char* files[3] = {"font.bmp", "backdrop.bmp", "dots.bmp"};
    for (int entry = 0; entry < 3; entry++) {
        std::vector<uint8_t> file = readFile((std::string(FROSTLUMEN_ASSETS "/") + files[entry]).c_str());
        BitmapPixels bitmap;
        int found = loadBitmapResource(100 + entry, &bitmap);
        // Without the asset file the build must have no such resource either, so the case passes
        // only if the load reports 0.
        if (file.empty()) {
            EXPECT_EQ(found, 0) << files[entry];
            continue;
        }
        ASSERT_EQ(found, 1) << files[entry];
        EXPECT_EQ(bitmap.width, 256);
        EXPECT_EQ(bitmap.height, 256);
        // A BMP file has 14 bytes of file header and 40 of picture header, then 256 x 256 x 3 =
        // 196608 bytes of pixels.
        ASSERT_EQ(file.size(), 54u + 196608u);
        EXPECT_EQ(std::memcmp(bitmap.pixels, file.data() + 54, 196608), 0) << files[entry];
        // Each successful load holds a bitmap until it is released; the count checked after the
        // loop must come back to 0.
        releaseBitmapResource(&bitmap);
    }
    EXPECT_EQ(bitmapsHeld, 0);
    BitmapPixels none;
    // 99 and 103 lie just outside the three ids in use.
    EXPECT_EQ(loadBitmapResource(99, &none), 0);
    EXPECT_EQ(loadBitmapResource(103, &none), 0);
}

}  // namespace
}  // namespace scenetest
