// The projection for the window's client area and the GL state that stays
// fixed for the whole run.
#include "scene/scene.h"
#include "platform/gl.h"

void resizeView(int32_t width, int32_t height) {
    if (height == 0) height = 1;  // keeps the aspect ratio defined when minimised
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, static_cast<double>(width) / static_cast<double>(height), 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void initSceneState() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glDepthFunc(GL_LEQUAL);
    // Additive: the textures have no alpha and every colour has alpha 1.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
}
