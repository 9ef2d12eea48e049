// The bitmap font: the glyph sheet is a 16x16 grid, one display list per cell
// draws a 16x16 quad and advances 10 units, and a text is printed with one
// glCallLists over its bytes in a fixed 640x480 orthographic space.
#include "scene/scene.h"
#include "platform/gl.h"

uint32_t fontListBase;

static const float cellSize = 0.0625f;  // 1/16 of the texture

static void compileGlyph(uint32_t glyph) {
    float s = static_cast<float>(glyph % 16) / 16;
    float t = 1 - static_cast<float>(glyph / 16) / 16 - cellSize;
    glNewList(fontListBase + glyph, GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(s, t);
    glVertex2i(0, 0);
    glTexCoord2f(s + cellSize, t);
    glVertex2i(16, 0);
    glTexCoord2f(s + cellSize, t + cellSize);
    glVertex2i(16, 16);
    glTexCoord2f(s, t + cellSize);
    glVertex2i(0, 16);
    glEnd();
    glTranslated(10, 0, 0);
    glEndList();
}

void makeFontLists() {
    fontListBase = glGenLists(256);
    glBindTexture(GL_TEXTURE_2D, textureNames[fontTexture]);
    for (uint32_t glyph = 0; glyph < 256; glyph++) compileGlyph(glyph);
}

void printText(int32_t x, int32_t y, const char* text, uint32_t glyphSet) {
    if (glyphSet > 1) glyphSet = 1;
    glBindTexture(GL_TEXTURE_2D, textureNames[fontTexture]);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslated(x, y, 0);
    // Set 0 maps code c to glyph c - 32, set 1 to glyph c + 96.
    glListBase(fontListBase - 32 + 128 * glyphSet);
    glCallLists(static_cast<GLsizei>(textLength(text)), GL_BYTE, text);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

void freeFontLists() { glDeleteLists(fontListBase, 256); }

uint32_t textLength(const char* text) {
    uint32_t length = 0;
    while (text[length]) length++;
    return length;
}
