// The three bitmap resources become 256x256 RGB textures with linear filters;
// wrapping stays at the default (repeat), which the scrolling layer needs.
#include "scene/scene.h"
#include "platform/gl.h"
#include "platform/resources.h"

static_assert(sizeof(uint32_t) == sizeof(GLuint), "texture names are GL names");

uint32_t textureNames[3];

static const int32_t firstBitmapId = 100;

static void uploadBitmap(uint32_t name, const BitmapPixels* bitmap) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, bitmap->width, bitmap->height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, bitmap->pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

int loadTextures() {
    glGenTextures(3, textureNames);
    for (int entry = 0; entry < 3; entry++) {
        BitmapPixels bitmap;
        if (!loadBitmapResource(firstBitmapId + entry, &bitmap)) return 0;
        uploadBitmap(textureNames[entry], &bitmap);
        // GL holds its own copy now; nothing reads the bitmap object again.
        releaseBitmapResource(&bitmap);
    }
    return 1;
}
